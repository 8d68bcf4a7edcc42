/*
 * Assembles the serial driver's 250-byte report descriptor at compile time: the shared head, the
 * command and driver vendor features closing the device-configuration collection, the mouse
 * collection and the vendor input collection. Static asserts pin the total size and a few item
 * offsets, so a change to any part fails to compile. At run time a copy of the template is only
 * patched, by OS version and screen size.
 */
#include "yolser/report_descriptor.h"

#include "drivershared/descriptor_parts.h"
#include "yol/reports.h"

namespace yolser {

namespace {

// A vendor feature of 63 bytes (page 0xFF00, usage 1).
constexpr std::array<std::uint8_t, 18> VendorFeature(std::uint8_t id) {
    return {0x85, id,   0x06, 0x00, 0xFF, 0x09, 0x01, 0x26, 0xFF,
            0x00, 0x15, 0x00, 0x75, 0x08, 0x95, 0x3F, 0xB1, 0x02};
}

// Vendor (page 0xFF00, usage 1): input 0x36, 2047 bytes.
constexpr std::array<std::uint8_t, 24> kVendorCollection = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x36, 0x26, 0xFF, 0x00,
    0x15, 0x00, 0x96, 0xFF, 0x07, 0x75, 0x08, 0x09, 0x01, 0x81, 0x02, 0xC0,
};

// Features 0xAA and 0x55 end the device-configuration collection; the mouse and vendor follow.
constexpr auto kTail = yoldrv::JoinDescriptorParts(
    VendorFeature(yol::kCommandFeatureId), VendorFeature(yol::kDriverFeatureId),
    yoldrv::kEndCollection, yoldrv::kMouseCollection, kVendorCollection);
// The tail plus the shared head must come to exactly kReportDescriptorSize.
static_assert(kTail.size() == kReportDescriptorSize - yoldrv::kDescriptorHeadSize);

constexpr ReportDescriptorBytes kTemplate = yoldrv::WithDescriptorHead(kTail);
// Checks bytes at fixed offsets so that a part shifted within the layout fails to compile.
static_assert(kTemplate[138] == 0x85 && kTemplate[139] == 0xAA && kTemplate[175] == 0x05 &&
                  kTemplate[226] == 0x06 && kTemplate[249] == 0xC0,
              "items at the offsets the layout gives");

// Built from the same size constant, so the length it states always matches the descriptor served.
constexpr auto kHidDescriptor = platform::hid::MakeHidDescriptor(kReportDescriptorSize);

}  // namespace

const platform::hid::HidDescriptorBytes& HidDescriptor() {
    return kHidDescriptor;
}

ReportDescriptorBytes BuildReportDescriptor(std::uint32_t osMajor, std::uint32_t osMinor,
                                            std::uint32_t widthMm, std::uint32_t heightMm) {
    // Each call starts from the unchanged template and returns a patched copy.
    return yoldrv::ServedReportDescriptor(kTemplate, osMajor, osMinor, widthMm, heightMm);
}

}  // namespace yolser
