// What the service keeps for the life of its process: the status it reports. What it disabled for
// sleep is kept in the registry, so that it outlives the process.
#pragma once

#include "napwatch/napwatch.h"
#include "service_base/service_status.h"

namespace napwatch {

struct ServiceState {
    services::ServiceStatus status;
};

ServiceState& State();

}  // namespace napwatch
