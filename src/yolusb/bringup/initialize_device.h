// Device bring-up, run once per hardware preparation: buffers, the setup of the device's family,
// the ready flag, and what every device gets whatever happened (smoothing window, mappings, screen
// size in the engine head).
#pragma once

#include <cstdint>

#include "yol/driver_config.h"
#include "yolusb/bringup/family_setup.h"

namespace yolusb::bringup {

struct BringupRequest {
    channel::ControllerPort& port;
    const yol::DriverConfig& settings;     // the settings in force
    const LegacyRegistry* legacyRegistry;  // an emulated controller's only; may be null
    const FamilyBringup& family;           // how the device's family comes up
};

// Returns the allocation's failure, else the family's status (success for product ids without a
// family, which count as ready). The device is ready exactly when record.family.ready is set.
NTSTATUS InitializeDevice(const BringupRequest& request, DeviceRecord& record);

// The mappings from the device's blocks (after a bring-up or a block change through the tunnel).
void RebuildScreenMappings(DeviceRecord& record);

}  // namespace yolusb::bringup
