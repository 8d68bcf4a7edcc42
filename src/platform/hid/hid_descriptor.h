// The HID descriptor a HID minidriver serves for IOCTL_HID_GET_DEVICE_DESCRIPTOR and the HID class
// reads before the report descriptor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::hid {

inline constexpr std::size_t kHidDescriptorSize = 9;
inline constexpr std::uint8_t kHidDescriptorType = 0x21;
inline constexpr std::uint8_t kReportDescriptorType = 0x22;

using HidDescriptorBytes = std::array<std::uint8_t, kHidDescriptorSize>;

// HID 1.00, no country code, and one report descriptor of the given length.
constexpr HidDescriptorBytes MakeHidDescriptor(std::uint16_t reportDescriptorLength) {
    return {static_cast<std::uint8_t>(kHidDescriptorSize),
            kHidDescriptorType,
            0x00,
            0x01,
            0x00,
            0x01,
            kReportDescriptorType,
            static_cast<std::uint8_t>(reportDescriptorLength & 0xFF),
            static_cast<std::uint8_t>(reportDescriptorLength >> 8)};
}

// Report-descriptor parts one after another.
template <std::size_t... N>
constexpr std::array<std::uint8_t, (N + ...)> JoinDescriptorParts(
    const std::array<std::uint8_t, N>&... parts) {
    std::array<std::uint8_t, (N + ...)> out{};
    std::size_t at = 0;
    auto append = [&](const auto& part) {
        for (std::uint8_t b : part)
            out[at++] = b;
    };
    (append(parts), ...);
    return out;
}

}  // namespace platform::hid
