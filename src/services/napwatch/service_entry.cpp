// The program's entry, the service's main and its control handler.
#include <mutex>

#include "napwatch/napwatch.h"
#include "napwatch/service_state.h"
#include "platform/core/machine.h"
#include "platform/window/win32_window.h"

namespace napwatch {

ServiceState& State() {
    return platform::ThisProcess().Local<ServiceState>();
}

namespace {

void ReportStatus(DWORD state, DWORD controlsAccepted) {
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    s.status.dwCurrentState = state;
    s.status.dwControlsAccepted = controlsAccepted;
    SetServiceStatus(s.statusHandle, &s.status);
}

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
    WCHAR name[] = u"Napwatch";
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    StartServiceCtrlDispatcherW(table);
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

void ServiceMain(DWORD, LPWSTR*) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ServiceState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.status = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
    }
    const SERVICE_STATUS_HANDLE handle =
        RegisterServiceCtrlHandlerW(u"Napwatch", ServiceCtrlHandler);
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
    CreateHiddenWindow();
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace napwatch
