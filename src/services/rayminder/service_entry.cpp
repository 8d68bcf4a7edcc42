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

void ReportStatus(DWORD state, DWORD controlsAccepted) {
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    s.status.dwCurrentState = state;
    s.status.dwControlsAccepted = controlsAccepted;
    SetServiceStatus(s.statusHandle, &s.status);
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    WriteDebugLog("Entry %s,********************************************", "WinMain");
    WriteDebugLog("Entry %s, entry StartServiceCtrlDispatcherW", "WinMain");
    WCHAR name[] = u"Rayminder";
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
    WriteDebugLog("Entry %s, leave StartServiceCtrlDispatcherW", "WinMain");
    return 0;
}

void ServiceCtrlHandler(DWORD control) {
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        s.status.dwCurrentState = SERVICE_STOPPED;
        s.status.dwWin32ExitCode = 0;
    }
    SetServiceStatus(s.statusHandle, &s.status);
}

namespace {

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
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ServiceState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.status = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
    }
    WriteDebugLog("Entry %s, entry RegisterServiceCtrlHandlerW", "ServiceMain");
    const SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerW(u"Rayminder", ServiceCtrlHandler);
    if (handle == nullptr) {
        if (event != nullptr) {
            CloseHandle(event);
        }
        return;
    }
    {
        std::lock_guard lock(s.mutex);
        s.statusHandle = handle;
    }
    ReportStatus(SERVICE_START_PENDING, 0);
    Sleep(100);
    ReportStatus(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);

    for (int i = 0; i < 2; ++i) {
        if (event != nullptr) {
            WaitForSingleObject(event, 3000);  // nothing sets it: a pause of 3 s
        } else {
            Sleep(3000);
        }
    }
    if (event != nullptr) {
        CloseHandle(event);
    }

    const HBRUSH background = CreateSolidBrush(0x000000);  // black
    const HWND window = CreateHiddenWindow(background);
    WriteDebugLog("Entry %s, leave CreateWindow", "ServiceMain");
    WriteDebugLog("Entry %s, entry DoRegisterDeviceInterface", "ServiceMain");
    GUID hidGuid{};
    HidD_GetHidGuid(&hidGuid);
    HDEVNOTIFY notification = nullptr;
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
