/*
 * Answers IOCTL_HID_GET_STRING by choosing one of three fixed UTF-16 strings from the string id
 * carried in the request, then copying it with its terminator into the IRP's user buffer. The
 * number of bytes written is reported as the request's information.
 */
#include "drivershared/hid_strings.h"

#include <cstdint>
#include <string_view>

namespace yoldrv {

using namespace platform::kernel;

namespace {

// The three HID strings, UTF-16 with their terminators.
constexpr char16_t kManufacturer[] = u"";
constexpr char16_t kProduct[] = u"Infrared Touchscreen";
constexpr char16_t kSerialNumber[] = u"0";

}  // namespace

NTSTATUS GetHidString(WDFREQUEST request) {
    PIRP irp = WdfRequestWdmGetIrp(request);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // The string id travels in the low 16 bits of the pointer-sized Type3InputBuffer field itself,
    // not in memory it points to; the upper bits are masked off.
    const auto id = static_cast<std::uint16_t>(
        reinterpret_cast<std::uintptr_t>(stack->Parameters.DeviceIoControl.Type3InputBuffer) &
        0xFFFF);
    std::u16string_view text;
    switch (id) {
        case HID_STRING_ID_IMANUFACTURER:
            text = kManufacturer;
            break;
        case HID_STRING_ID_IPRODUCT:
            text = kProduct;
            break;
        case HID_STRING_ID_ISERIALNUMBER:
            text = kSerialNumber;
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    // The terminator is counted: the serial number "0" has one code unit, so it needs (1 + 1) * 2
    // = 4 bytes, and the 20-character product string needs 42.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    if (irp->UserBuffer == nullptr || stack->Parameters.DeviceIoControl.OutputBufferLength < bytes)
        return STATUS_BUFFER_TOO_SMALL;
    auto* out = static_cast<std::uint8_t*>(irp->UserBuffer);
    // Each code unit is written byte by byte, low byte first, so the buffer holds little-endian
    // UTF-16.
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(text[i]);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    // The last two bytes of the counted size are the terminator.
    out[bytes - 2] = out[bytes - 1] = 0;
    WdfRequestSetInformation(request, bytes);
    return STATUS_SUCCESS;
}

}  // namespace yoldrv
