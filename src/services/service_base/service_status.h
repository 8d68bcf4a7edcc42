// The part of a service program that every service does alike: handing its main to the service
// control dispatcher, the start (start-pending, the control handler registered, running after a
// short settle), the status reports and the pauses it waits out.
#pragma once

#include <mutex>

#include "platform/core/win32_base.h"
#include "platform/services/win32_services.h"

namespace services {

using namespace platform::win32;

// Runs the control dispatcher with serviceMain as the one service of this process; FALSE when
// the process was not started as a service.
BOOL RunServiceDispatcher(LPCWSTR serviceName, LPSERVICE_MAIN_FUNCTIONW serviceMain);

// The status a service reports. The control handler (dispatcher thread) and the service thread
// both change it, so every change and report is made under its lock.
class ServiceStatus {
  public:
    // Start-pending, the control handler registered, start-pending reported, a settle of 100 ms,
    // then running and accepting stop and shutdown; a stop that came meanwhile is kept. False
    // (nothing reported) when the handler could not be registered.
    bool Start(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
    // Sets the state, the controls accepted and a zero exit code, and reports them.
    BOOL Report(DWORD state, DWORD controlsAccepted);
    // The control handler's work: stop and shutdown set stateOnStop; every control is answered
    // with the current status.
    void OnControl(DWORD control, DWORD stateOnStop);

  private:
    std::mutex mutex_;
    SERVICE_STATUS status_{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    SERVICE_STATUS_HANDLE handle_ = nullptr;
};

// Pauses of a service thread: waits on an event nothing sets, or sleeps where none could be made.
class ServicePause {
  public:
    ServicePause();
    ~ServicePause();
    ServicePause(const ServicePause&) = delete;
    ServicePause& operator=(const ServicePause&) = delete;

    void For(DWORD milliseconds) const;

  private:
    HANDLE event_;
};

}  // namespace services
