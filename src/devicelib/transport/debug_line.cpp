#include "devicelib/transport/debug_line.h"

#include <cstdarg>
#include <cstdio>

#include "platform/core/win32_base.h"

namespace devicelib {

void WriteDebugLine(const char* text) {
    platform::win32::OutputDebugStringA(text);
}

void WriteDebugLineBounded(std::size_t bufferSize, const char* format, ...) {
    // The sizes in use are small fixed ones (256 and 780 bytes); a stack buffer of the largest
    // covers them, a bigger request is cut to it.
    constexpr std::size_t kLargest = 1024;
    char line[kLargest];
    const std::size_t size = bufferSize == 0 ? 1 : (bufferSize < kLargest ? bufferSize : kLargest);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, size, format, args);
    va_end(args);
    WriteDebugLine(line);
}

}  // namespace devicelib
