// The access a collection is opened with.
#pragma once

#include <cstdint>

namespace devicelib {

// Read and write; from Windows 8.1 on only attribute access unless read and write are asked for
// (such a handle still serves attributes, capabilities and feature reports).
std::uint32_t DesiredAccessFor(bool readWrite);

// What OpenHidDeviceByDevicePath asks for on every version.
std::uint32_t ReadWriteAccess();

}  // namespace devicelib
