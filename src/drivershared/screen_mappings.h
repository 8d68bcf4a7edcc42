// Rebuilding a device's screen mappings, alike in both touch drivers: frames map points with the
// records meanwhile, so the records are built aside and published whole under the device lock.
#pragma once

#include "drivershared/mapping/screen_mapping.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf.h"

namespace yoldrv {

// Builds from `input` over a copy of the current records (`built`) and publishes them with the
// device configuration the build corrects (input.deviceConfig). Device: a driver's device record
// with its lock, mappings and deviceConfig.
template <class Device>
void PublishScreenMappings(Device& ctx, yoldrv::MappingInput& input, yoldrv::ScreenMappings built) {
    namespace wdf = platform::kernel;
    if (!yoldrv::BuildScreenMappings(input, built))
        wdf::DbgPrint(
            "BuildScreenMappings...calibration status 0x%02X codes more than four areas\n",
            input.deviceConfig.CalibrateStatus);
    wdf::WdfSpinLockAcquire(ctx.lock);
    ctx.mappings = built;
    ctx.deviceConfig = input.deviceConfig;
    wdf::WdfSpinLockRelease(ctx.lock);
}

}  // namespace yoldrv
