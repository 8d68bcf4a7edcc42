// On Windows 7 a change between touch mode and a click mode turns the stored calibration for
// the display's orientation: the calibration record's touch points are permuted for the turn,
// its orientation word rewritten, and parameters fitted again and sent to the touchscreen.
#pragma once

#include <cstdint>
#include <span>

#include "corelib/calibration_infor.h"
#include "devicelib/discovery/discovery_exports.h"
#include "panelshared/driver_settings.h"

namespace panelshared {

// The target grid indices (row-major) of a side x side grid turned by orientation 0..3; false
// (nothing written) for another orientation or a span shorter than side x side.
bool GenerateMapCode(std::span<std::int32_t> order, int orientation, int side);

// The order of a record's points turned by orientation 0..3: a square grid of 2 x 2 to 8 x 8 as
// GenerateMapCode turns it; a Windows 8 family record of 16 points is four corner clusters of
// 2 x 2 touches, so the clusters turn as a 2 x 2 grid and each cluster's touches with them. False
// for another count or orientation.
bool RecordPointOrder(std::span<std::int32_t> order, int orientation, std::uint32_t count,
                      std::uint16_t productId);

// 0 when the record (and, unless recordOnly, the touchscreen's parameters) was rewritten, -1 when
// the record cannot be remapped: a point count RecordPointOrder does not know, an orientation or
// a rotation above 3, or a failed fit. Nothing is written or sent then.
int RemapCalibration(YolDeviceHandle handle, yol::_CalibrationInfor& record,
                     std::uint32_t orientationWord, int rotation, bool recordOnly);

// The Apply step for a mode change on Windows 7 (oldMode, newMode: DriverConfig::Mode).
void UpdateCalibrationOrientation(const SettingsTarget& target, int oldMode, int newMode);

}  // namespace panelshared
