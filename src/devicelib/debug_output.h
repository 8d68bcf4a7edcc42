// Debug lines of the library ("function...step" form or the texts the library prints as they
// stand).
#pragma once

namespace devicelib {

// Every debug line of the library is formatted into a buffer of this size; longer text is cut.
inline constexpr int kDebugLineChars = 64;

void DebugOutput(const char* line);

// Formats one bounded line and hands it to DebugOutput.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace devicelib
