// Starts the tablet input service when it is stopped, and waits for it to run.
#include <algorithm>

#include "rayminder/rayminder.h"

namespace rayminder {

namespace {

// Queries until the service runs. The wait is bounded: this is the only thread that serves
// device events, so a service that never runs must not hold it.
void WaitUntilRunning(SC_HANDLE service) {
    const DWORD started = GetTickCount();
    SERVICE_STATUS status{};
    while (QueryServiceStatus(service, &status)) {
        WriteDebugLog("Entry %s, leave QueryServiceStatus", "SetServiceToRun");
        if (status.dwCurrentState == SERVICE_RUNNING) {
            return;
        }
        if (status.dwCurrentState == SERVICE_STOPPED) {
            WriteDebugLog("Entry %s, TabletInputService stopped again, no more waiting",
                          "SetServiceToRun");
            return;
        }
        const DWORD waited = GetTickCount() - started;
        if (waited >= kTabletWaitLimitMs) {
            WriteDebugLog("Entry %s, TabletInputService not running after 60 s, no more waiting",
                          "SetServiceToRun");
            return;
        }
        Sleep(std::min(std::max(status.dwWaitHint, kTabletQueryPauseMs),
                       kTabletWaitLimitMs - waited));
    }
}

}  // namespace

void SetServiceToRun() {
    WriteDebugLog("Entry %s, entry", "SetServiceToRun");
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, GENERIC_EXECUTE);
    if (manager == nullptr) {
        WriteDebugLog("Entry %s, OpenSCManager error", "SetServiceToRun");
        return;
    }
    SC_HANDLE service =
        OpenServiceA(manager, kTabletService, SERVICE_QUERY_STATUS | SERVICE_START | SERVICE_STOP);
    if (service == nullptr) {
        WriteDebugLog("Entry %s, OpenService error.", "SetServiceToRun");
        CloseServiceHandle(manager);
        return;
    }
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
        WriteDebugLog("Entry %s, QueryServiceStatus error", "SetServiceToRun");
    } else if (status.dwCurrentState == SERVICE_STOPPED) {
        WriteDebugLog("Entry %s, TabletInputService is STOPPED", "SetServiceToRun");
        if (!StartServiceA(service, 0, nullptr)) {
            WriteDebugLog("Entry %s, start service error", "SetServiceToRun");
        } else {
            WaitUntilRunning(service);
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace rayminder
