// The application object: InitInstance, the message loop, ExitInstance and the exit code, run as
// a program of the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/framework/application.h"
#include "platform/framework/dialog.h"
#include "support/machine_test.h"

namespace platform::framework {
namespace {

// Records each call to InitInstance and ExitInstance in events. With runLoop set, it posts quit
// code 5 before returning TRUE, so the loop that TRUE starts finds WM_QUIT waiting and the program
// exits with 5.
class TestApp : public CWinApp {
  public:
    explicit TestApp(bool runLoop) : runLoop_(runLoop) {}
    std::vector<std::string> events;

    BOOL InitInstance() override {
        events.push_back("init");
        if (runLoop_) {
            PostQuitMessage(5);
        }
        // FALSE makes Main skip the loop. ExitInstance still runs, and the exit code is 0.
        return runLoop_ ? TRUE : FALSE;
    }
    int ExitInstance() override {
        events.push_back("exit");
        // The base class's return value becomes the exit code: 5 after the quit message, 0 when no
        // loop ran.
        return CWinApp::ExitInstance();
    }

  private:
    bool runLoop_;
};

class Application : public yol::testing::MachineTest {};

TEST_F(Application, InitInstanceFalseEndsAtOnceAndTrueRunsTheLoopUntilQuit) {
    for (const bool runLoop : {false, true}) {
        std::vector<std::string> events;
        // The lambda is the body of a fresh process, and its return value becomes the exit code.
        // The events are copied out before app is destroyed at the end of the lambda.
        auto process = machine().StartProgram({"TestApp.exe", {}}, [&] {
            TestApp app(runLoop);
            const int code = app.Main();
            events = app.events;
            return code;
        });
        ASSERT_EQ(process->Wait(), WaitResult::Signaled);
        EXPECT_EQ(process->ExitCode(), runLoop ? 5u : 0u);
        EXPECT_EQ(events, (std::vector<std::string>{"init", "exit"}));
    }
}

// A dialog program: InitInstance runs the dialog modally; ending it ends the program.
TEST_F(Application, ADialogProgramEndsWithItsDialog) {
    // Static, so the local classes below may use it; a local class cannot use the enclosing
    // function's automatic variables.
    static const DialogTemplate kHidden = [] {
        DialogTemplate made;
        made.resourceId = 102;
        made.caption = "Hidden";
        made.style = WS_POPUP;  // no WS_VISIBLE: the dialog stays hidden
        return made;
    }();
    // Posts WM_CLOSE from OnInitDialog. The close goes through cancelling, so DoModal returns
    // IDCANCEL.
    class HiddenDialog : public CDialog {
      public:
        HiddenDialog() : CDialog(kHidden) {}
        bool wasVisible = true;
        BOOL OnInitDialog() override {
            // Checked during initialisation, before any showing could happen.
            wasVisible = IsWindowVisible(m_hWnd) != FALSE;
            PostMessage(WM_CLOSE);
            return TRUE;
        }
    };
    class DialogApp : public CWinApp {
      public:
        INT_PTR result = 0;
        bool wasVisible = true;
        BOOL InitInstance() override {
            HiddenDialog dialog;
            // m_pMainWnd points at the dialog only while DoModal runs. It is reset before the
            // dialog leaves scope, so the application never holds a pointer to the destroyed
            // dialog.
            m_pMainWnd = &dialog;
            result = dialog.DoModal();
            wasVisible = dialog.wasVisible;
            m_pMainWnd = nullptr;
            // FALSE ends the program as soon as the dialog returns, without a message loop.
            return FALSE;
        }
    };
    INT_PTR result = 0;
    bool visible = true;
    auto process = machine().StartProgram({"DialogApp.exe", {}}, [&] {
        DialogApp app;
        const int code = app.Main();
        result = app.result;
        visible = app.wasVisible;
        return code;
    });
    ASSERT_EQ(process->Wait(), WaitResult::Signaled);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(visible);
}

}  // namespace
}  // namespace platform::framework
