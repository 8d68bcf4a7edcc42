// Which exchanges the driver answers itself (the controller is emulated), and the selector that
// goes on the wire.
#pragma once

#include <cstdint>

namespace devicelib {

struct DeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// A get is emulated for selector 0x83, for product id 0x83, and for selectors 0 and 1 on a
// product-id-1 device of a listed vendor.
bool IsEmulatedGet(std::uint8_t selector, DeviceIdentity device);

// A set is emulated for selector 0x83, and for selectors 0 and 1 on product id 0x83 or on a
// product-id-1 device of a listed vendor.
bool IsEmulatedSet(std::uint8_t selector, DeviceIdentity device);

// Selectors 0x82 and 0x83 travel as 0x80.
std::uint8_t WireSelector(std::uint8_t selector);

}  // namespace devicelib
