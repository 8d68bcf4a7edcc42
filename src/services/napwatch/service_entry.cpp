// The program's entry, the service's main and its control handler.
#include "napwatch/napwatch.h"
#include "napwatch/service_state.h"
#include "platform/core/machine.h"
#include "platform/window/win32_window.h"

namespace napwatch {

// The control handler and ServiceMain both reach the one status through this accessor.
ServiceState& State() {
    return platform::ThisProcess().Local<ServiceState>();
}

namespace {

// The window exists only to receive messages for PowerWndProc; it is created without WS_VISIBLE
// and is never shown.
HWND CreateHiddenWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = PowerWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kServiceName;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kServiceName, kServiceName, WS_OVERLAPPEDWINDOW, 0, 0, 100, 80,
                           nullptr, nullptr, instance, nullptr);
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    services::RunServiceDispatcher(u"Napwatch", ServiceMain);
    return 0;
}

// Stop and shutdown are answered with SERVICE_STOPPED; any other control reports the current
// status again.
void ServiceCtrlHandler(DWORD control) {
    State().status.OnControl(control, SERVICE_STOPPED);
}

void ServiceMain(DWORD, LPWSTR*) {
    {
        // The pause's event is closed when this block ends, before the window is made; the two
        // 3000 ms waits hold the thread for about 6 s after it reports running.
        const services::ServicePause pause;
        if (!State().status.Start(u"Napwatch", ServiceCtrlHandler)) {
            return;
        }
        pause.For(3000);
        pause.For(3000);
    }
    CreateHiddenWindow();
    MSG message{};
    // The loop ends when GetMessageA returns 0 for WM_QUIT or -1 for a failure.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace napwatch
