// Debug lines of the transport and discovery code, written through the system debug output.
// Each formatted line goes through a buffer of the size the caller names, so a long path or text
// is cut, never written past the buffer.
#pragma once

#include <cstddef>

namespace devicelib {

void WriteDebugLine(const char* text);

// Formats into a buffer of bufferSize bytes (terminator included) and writes the result.
void WriteDebugLineBounded(std::size_t bufferSize, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace devicelib
