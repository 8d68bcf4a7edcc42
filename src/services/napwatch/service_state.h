// What the service keeps for the life of its process: the status it reports (changed by the
// dispatcher thread and the service thread, so taken under a lock) and the serial touchscreens it
// disabled before sleep.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "napwatch/napwatch.h"

namespace napwatch {

struct ServiceState {
    std::mutex mutex;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    std::vector<std::string> disabledBeforeSleep;  // instance ids
};

ServiceState& State();

}  // namespace napwatch
