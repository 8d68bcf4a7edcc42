// The program's entry, the service's one pass and its control handler.
#include <mutex>

#include "linkfitter/linkfitter.h"
#include "platform/core/machine.h"

namespace linkfitter {

namespace {

// What the service keeps for the life of its process. The control handler (dispatcher thread)
// and the pass (service thread) both change the status, so it is taken under a lock.
struct ServiceState {
    std::mutex mutex;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
};

ServiceState& State() {
    return platform::ThisProcess().Local<ServiceState>();
}

BOOL ReportStatus(DWORD state, DWORD controlsAccepted) {
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    s.status.dwCurrentState = state;
    s.status.dwControlsAccepted = controlsAccepted;
    s.status.dwWin32ExitCode = 0;
    return SetServiceStatus(s.statusHandle, &s.status);
}

void Pause(HANDLE event, DWORD ms) {
    if (event != nullptr) {
        WaitForSingleObject(event, ms);  // nothing sets it
    } else {
        Sleep(ms);
    }
}

}  // namespace

int main() {
    WCHAR name[] = u"Linkfitter";
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        WriteEventLog("Register Service Main Failed");
    }
    return 0;
}

void ServiceCtrlHandler(DWORD control) {
    ServiceState& s = State();
    std::lock_guard lock(s.mutex);
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        s.status.dwCurrentState = SERVICE_STOP_PENDING;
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
        RegisterServiceCtrlHandlerW(u"Linkfitter", ServiceCtrlHandler);
    if (handle == nullptr) {
        WriteEventLog("Register Service Controler Failed in Func(%s)\n", "ServiceMain");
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
    {
        // A stop that came meanwhile is kept: the pass runs on and ends stopped anyway.
        std::lock_guard lock(s.mutex);
        s.status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
        if (s.status.dwCurrentState == SERVICE_START_PENDING) {
            s.status.dwCurrentState = SERVICE_RUNNING;
        }
        SetServiceStatus(s.statusHandle, &s.status);
    }
    Pause(event, 3000);
    if (CreateSerialDevices() != 0) {
        WriteEventLog("Create Device Failed ");
    }
    Pause(event, 3000);
    if (event != nullptr) {
        CloseHandle(event);
    }
    if (!ReportStatus(SERVICE_STOPPED, 0)) {
        WriteEventLog("Set service stop failed(0x%x)\n", GetLastError());
    }
}

}  // namespace linkfitter
