// The serial driver's HID and report descriptors: the shared head, features 0xAA and 0x55 inside
// the device-configuration collection, the mouse collection and a vendor collection with only
// input report 0x36.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hid/hid_descriptor.h"

namespace yolser {

inline constexpr std::size_t kReportDescriptorSize = 250;
using ReportDescriptorBytes = std::array<std::uint8_t, kReportDescriptorSize>;

const platform::hid::HidDescriptorBytes& HidDescriptor();
// Physical maxima from the screen's size on Windows 7 (6.1) and later, 0 before.
ReportDescriptorBytes BuildReportDescriptor(std::uint32_t osMajor, std::uint32_t osMinor,
                                            std::uint32_t widthMm, std::uint32_t heightMm);

}  // namespace yolser
