// The report-descriptor items the simulated touch firmwares share.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hid/hid_descriptor.h"

namespace sim {

// Opens the touch-screen collection with its touch record: input report 0x30 of `recordBytes`
// 8-bit values. The collection stays open for the items that follow.
constexpr std::array<std::uint8_t, 21> TouchScreenRecord(std::uint8_t recordBytes) {
    return {
        0x05, 0x0D,               // Usage Page (Digitizers)
        0x09, 0x04,               // Usage (Touch Screen)
        0xA1, 0x01,               // Collection (Application)
        0x85, 0x30,               //   Report ID (0x30)
        0x09, 0x22,               //   Usage (Finger)
        0x15, 0x00,               //   Logical Minimum (0)
        0x26, 0xFF,        0x00,  //   Logical Maximum (255)
        0x75, 0x08,               //   Report Size (8)
        0x95, recordBytes,        //   Report Count
        0x81, 0x02,               //   Input (Data, Variable, Absolute)
    };
}

inline constexpr std::array<std::uint8_t, 1> kEndCollection = {0xC0};

}  // namespace sim
