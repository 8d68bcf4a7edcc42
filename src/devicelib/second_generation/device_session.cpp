/*
 * Builds a command channel over a caller's handle and reads the device's HID attributes afresh on
 * every Identity call. Supported combines that read with the product-id check.
 */
#include "devicelib/second_generation/device_session.h"

#include "devicelib/catalogue/export_support.h"
#include "yol/product_ids.h"

namespace devicelib::second_generation {

bool DeviceSession::HasHandle() const {
    return catalogue::HasHandle(handle_);
}

std::optional<DeviceIdentity> DeviceSession::Identity() {
    if (!HasHandle()) {
        return std::nullopt;
    }
    return channel_.ReadAttributes();
}

// Each call rereads the attributes, so a call to Identity followed by a call to Supported reads
// them twice.
bool DeviceSession::Supported() {
    const auto identity = Identity();
    return identity && yol::IsSupportedProductId(identity->productId);
}

}  // namespace devicelib::second_generation
