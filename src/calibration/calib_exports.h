// The calibration window library's published functions.
#pragma once

#include <cstdint>

#include "platform/core/win32_types.h"

#define YOL_CALIB_API extern "C" __attribute__((visibility("default")))

extern "C" {
// What the caller's point callback is told of each point about to be taken (by value).
struct CalibPointInfo {
    std::int32_t areaCount;
    std::int32_t areaIndex;
    std::int32_t pointCount;
    std::int32_t pointIndex;
    std::int32_t targetX;  // 0..32768 of the calibration window's client area
    std::int32_t targetY;
    std::int32_t touchX;  // raw, as the device reports it in calibration mode
    std::int32_t touchY;
};
// Called on the device access library's reader thread; a result whose low byte is 0 keeps the
// target (the point is not taken).
using CalibPointCallback = platform::win32::BOOL (*)(CalibPointInfo info);
}
static_assert(sizeof(CalibPointInfo) == 32);

// Calibrates the touchscreen behind device against its monitor: areaCount 0 (whole monitor), 1 (a
// region chosen by regionType 0..4) or 4 (the quadrants in turn). The low 16 bits of
// orientationWord are the monitor's orientation 0..3. Blocks on the caller's thread, which keeps
// handling its own windows, until the last window closes; 1 when every area was calibrated and
// confirmed, else 0. One calibration at a time: a second call meanwhile returns 0 at once.
YOL_CALIB_API std::uint8_t YOL_Calibrater_Start(platform::win32::HANDLE device,
                                                std::int32_t areaCount,
                                                platform::win32::DWORD orientationWord,
                                                std::int32_t regionType,
                                                CalibPointCallback pointCallback);
// Ends a running calibration from any thread (its open window cancels; no further area starts).
// Always 1.
YOL_CALIB_API std::uint8_t YOL_Calibrater_Stop();
