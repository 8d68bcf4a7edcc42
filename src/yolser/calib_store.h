// The alternate controller's calibration blocks and device configuration, which it does not keep
// itself: stored per COM port under Parameters\DriverParameters\COM<n> with a shared copy under
// DriverParameters\DefaultCalib, read back at bring-up from the port's key, or from the shared
// key where the port's value is missing or 0.
#pragma once

#include "yolser/driver_context.h"

namespace yolser {

// Axis 0 the X block, any other the Y block.
void SaveCalibBlock(DEVICE_CONTEXT& ctx, int axis);
void LoadCalibBlock(DEVICE_CONTEXT& ctx, int axis);
void SaveDeviceConfig(DEVICE_CONTEXT& ctx);
// Also takes the screen's width and height from the stored touch area when they are not 0.
void LoadDeviceConfig(DEVICE_CONTEXT& ctx);

}  // namespace yolser
