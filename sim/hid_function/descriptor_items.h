// The report-descriptor items the simulated HID devices share.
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

// Opens collection `usage` of vendor usage page `page` (0xFF00..0xFFFF) with report `reportId`:
// `count` 8-bit values of usage `valueUsage`. The main items that say whether the report is input
// or feature follow; kEndCollection closes the collection.
constexpr std::array<std::uint8_t, 20> VendorReport(std::uint16_t page, std::uint8_t usage,
                                                    std::uint8_t reportId, std::uint8_t valueUsage,
                                                    std::uint8_t count) {
    const auto pageLow = static_cast<std::uint8_t>(page & 0xFF);
    const auto pageHigh = static_cast<std::uint8_t>(page >> 8);
    return {
        0x06, pageLow,    pageHigh,  // Usage Page
        0x09, usage,                 // Usage
        0xA1, 0x01,                  // Collection (Application)
        0x85, reportId,              //   Report ID
        0x09, valueUsage,            //   Usage
        0x15, 0x00,                  //   Logical Minimum (0)
        0x26, 0xFF,       0x00,      //   Logical Maximum (255)
        0x75, 0x08,                  //   Report Size (8)
        0x95, count,                 //   Report Count
    };
}

inline constexpr std::array<std::uint8_t, 2> kInputItem = {0x81, 0x02};  // Input (Data, Var, Abs)
inline constexpr std::array<std::uint8_t, 1> kEndCollection = {0xC0};

// A whole vendor collection whose report is an input report.
constexpr std::array<std::uint8_t, 23> VendorInputCollection(std::uint16_t page, std::uint8_t usage,
                                                             std::uint8_t reportId,
                                                             std::uint8_t valueUsage,
                                                             std::uint8_t count) {
    return platform::hid::JoinDescriptorParts(
        VendorReport(page, usage, reportId, valueUsage, count), kInputItem, kEndCollection);
}

}  // namespace sim
