// What a HID minidriver hands the HID class: the device attributes record and the copy of a
// reply into the request's output buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/kernel/wdf.h"

namespace platform::hid {

// IOCTL_HID_GET_DEVICE_ATTRIBUTES' record.
#pragma pack(push, 1)
struct HidDeviceAttributes {
    std::uint32_t Size;
    std::uint16_t VendorID;
    std::uint16_t ProductID;
    std::uint16_t VersionNumber;
    std::uint16_t Reserved[11];
};
#pragma pack(pop)
static_assert(sizeof(HidDeviceAttributes) == 32);

// Copies a reply of `size` bytes into the request's output buffer, which must hold all of it.
inline kernel::NTSTATUS CopyOut(kernel::WDFREQUEST request, const void* data, std::size_t size) {
    void* buffer = nullptr;
    std::size_t length = 0;
    const kernel::NTSTATUS status =
        kernel::WdfRequestRetrieveOutputBuffer(request, size, &buffer, &length);
    if (!kernel::NT_SUCCESS(status)) {
        return status;
    }
    std::memcpy(buffer, data, size);
    kernel::WdfRequestSetInformation(request, size);
    return kernel::STATUS_SUCCESS;
}

}  // namespace platform::hid
