// Bring-up of each controller family: read the blocks, fill the engine-state head and the family's
// engine values, size the frame buffers and start the family's engine.
#pragma once

#include <cstdint>

#include "drivershared/mapping/registry_persistence.h"
#include "yolusb/bringup/device_record.h"
#include "yolusb/channel/controller_port.h"
#include "yolusb/engines/engine_state.h"

namespace yolusb::bringup {
using platform::kernel::NTSTATUS;
}

namespace yolusb::bringup {

// Where the emulated legacy controller keeps its blocks: the device's hardware key and the
// service key's DefaultCalib copy.
struct LegacyRegistry {
    yoldrv::DwordKey& deviceKey;
    yoldrv::DwordKey& defaultCalib;
};

struct FamilyDevice {
    channel::ControllerPort& port;
    DeviceRecord& record;
    FamilyEngineValues& engineValues;
};

// How a controller family comes up: its row's bring-up column (family/family_behaviour.h).
struct FamilyBringup {
    // Wait before the controller is asked anything.
    std::uint32_t settleMs = 0;
    // Reads the blocks, sizes the buffers and starts the family's engine, given where an emulated
    // controller keeps its blocks; null: nothing to bring up, the device counts as ready.
    NTSTATUS (*setup)(FamilyDevice& device, const LegacyRegistry* registry) = nullptr;
    // The driver answers for the controller: its blocks are kept in the registry and read back
    // from the driver's copies.
    bool emulatedController = false;
};

// Product id 1: the controller is never asked. A zeroed 1024 x 768 screen with one contact, the
// device configuration and both calibration blocks from the registry (none: zeros).
NTSTATUS SetupLegacy(FamilyDevice& device, const LegacyRegistry* registry);
// Product id 0x80: the controller computes its contacts; four at most.
NTSTATUS SetupPointFrame(FamilyDevice& device);
NTSTATUS SetupModel84(FamilyDevice& device);
// Waits for nothing itself; InitializeDevice waits the 3 s before it.
NTSTATUS SetupModel85(FamilyDevice& device);
NTSTATUS SetupModel85Alt(FamilyDevice& device);
NTSTATUS SetupModel86(FamilyDevice& device);
NTSTATUS SetupModel87(FamilyDevice& device);

}  // namespace yolusb::bringup
