#include "key_collection_device.h"

#include <array>

#include "hid_function/descriptor_items.h"
#include "platform/hid/hid_descriptor.h"

namespace devicelib::readers::testing {

namespace {

// A vendor collection with a one-byte input report.
constexpr auto SmallCollection(std::uint8_t reportId) {
    return sim::VendorInputCollection(0xFFF0, 0x01, reportId, 0x02, 1);
}

// The whiteboard keys: input report 0x36 of seven bytes.
constexpr auto kKeyCollection = sim::VendorInputCollection(0xFFF1, 0x05, 0x36, 0x06, 7);

// Four vendor collections with input reports 1..4, then the key collection.
constexpr auto kReportDescriptor = platform::hid::JoinDescriptorParts(
    SmallCollection(0x01), SmallCollection(0x02), SmallCollection(0x03), SmallCollection(0x04),
    kKeyCollection);

}  // namespace

KeyCollectionDevice::KeyCollectionDevice(platform::Machine& machine, std::uint16_t productId)
    : productId_(productId), plug_(machine, *this) {}

std::unique_ptr<KeyCollectionDevice> KeyCollectionDevice::Attach(platform::Machine& machine,
                                                                 std::uint16_t productId) {
    std::unique_ptr<KeyCollectionDevice> device(new KeyCollectionDevice(machine, productId));
    device->plug_.PlugIn();
    return device;
}

KeyCollectionDevice::~KeyCollectionDevice() {
    Unplug();
}

std::span<const std::uint8_t> KeyCollectionDevice::ReportDescriptor() const {
    return kReportDescriptor;
}

platform::hid::HidDeviceAttributes KeyCollectionDevice::Attributes() const {
    return sim::DeviceAttributes(0x7C19, productId_, 0x0100);
}

// The device has no feature reports: every request stalls.
bool KeyCollectionDevice::Feature(std::uint8_t, std::span<std::uint8_t>, bool) {
    return false;
}

void KeyCollectionDevice::SendKeyReport(const Report& report) {
    plug_.SendReport(report);
}

void KeyCollectionDevice::Unplug() {
    plug_.Unplug();
}

}  // namespace devicelib::readers::testing
