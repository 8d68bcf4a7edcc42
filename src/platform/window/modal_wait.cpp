/*
 * Runs a nested message loop: it waits on the event together with the thread's input and returns
 * true once the event is signaled. Otherwise it takes and dispatches every pending message before
 * waiting again.
 */
#include "platform/window/modal_wait.h"

#include "platform/core/win32_base.h"
#include "platform/window/win32_window.h"

namespace platform::window {

bool PumpUntilSet(win32::HANDLE event) {
    for (;;) {
        const win32::DWORD woke = win32::MsgWaitForMultipleObjects(
            1, &event, win32::FALSE, win32::INFINITE, win32::QS_ALLINPUT);
        if (woke == win32::WAIT_OBJECT_0) {
            return true;
        }
        // Any result other than the event or input ends the loop with false.
        if (woke != win32::WAIT_OBJECT_0 + 1) {
            return false;
        }
        win32::MSG message{};
        while (win32::PeekMessageA(&message, nullptr, 0, 0, win32::PM_REMOVE)) {
            if (message.message == win32::WM_QUIT) {
                win32::PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            win32::TranslateMessage(&message);
            win32::DispatchMessageA(&message);
        }
    }
}

}  // namespace platform::window
