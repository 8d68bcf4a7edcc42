// What the service keeps for the life of its process: the status it reports, its status handle
// and the device notification. The dispatcher thread (control handler) and the service thread
// both change the status, so it is taken under a lock.
#pragma once

#include <mutex>

#include "rayminder/rayminder.h"

namespace rayminder {

struct ServiceState {
    std::mutex mutex;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    HDEVNOTIFY notification = nullptr;
};

// This process's state.
ServiceState& State();
// Sets the state (and the controls accepted) and reports the status.
void ReportStatus(DWORD state, DWORD controlsAccepted);

}  // namespace rayminder
