#include "devicelib/debug_output.h"

#include <cstdarg>
#include <cstdio>

#include "devicelib/debug_sink.h"

namespace devicelib {

void DebugPrintf(const char* format, ...) {
    char line[kDebugLineChars];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    DebugOutput(line);
}

}  // namespace devicelib
