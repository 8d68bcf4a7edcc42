#include "devicelib/transport/emulation_rules.h"

#include "yol/product_ids.h"

namespace devicelib {
namespace {

constexpr std::uint8_t kSerialAltSelector = 0x83;

// Product id 1 under a listed vendor: the USB driver answers for its legacy controller.
bool IsLegacyEmulated(DeviceIdentity device) {
    return yol::IsInFamily(yol::ProductFamily::Legacy, device.productId) &&
           yol::IsListedVendorId(device.vendorId);
}

// The emulated serial id (0x83): the serial driver answers for its alternate controller.
bool IsSerialEmulated(DeviceIdentity device) {
    return yol::IsInFamily(yol::ProductFamily::Emulated, device.productId) &&
           !yol::IsInFamily(yol::ProductFamily::Legacy, device.productId);
}

bool IsBlockSelector(std::uint8_t selector) {
    return selector == 0 || selector == 1;
}

}  // namespace

bool IsEmulatedGet(std::uint8_t selector, DeviceIdentity device) {
    return selector == kSerialAltSelector || IsSerialEmulated(device) ||
           (IsBlockSelector(selector) && IsLegacyEmulated(device));
}

bool IsEmulatedSet(std::uint8_t selector, DeviceIdentity device) {
    return selector == kSerialAltSelector ||
           (IsBlockSelector(selector) && (IsSerialEmulated(device) || IsLegacyEmulated(device)));
}

std::uint8_t WireSelector(std::uint8_t selector) {
    return selector == 0x82 || selector == kSerialAltSelector ? std::uint8_t{0x80} : selector;
}

}  // namespace devicelib
