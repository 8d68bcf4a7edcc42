// USB records the bus and the drivers share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::usb {

#pragma pack(push, 1)
struct USB_DEVICE_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint16_t bcdUSB;
    std::uint8_t bDeviceClass;
    std::uint8_t bDeviceSubClass;
    std::uint8_t bDeviceProtocol;
    std::uint8_t bMaxPacketSize0;
    std::uint16_t idVendor;
    std::uint16_t idProduct;
    std::uint16_t bcdDevice;
    std::uint8_t iManufacturer;
    std::uint8_t iProduct;
    std::uint8_t iSerialNumber;
    std::uint8_t bNumConfigurations;
};

// The eight bytes of a control transfer's setup stage.
struct SetupPacket {
    std::uint8_t bmRequestType;
    std::uint8_t bRequest;
    std::uint16_t wValue;
    std::uint16_t wIndex;
    std::uint16_t wLength;
};
#pragma pack(pop)
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(offsetof(USB_DEVICE_DESCRIPTOR, idVendor) == 8);
static_assert(offsetof(USB_DEVICE_DESCRIPTOR, idProduct) == 10);
static_assert(offsetof(USB_DEVICE_DESCRIPTOR, bcdDevice) == 12);
static_assert(sizeof(SetupPacket) == 8);

// bmRequestType bits.
inline constexpr std::uint8_t kRequestDeviceToHost = 0x80;
inline constexpr std::uint8_t kRequestTypeVendor = 0x40;

inline bool IsDeviceToHost(const SetupPacket& setup) {
    return (setup.bmRequestType & kRequestDeviceToHost) != 0;
}

}  // namespace platform::usb
