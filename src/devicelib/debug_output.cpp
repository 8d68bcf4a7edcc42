#include "devicelib/debug_output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/core/win32_base.h"

namespace devicelib {

void DebugOutput(const char* line) {
    platform::win32::OutputDebugStringA(line);
}

void DebugPrintf(const char* format, ...) {
    char line[kDebugLineChars];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    DebugOutput(line);
}

}  // namespace devicelib
