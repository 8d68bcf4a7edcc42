// Turning the touches of calibration mode into one accepted point per target: a point is the last
// sample of a run of N samples that all lie within 3 units of the run's first sample. Runs on the
// device access library's reader thread.
#pragma once

#include "platform/window/window_types.h"
#include "yol/reports.h"

namespace yol::calib {

inline constexpr platform::win32::UINT kStatusMessage = platform::win32::WM_USER + 1;
inline constexpr platform::win32::UINT kPointMessage = platform::win32::WM_USER + 2;
// On products outside the Windows 8 family a new run must begin this far (on one axis at least)
// from the run that gave the last point.
inline constexpr int kNearPreviousPoint = 1638;

// Registered with Yol_RegisterCalibDataCallback while the window collects.
void CalibDataCallback(TouchRecord* record);

}  // namespace yol::calib
