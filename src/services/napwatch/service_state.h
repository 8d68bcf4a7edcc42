// What the service keeps for the life of its process: the status it reports and the serial
// touchscreens it disabled before sleep (changed by the window's thread, so under a lock).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "napwatch/napwatch.h"
#include "service_base/service_status.h"

namespace napwatch {

struct ServiceState {
    services::ServiceStatus status;
    std::mutex mutex;                              // guards disabledBeforeSleep
    std::vector<std::string> disabledBeforeSleep;  // instance ids
};

ServiceState& State();

}  // namespace napwatch
