/*
 * Formats each line into a 512-byte buffer, so vsnprintf truncates anything past 511 characters,
 * then writes it to the system debug output.
 */
#include "calibration/calib_debug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/core/win32_base.h"

namespace yol::calib {

void DebugLine(const char* text) {
    platform::win32::OutputDebugStringA(text);
}

void DebugFormat(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    DebugLine(line);
}

}  // namespace yol::calib
