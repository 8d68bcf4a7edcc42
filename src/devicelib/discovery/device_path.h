// Device interface paths: the 260-byte list entries and the test whether two collection paths
// belong to the same device.
#pragma once

#include <cstddef>

namespace devicelib {

inline constexpr std::size_t kDevicePathBufferSize = 260;
inline constexpr std::size_t kMaxListedPaths = 64;

// Copies a path into a 260-byte entry, cut to 259 characters plus the terminator.
void CopyPathToEntry(const char* path, char* entry);

// 1 when both paths name collections of one device: equal text before the first "col" of `a`
// (bus, vendor and product) and equal instance part without its last six characters (the
// collection's own suffix). A path without "col", or without an instance part after it, names
// no collection of a device: 0. Case is ignored; only the first 259 characters count.
int CompareDevicePath(const char* a, const char* b);

}  // namespace devicelib
