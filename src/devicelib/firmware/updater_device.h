// Finding the device a download speaks to, before and after it restarts.
#pragma once

#include "devicelib/discovery/unique_device_handle.h"

namespace devicelib::firmware {

// The collection of report 0x30 (or the command collection the probe prefers); with `fallback`,
// else the first collection of a served device. Invalid when none.
UniqueDeviceHandle OpenUpdaterDevice(bool fallback);

// Opens the device again after a restart: up to 8 attempts, 1000 ms apart, each failure with its
// line. Invalid (with the final line) when it never came back.
UniqueDeviceHandle ReopenUpdaterDevice();

}  // namespace devicelib::firmware
