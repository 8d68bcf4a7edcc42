#pragma once
// Debug lines of the helpers library, formatted into a bounded buffer.

namespace yol::core {

void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace yol::core
