// The path of the collection being calibrated, as the control panel records it.
#pragma once

namespace devicelib {

inline constexpr const char* kDevPathKey =
    "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters";
inline constexpr const char* kDevPathValue = "DevPath";

// Reads `DevPath` into a 260-byte buffer, always terminated (a value of 260 characters without
// terminator is cut to 259). -1 when the key cannot be opened; 0 otherwise, also when the value
// cannot be read (the buffer is then left as it was).
int ReadDevPathFromRegistry(char* buffer);

}  // namespace devicelib
