// Fields of byte-packed records may sit at any address; the test macros bind references, so
// tests read such fields through this copy.
#pragma once

namespace enginetest {
template <class T>
constexpr T ValueOf(T value) {
    return value;
}
}  // namespace enginetest
