// The HID descriptor and the report descriptor the driver serves: four top-level collections,
// with the touch axes' physical maxima set to the screen's size from Windows 7 on.
#pragma once

#include <array>
#include <cstdint>

#include "drivershared/descriptor_parts.h"
#include "platform/hid/hid_descriptor.h"

namespace yolusb {

inline constexpr std::size_t kReportDescriptorSize = 259;
using yoldrv::kPhysicalMaxXOffset;
using yoldrv::kPhysicalMaxYOffset;

using ReportDescriptorBytes = std::array<std::uint8_t, kReportDescriptorSize>;

const platform::hid::HidDescriptorBytes& HidDescriptor();

// The descriptor as served on a Windows version for a screen of the given size in mm: the
// physical maxima are the low 16 bits of width and height from 6.1 on, 0 before.
ReportDescriptorBytes BuildReportDescriptor(std::uint32_t osMajor, std::uint32_t osMinor,
                                            std::uint32_t widthMm, std::uint32_t heightMm);

}  // namespace yolusb
