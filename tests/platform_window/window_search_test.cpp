// Finding windows, the foreground window, extended styles, common controls and the display-change
// broadcast.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/machine.h"
#include "platform/desktop/common_controls.h"
#include "platform/desktop/desktop_types.h"
#include "platform/display/display_devices.h"
#include "window_test_support.h"

namespace platform::window::testing {
namespace {

class WindowSearchTest : public ::testing::Test {
  protected:
    HWND Create(Recorder& recorder, const char* title) {
        RegisterRecordingClass();
        return CreateWindowExA(0, kRecordingClass, title, 0, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, &recorder);
    }

    Machine machine_;
    MachineScope scope_{machine_};
};

TEST_F(WindowSearchTest, FindsTopLevelWindowsByTitleAndClass) {
    Recorder a, b, child;
    const HWND first = Create(a, "YolSvc");
    const HWND second = Create(b, "Other");
    CreateWindowExA(0, kRecordingClass, "Inner", 0, 0, 0, 1, 1, first, nullptr, nullptr, &child);

    EXPECT_EQ(FindWindowA(nullptr, "YolSvc"), first);
    EXPECT_EQ(FindWindowA("recordingwindow", "Other"), second);
    EXPECT_EQ(FindWindowA(kRecordingClass, nullptr), first);
    EXPECT_EQ(FindWindowA(nullptr, "yolsvc"), nullptr);  // titles compare exactly
    EXPECT_EQ(FindWindowA(nullptr, "Inner"), nullptr);   // children are not top level
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    DestroyWindow(first);
    EXPECT_EQ(FindWindowA(nullptr, "YolSvc"), nullptr);
}

TEST_F(WindowSearchTest, ForegroundWindowGoesWithItsWindow) {
    Recorder a, child;
    const HWND window = Create(a, "One");
    const HWND inner =
        CreateWindowExA(0, kRecordingClass, "", 0, 0, 0, 1, 1, window, nullptr, nullptr, &child);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_TRUE(SetForegroundWindow(inner));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(std::uintptr_t{0x1234})));
    DestroyWindow(window);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(WindowSearchTest, ExtendedStyleIsReadAndChanged) {
    Recorder a;
    RegisterRecordingClass();
    const HWND window = CreateWindowExA(WS_EX_APPWINDOW, kRecordingClass, "", 0, 0, 0, 1, 1,
                                        nullptr, nullptr, nullptr, &a);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_APPWINDOW));
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_EXSTYLE);
    EXPECT_EQ(SetWindowLongPtrA(window, GWL_EXSTYLE, (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW),
              style);
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
}

TEST_F(WindowSearchTest, CommonControlsAreKeptPerProcess) {
    INITCOMMONCONTROLSEX init{sizeof init, 0xFF};
    EXPECT_TRUE(InitCommonControlsEx(&init));
    init.dwICC = ICC_LINK_CLASS;
    EXPECT_TRUE(InitCommonControlsEx(&init));
    EXPECT_EQ(machine_.Component<CommonControls>().ClassesOf(ThisProcess().Id()),
              0xFFu | ICC_LINK_CLASS);
    INITCOMMONCONTROLSEX wrongSize{4, 0xFF};
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    INITCOMMONCONTROLSEX unknown{sizeof init, 0x10000};
    EXPECT_FALSE(InitCommonControlsEx(&unknown));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

TEST_F(WindowSearchTest, DisplayChangeReachesEveryTopLevelWindowOfEveryThread) {
    Recorder here, there, child;
    const HWND window = Create(here, "Here");
    CreateWindowExA(0, kRecordingClass, "", 0, 0, 0, 1, 1, window, nullptr, nullptr, &child);
    // A window of another program's thread, which handles its queue until told to quit.
    platform::Event ready(machine_.Clock(), platform::EventType::ManualReset);
    HWND other = nullptr;
    auto program = machine_.StartProgram({"Other.exe", {}}, [&] {
        other = Create(there, "There");
        ready.Set();
        return RunMessageLoop();
    });
    ASSERT_EQ(platform::WaitForSingle(ready, 1000), platform::WaitResult::Signaled);

    auto& displays = machine_.Component<DisplayDevices>();
    ASSERT_TRUE(displays.SetOrientation(0, 1));
    PostMessageA(other, WM_QUIT, 0, 0);
    ASSERT_EQ(program->Wait(1000), platform::WaitResult::Signaled);

    for (Recorder* recorder : {&here, &there}) {
        const auto seen = recorder->Of(WM_DISPLAYCHANGE);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].wParam, 32u);
        EXPECT_EQ(seen[0].lParam, (1920 << 16) | 1080);  // portrait: width 1080, height 1920
    }
    EXPECT_TRUE(child.Of(WM_DISPLAYCHANGE).empty());
    EXPECT_FALSE(displays.SetOrientation(0, 4));
    EXPECT_EQ(here.Of(WM_DISPLAYCHANGE).size(), 1u);
}

}  // namespace
}  // namespace platform::window::testing
