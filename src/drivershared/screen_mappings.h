// Rebuilding a device's screen mappings, alike in both touch drivers: frames map points with the
// records meanwhile, so the records are built aside and published whole under the device lock.
#pragma once

#include "drivershared/mapping/screen_mapping.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/wdf.h"
#include "yol/device_config.h"

namespace yoldrv {

// Builds from `input` over a copy of the current records (`built`) and publishes them with the
// device configuration the build corrects (input.deviceConfig) into the device's `mappings` and
// `deviceConfig`, under the device's `lock`.
inline void PublishScreenMappings(platform::kernel::WDFSPINLOCK lock, ScreenMappings& mappings,
                                  yol::DeviceConfig& deviceConfig, MappingInput& input,
                                  ScreenMappings built) {
    namespace wdf = platform::kernel;
    if (!BuildScreenMappings(input, built))
        wdf::DbgPrint(
            "BuildScreenMappings...calibration status 0x%02X codes more than four areas\n",
            input.deviceConfig.CalibrateStatus);
    wdf::WdfSpinLockAcquire(lock);
    mappings = built;
    deviceConfig = input.deviceConfig;
    wdf::WdfSpinLockRelease(lock);
}

}  // namespace yoldrv
