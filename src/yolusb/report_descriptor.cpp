#include "yolusb/report_descriptor.h"

namespace yolusb {

namespace {

// Vendor (page 0xFFF1): features 0xAA and 0x55 (63 bytes), inputs 0x36 (2047 bytes) and 0x40
// (7 bytes).
constexpr std::array<std::uint8_t, 69> kVendorCollection = {
    0x06, 0xF1, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0xAA, 0x09, 0x01, 0x15, 0x00, 0x26,
    0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0xB1, 0x02, 0x85, 0x55, 0x09, 0x02, 0x15, 0x00,
    0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0xB1, 0x02, 0x85, 0x36, 0x09, 0x03, 0x15,
    0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x96, 0xFF, 0x07, 0x81, 0x02, 0x85, 0x40, 0x09,
    0x04, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x07, 0x81, 0x02, 0xC0,
};

// After the shared head: the end of the device-configuration collection, mouse, vendor.
constexpr auto kTail = yoldrv::JoinDescriptorParts(yoldrv::kEndCollection, yoldrv::kMouseCollection,
                                                   kVendorCollection);
static_assert(kTail.size() == kReportDescriptorSize - yoldrv::kDescriptorHeadSize);

constexpr ReportDescriptorBytes kTemplate = yoldrv::WithDescriptorHead(kTail);

constexpr auto kHidDescriptor = platform::hid::MakeHidDescriptor(kReportDescriptorSize);

}  // namespace

const platform::hid::HidDescriptorBytes& HidDescriptor() {
    return kHidDescriptor;
}

ReportDescriptorBytes BuildReportDescriptor(std::uint32_t osMajor, std::uint32_t osMinor,
                                            std::uint32_t widthMm, std::uint32_t heightMm) {
    return yoldrv::ServedReportDescriptor(kTemplate, osMajor, osMinor, widthMm, heightMm);
}

}  // namespace yolusb
