// The walk over the system's present HID interfaces that every enumerating function makes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "devicelib/discovery/unique_device_handle.h"
#include "devicelib/transport/emulation_rules.h"

namespace devicelib {

enum class WalkStep { Continue, Stop };

// One collection of a listed vendor with a supported product id, open with the walk's access.
// The visitor may take the handle (move it out); what it leaves is closed.
using CollectionVisitor =
    std::function<WalkStep(const char* path, UniqueDeviceHandle& handle, DeviceIdentity device)>;

// Opens every present HID interface in order with `access`, skipping (with the CreateFile line)
// those that cannot be opened, and visits those that pass the vendor and product test. False
// when the interface set cannot be had.
bool WalkSupportedCollections(std::uint32_t access, const CollectionVisitor& visit);

// The HID attributes of an open collection; nullopt when they cannot be read.
std::optional<DeviceIdentity> ReadDeviceIdentity(void* handle);

}  // namespace devicelib
