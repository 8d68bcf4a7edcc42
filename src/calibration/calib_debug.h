// The calibration window's debug lines, written to the system's debug output.
#pragma once

namespace yol::calib {

void DebugLine(const char* text);
// printf-style.
[[gnu::format(printf, 1, 2)]] void DebugFormat(const char* format, ...);

}  // namespace yol::calib
