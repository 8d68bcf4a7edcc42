// The parts both touch drivers' report descriptors share, byte for byte. The head: the touch-screen
// collection (input 0x30, feature 0x03) and the start of the device-configuration collection
// (feature 0x02); each driver's descriptor goes on from byte 138 with its own items and the
// shared mouse collection (input 0x10).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/hid/hid_descriptor.h"

namespace yoldrv {

inline constexpr std::size_t kDescriptorHeadSize = 138;
// Where the two physical maxima's value bytes sit (16-bit little-endian).
inline constexpr std::size_t kPhysicalMaxXOffset = 58;
inline constexpr std::size_t kPhysicalMaxYOffset = 69;

inline constexpr std::array<std::uint8_t, kDescriptorHeadSize> kDescriptorHead = {
    0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x30, 0x09, 0x22, 0xA1, 0x02, 0x09, 0x42, 0x15, 0x00,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0x09, 0x32, 0x81, 0x02, 0x09, 0x47, 0x81, 0x02,
    0x95, 0x05, 0x81, 0x03, 0x09, 0x51, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x05, 0x01, 0x09, 0x30,
    0x26, 0xFF, 0x7F, 0x55, 0x0F, 0x65, 0x11, 0x35, 0x00, 0x46, 0x51, 0x02, 0x75, 0x10, 0x95, 0x01,
    0x81, 0x02, 0x09, 0x31, 0x46, 0x73, 0x01, 0x81, 0x02, 0x05, 0x0D, 0x09, 0x48, 0x09, 0x49, 0x95,
    0x02, 0x81, 0x02, 0xC0, 0x05, 0x0D, 0x09, 0x54, 0x15, 0x00, 0x26, 0x02, 0x00, 0x75, 0x08, 0x95,
    0x01, 0x81, 0x02, 0x85, 0x03, 0x09, 0x55, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01,
    0xB1, 0x02, 0xC0, 0x05, 0x0D, 0x09, 0x0E, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x52, 0x09, 0x53, 0x15,
    0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x02,
};

static_assert(kDescriptorHead[kPhysicalMaxXOffset - 1] == 0x46 &&
                  kDescriptorHead[kPhysicalMaxYOffset - 1] == 0x46,
              "the patched bytes are the values of the two Physical Maximum items");

inline constexpr std::array<std::uint8_t, 1> kEndCollection = {0xC0};

// Mouse (report 0x10): two buttons, X and Y 0..32767.
inline constexpr std::array<std::uint8_t, 51> kMouseCollection = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x10, 0x09, 0x01, 0xA1, 0x00, 0x05,
    0x09, 0x19, 0x01, 0x29, 0x02, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02,
    0x81, 0x02, 0x95, 0x06, 0x81, 0x03, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x75,
    0x10, 0x95, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x7F, 0x81, 0x02, 0xC0, 0xC0,
};

using platform::hid::JoinDescriptorParts;

// The head followed by a driver's own items.
template <std::size_t N>
constexpr std::array<std::uint8_t, kDescriptorHeadSize + N> WithDescriptorHead(
    const std::array<std::uint8_t, N>& tail) {
    return JoinDescriptorParts(kDescriptorHead, tail);
}

// Sets the physical maxima: the low 16 bits of width and height from Windows 7 (6.1) on, 0
// before.
template <std::size_t N>
void PatchPhysicalMaxima(std::array<std::uint8_t, N>& d, std::uint32_t osMajor,
                         std::uint32_t osMinor, std::uint32_t widthMm, std::uint32_t heightMm) {
    const bool win7OrLater = osMajor > 6 || (osMajor == 6 && osMinor >= 1);
    const std::uint32_t x = win7OrLater ? widthMm & 0xFFFF : 0;
    const std::uint32_t y = win7OrLater ? heightMm & 0xFFFF : 0;
    d[kPhysicalMaxXOffset] = static_cast<std::uint8_t>(x);
    d[kPhysicalMaxXOffset + 1] = static_cast<std::uint8_t>(x >> 8);
    d[kPhysicalMaxYOffset] = static_cast<std::uint8_t>(y);
    d[kPhysicalMaxYOffset + 1] = static_cast<std::uint8_t>(y >> 8);
}

// A copy of a driver's descriptor as served on a Windows version for a screen of the given size:
// each request gets its own, so devices of different sizes never see each other's values.
template <std::size_t N>
std::array<std::uint8_t, N> ServedReportDescriptor(const std::array<std::uint8_t, N>& layout,
                                                   std::uint32_t osMajor, std::uint32_t osMinor,
                                                   std::uint32_t widthMm, std::uint32_t heightMm) {
    std::array<std::uint8_t, N> d = layout;
    PatchPhysicalMaxima(d, osMajor, osMinor, widthMm, heightMm);
    return d;
}

}  // namespace yoldrv
