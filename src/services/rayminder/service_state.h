// What the service keeps for the life of its process: the status it reports and the device
// notification (set by the service thread, under a lock).
#pragma once

#include <mutex>

#include "rayminder/rayminder.h"
#include "service_base/service_status.h"

namespace rayminder {

struct ServiceState {
    services::ServiceStatus status;
    std::mutex mutex;  // guards notification
    HDEVNOTIFY notification = nullptr;
};

// This process's state.
ServiceState& State();

}  // namespace rayminder
