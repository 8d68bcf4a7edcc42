#include "corelib/debug_line.h"

#include <cstdarg>
#include <cstdio>

#include "platform/core/win32_base.h"

namespace yol::core {

void DebugLine(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // A longer line is cut, never overrun.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    platform::win32::OutputDebugStringA(line);
}

}  // namespace yol::core
