// The program's entry, the service's main and its control handler.
#include "platform/core/machine.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/hid/win32_hid.h"
#include "platform/window/win32_window.h"
#include "rayminder/service_state.h"

namespace rayminder {

ServiceState& State() {
    return platform::ThisProcess().Local<ServiceState>();
}

// The dispatcher call blocks until the service has stopped, so the last log line marks the
// process's end, or a start that was not made by the service controller.
int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    WriteDebugLog("Entry %s,********************************************", "WinMain");
    WriteDebugLog("Entry %s, entry StartServiceCtrlDispatcherW", "WinMain");
    services::RunServiceDispatcher(u"Rayminder", ServiceMain);
    WriteDebugLog("Entry %s, leave StartServiceCtrlDispatcherW", "WinMain");
    return 0;
}

void ServiceCtrlHandler(DWORD control) {
    State().status.OnControl(control, SERVICE_STOPPED);
}

namespace {

// The class is named after the service so that ServiceMain can unregister it at the end; the
// caller keeps ownership of the brush.
HWND CreateHiddenWindow(HBRUSH background) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WinProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = kServiceName;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, kServiceName, kServiceName, WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                           nullptr, nullptr, instance, nullptr);
}

}  // namespace

void ServiceMain(DWORD, LPWSTR*) {
    ServiceState& s = State();
    {
        // The two 3000 ms waits below hold the service thread for about 6 s after it reports
        // running, before the window and the notification exist.
        const services::ServicePause pause;
        WriteDebugLog("Entry %s, entry RegisterServiceCtrlHandlerW", "ServiceMain");
        if (!s.status.Start(u"Rayminder", ServiceCtrlHandler)) {
            return;
        }
        pause.For(3000);
        pause.For(3000);
    }

    // The brush must outlive the class that uses it, so it is deleted only after UnregisterClassA.
    const HBRUSH background = CreateSolidBrush(0x000000);  // black
    const HWND window = CreateHiddenWindow(background);
    WriteDebugLog("Entry %s, leave CreateWindow", "ServiceMain");
    WriteDebugLog("Entry %s, entry DoRegisterDeviceInterface", "ServiceMain");
    GUID hidGuid{};
    HidD_GetHidGuid(&hidGuid);
    HDEVNOTIFY notification = nullptr;
    // Only a successful registration is stored, under the state's lock; the local copy is what is
    // unregistered after the loop.
    if (DoRegisterDeviceInterface(window, hidGuid, &notification)) {
        std::lock_guard lock(s.mutex);
        s.notification = notification;
    }

    WriteDebugLog("Entry %s, entry GetMessage", "ServiceMain");
    MSG message{};
    // -1 (a failed call) ends the loop too, rather than spinning on it.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    WriteDebugLog("Entry %s, leave GetMessage", "ServiceMain");
    // The notification is removed before the window it targets is destroyed.
    if (notification != nullptr) {
        UnregisterDeviceNotification(notification);
    }
    // The window, its class and the class's brush go with the service.
    if (window != nullptr) {
        DestroyWindow(window);
    }
    UnregisterClassA(kServiceName, GetModuleHandleA(nullptr));
    DeleteObject(background);
}

}  // namespace rayminder
