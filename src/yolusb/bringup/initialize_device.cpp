#include "yolusb/bringup/initialize_device.h"

#include <algorithm>
#include <climits>

#include "platform/kernel/kernel_services.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/bringup/controller_info.h"
#include "yolusb/engines/model84.h"

namespace yolusb::bringup {

namespace {

using platform::kernel::DbgPrint;
using platform::kernel::KernelDelayMs;
using platform::kernel::NT_SUCCESS;
using platform::kernel::STATUS_SUCCESS;

NTSTATUS SetupFamily(const BringupRequest& request, FamilyDevice& device) {
    const FamilyBringup& family = request.family;
    if (family.setup == nullptr)
        return STATUS_SUCCESS;  // nothing to bring up: the device counts as ready
    if (family.settleMs != 0)
        KernelDelayMs(family.settleMs);
    return family.setup(device, request.legacyRegistry);
}

std::int32_t ClampToInt(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, INT_MAX));
}

}  // namespace

void RebuildScreenMappings(DeviceRecord& record) {
    yoldrv::MappingInput input{record.blocks.deviceConfig,  record.blocks.calibX,
                               record.blocks.calibY,        record.blocks.screen.Width,
                               record.blocks.screen.Height, record.productId};
    if (!yoldrv::BuildScreenMappings(input, record.mappings)) {
        DbgPrint("BuildScreenMappings...calibration status 0x%02X codes more than four areas\n",
                 record.blocks.deviceConfig.CalibrateStatus);
    }
}

NTSTATUS InitializeDevice(const BringupRequest& request, DeviceRecord& record) {
    const NTSTATUS allocated = AllocateContextBuffers(record.buffers, record.engine.head);
    if (!NT_SUCCESS(allocated)) {
        return allocated;
    }
    record.family.ready = 0;
    record.family.engineFSelected = 0;
    record.family.expectedFrameLength = 0;
    FamilyEngineValues scratchValues;
    FamilyDevice device{request.port, record,
                        record.engineValues != nullptr ? *record.engineValues : scratchValues};
    const NTSTATUS status = SetupFamily(request, device);
    if (NT_SUCCESS(status)) {
        record.family.ready = 1;
    } else {
        DbgPrint("InitializeDevice...product 0x%04X not ready (0x%08X)\n", record.productId,
                 static_cast<unsigned>(status));
    }

    record.engine.head.smoothWindow = engines::SmoothingWindow(request.settings);
    // A failed read can leave the screen without a size; mappings and engines divide by it.
    ApplyFallbackScreenSize(record.blocks.screen);
    RebuildScreenMappings(record);
    record.engine.head.widthMm = ClampToInt(record.blocks.screen.Width);
    record.engine.head.heightMm = ClampToInt(record.blocks.screen.Height);
    return status;
}

}  // namespace yolusb::bringup
