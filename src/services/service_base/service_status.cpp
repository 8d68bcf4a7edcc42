/*
 * Runs the control dispatcher and keeps one service's SERVICE_STATUS. Every change and report is
 * made under mutex_, because the handler on the dispatcher thread and the service thread both
 * touch it. Start must come first: it sets handle_, which Report and OnControl pass to
 * SetServiceStatus.
 */
#include "service_base/service_status.h"

#include <string>

namespace services {

BOOL RunServiceDispatcher(LPCWSTR serviceName, LPSERVICE_MAIN_FUNCTIONW serviceMain) {
    // The table entry takes a non-const name, so a copy is made; it lives until the blocking
    // dispatcher call returns.
    std::basic_string<WCHAR> name(serviceName);
    const SERVICE_TABLE_ENTRYW table[] = {{name.data(), serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table);
}

bool ServiceStatus::Start(LPCWSTR serviceName, LPHANDLER_FUNCTION handler) {
    {
        std::lock_guard lock(mutex_);
        status_ = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
    }
    // The lock is not held here, because the handler can run as soon as it is registered and
    // OnControl takes the same lock.
    const SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerW(serviceName, handler);
    if (handle == nullptr) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        handle_ = handle;
    }
    // Start-pending is reported with no controls accepted during the 100 ms settle.
    Report(SERVICE_START_PENDING, 0);
    Sleep(100);
    std::lock_guard lock(mutex_);
    status_.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    // A stop or shutdown handled during the settle has already set its state, and this check keeps
    // it from being overwritten with running.
    if (status_.dwCurrentState == SERVICE_START_PENDING) {
        status_.dwCurrentState = SERVICE_RUNNING;
    }
    SetServiceStatus(handle_, &status_);
    return true;
}

BOOL ServiceStatus::Report(DWORD state, DWORD controlsAccepted) {
    std::lock_guard lock(mutex_);
    status_.dwCurrentState = state;
    status_.dwControlsAccepted = controlsAccepted;
    status_.dwWin32ExitCode = 0;
    return SetServiceStatus(handle_, &status_);
}

void ServiceStatus::OnControl(DWORD control, DWORD stateOnStop) {
    std::lock_guard lock(mutex_);
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        status_.dwCurrentState = stateOnStop;
        status_.dwWin32ExitCode = 0;
    }
    SetServiceStatus(handle_, &status_);
}

ServicePause::ServicePause() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

ServicePause::~ServicePause() {
    if (event_ != nullptr) {
        CloseHandle(event_);
    }
}

void ServicePause::For(DWORD milliseconds) const {
    if (event_ != nullptr) {
        // The wait always times out after the given milliseconds, so it acts as a sleep on the
        // event.
        WaitForSingleObject(event_, milliseconds);  // nothing sets it
    } else {
        Sleep(milliseconds);
    }
}

}  // namespace services
