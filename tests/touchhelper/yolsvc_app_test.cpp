// The program as it runs: the application object, its one instance per user and its hidden
// dialog, beeping through the whole stack.
#include "touchhelper/yolsvc_app.h"
#include "helper_machine.h"
#include "platform/desktop/common_controls.h"
#include "platform/desktop/win32_desktop.h"

namespace touchhelper::testing {
namespace {

class YolSvcTest : public HelperMachine {
  protected:
    std::shared_ptr<platform::Process> Start() {
        return machine_.StartProgram({"YolSvc.exe", {}, false}, [] { return YolSvcMain(); });
    }
    // The program's window once it has started (a tool window then); null when it never does.
    HWND WaitForHiddenWindow() {
        for (int i = 0; i < 200; ++i) {
            const HWND window = FindWindowA(nullptr, "YolSvc");
            if (window != nullptr &&
                (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) {
                return window;
            }
            machine_.Clock().Sleep(10);
        }
        return nullptr;
    }
};

TEST_F(YolSvcTest, RunsHiddenAsAToolWindowAndASecondStartEndsAtOnce) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    SetSettings(0x80, Settings(2, 0));
    auto first = Start();
    const HWND window = WaitForHiddenWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_EXSTYLE));
    EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0u);
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0u);
    RECT rect{1, 1, 1, 1};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(machine_.Component<platform::window::CommonControls>().ClassesOf(first->Id()), 0xFFu);

    auto second = Start();
    ASSERT_EQ(second->Wait(2000), platform::WaitResult::Signaled);
    EXPECT_EQ(second->ExitCode(), 0u);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_FALSE(first->ExitCode().has_value());

    Tap(device);
    EXPECT_EQ(Beeps(), 1u);

    // Nothing in the program ends it; closing its window from outside does.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first->Wait(2000), platform::WaitResult::Signaled);
}

TEST(YolSvcName, TheApplicationNameIsTheProgramFileWithoutExtension) {
    platform::Machine machine;
    std::string name;
    auto program = machine.StartProgram({"YolSvc.exe", {}}, [&name] {
        name = ApplicationName();
        return 0;
    });
    program->Wait();
    EXPECT_EQ(name, "YolSvc");
}

}  // namespace
}  // namespace touchhelper::testing
