#include "yolusb/bringup/initialize_device.h"

#include <algorithm>
#include <climits>

#include "platform/core/machine.h"
#include "platform/kernel/kernel_services.h"
#include "yolusb/bringup/controller_info.h"
#include "yolusb/engines/model84.h"

namespace yolusb::bringup {

namespace {

using platform::kernel::DbgPrint;
using platform::kernel::NT_SUCCESS;
using platform::kernel::STATUS_SUCCESS;

NTSTATUS SetupFamily(const BringupRequest& request, FamilyDevice& device) {
    switch (request.productId) {
        case 0x01:
            return SetupLegacy(device, request.legacyRegistry);
        case 0x80:
            return SetupPointFrame(device);
        case 0x84:
            return SetupModel84(device);
        case 0x85:
            platform::ThisMachine().Clock().Sleep(kModel85SettleMs);
            return SetupModel85(device);
        case 0x86:
            return SetupModel86(device);
        case 0x87:
            return SetupModel87(device);
        default:
            return STATUS_SUCCESS;  // nothing to bring up: the device counts as ready
    }
}

std::int32_t ClampToInt(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT_MAX));
}

}  // namespace

void RebuildScreenMappings(std::uint16_t productId, BringupState& state) {
    DeviceBlocks& blocks = state.blocks;
    MappingInput input{blocks.deviceConfig, blocks.calibX,        blocks.calibY,
                       blocks.screen.Width, blocks.screen.Height, productId};
    if (!BuildScreenMappings(input, state.mappings)) {
        DbgPrint("BuildScreenMappings...calibration status 0x%02X codes more than four areas\n",
                 blocks.deviceConfig.CalibrateStatus);
    }
}

NTSTATUS InitializeDevice(const BringupRequest& request, BringupState& state,
                          engines::EngineState& engine) {
    const NTSTATUS allocated = AllocateContextBuffers(state.buffers);
    if (!NT_SUCCESS(allocated)) {
        return allocated;
    }
    state.ready = 0;
    FamilyDevice device{request.port, request.productId, state, engine};
    const NTSTATUS status = SetupFamily(request, device);
    if (NT_SUCCESS(status)) {
        state.ready = 1;
    } else {
        DbgPrint("InitializeDevice...product 0x%04X not ready (0x%08X)\n", request.productId,
                 static_cast<unsigned>(status));
    }

    engine.head.smoothWindow = engines::SmoothingWindow(request.settings);
    // A failed read can leave the screen without a size; mappings and engines divide by it.
    ApplyFallbackScreenSize(state.blocks.screen);
    RebuildScreenMappings(request.productId, state);
    engine.head.widthMm = ClampToInt(state.blocks.screen.Width);
    engine.head.heightMm = ClampToInt(state.blocks.screen.Height);
    return status;
}

}  // namespace yolusb::bringup
