#include "key_collection_device.h"

#include <array>

#include "platform/hid/hid_descriptor.h"

namespace devicelib::readers::testing {

namespace {

// A vendor collection with a one-byte input report.
constexpr std::array<std::uint8_t, 23> SmallCollection(std::uint8_t reportId) {
    return {
        0x06, 0xF0,     0xFF,  // Usage Page (vendor 0xFFF0)
        0x09, 0x01,            // Usage (0x01)
        0xA1, 0x01,            // Collection (Application)
        0x85, reportId,        //   Report ID
        0x09, 0x02,            //   Usage (0x02)
        0x15, 0x00,            //   Logical Minimum (0)
        0x26, 0xFF,     0x00,  //   Logical Maximum (255)
        0x75, 0x08,            //   Report Size (8)
        0x95, 0x01,            //   Report Count (1)
        0x81, 0x02,            //   Input (Data, Variable, Absolute)
        0xC0,                  // End Collection
    };
}

// The whiteboard keys: input report 0x36 of seven bytes.
constexpr auto kKeyCollection = std::to_array<std::uint8_t>({
    0x06, 0xF1, 0xFF,  // Usage Page (vendor 0xFFF1)
    0x09, 0x05,        // Usage (0x05)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x36,        //   Report ID (0x36)
    0x09, 0x06,        //   Usage (0x06)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x07,        //   Report Count (7)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0xC0,              // End Collection
});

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
