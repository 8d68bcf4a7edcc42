/*
 * Runs the application object: Main calls InitInstance, Run pumps the thread's messages until
 * WM_QUIT or a failed GetMessageA, and ExitInstance supplies the result.
 */
#include "platform/framework/application.h"

namespace platform::framework {

int CWinApp::Run() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // WM_QUIT carries its code in wParam; a GetMessageA failure (-1) leaves -1 as the exit
            // code.
            exitCode_ = got == 0 ? static_cast<int>(message.wParam) : -1;
            return ExitInstance();
        }
        if (m_pMainWnd != nullptr && m_pMainWnd->PreTranslateMessage(&message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int CWinApp::Main() {
    if (InitInstance() == FALSE) {
        return ExitInstance();
    }
    return Run();
}

}  // namespace platform::framework
