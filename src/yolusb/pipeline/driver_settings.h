// The driver's settings, shared by all its devices: each frame's reports take a whole copy.
#pragma once

#include <cstdint>

#include "platform/kernel/wdf.h"
#include "yol/driver_config.h"

namespace yolusb {

namespace wdf = platform::kernel;

struct DRIVER_CONTEXT {
    yol::DriverConfig settings;  // loaded at driver entry, replaced by driver command 19
    // Guards `settings`: frames of every device read them while a feature request replaces them.
    wdf::WDFSPINLOCK settingsLock;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(DRIVER_CONTEXT, GetDriverContext)

// A whole copy of the settings, never half of an old and half of a new set.
inline yol::DriverConfig SettingsOf(const DRIVER_CONTEXT& driver) {
    if (driver.settingsLock == nullptr)
        return driver.settings;
    wdf::WdfSpinLockAcquire(driver.settingsLock);
    const yol::DriverConfig copy = driver.settings;
    wdf::WdfSpinLockRelease(driver.settingsLock);
    return copy;
}

inline void PublishSettings(DRIVER_CONTEXT& driver, const yol::DriverConfig& settings) {
    if (driver.settingsLock == nullptr) {
        driver.settings = settings;
        return;
    }
    wdf::WdfSpinLockAcquire(driver.settingsLock);
    driver.settings = settings;
    wdf::WdfSpinLockRelease(driver.settingsLock);
}

}  // namespace yolusb
