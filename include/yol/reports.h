// The HID reports both drivers produce, and the report ids of their collections.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

// Input reports.
inline constexpr std::uint8_t kTouchReportId = 0x30;   // touch-screen collection
inline constexpr std::uint8_t kMouseReportId = 0x10;   // mouse collection
inline constexpr std::uint8_t kVendorReportId = 0x36;  // calibration wrap and raw frames
inline constexpr std::uint8_t kKeyReportId = 0x40;     // whiteboard keys (USB driver only)

// Feature reports.
inline constexpr std::uint8_t kContactCountMaxFeatureId = 0x03;  // touch-screen collection
inline constexpr std::uint8_t kDeviceModeFeatureId = 0x02;       // device-configuration collection
inline constexpr std::uint8_t kCommandFeatureId = 0xAA;          // controller command tunnel
inline constexpr std::uint8_t kDriverFeatureId = 0x55;           // commands for the driver itself
inline constexpr std::size_t kFeatureReportLength = 64;          // 0xAA and 0x55

#pragma pack(push, 1)
// One contact per report; a burst of reports carries a frame.
struct TouchRecord {
    std::uint8_t reportId;  // 0x30
    std::uint8_t flags;     // bit 0 tip switch, bit 1 in range, bit 2 confidence
    std::uint8_t contactId;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t contactCount;  // reports in this burst on the first report, 0 on the others

    static constexpr std::uint8_t kTouching = 7;
    static constexpr std::uint8_t kLifted = 6;  // in range, no tip
};
static_assert(sizeof(TouchRecord) == 12);
static_assert(offsetof(TouchRecord, x) == 3);
static_assert(offsetof(TouchRecord, width) == 7);
static_assert(offsetof(TouchRecord, contactCount) == 11);

struct MouseReport {
    std::uint8_t reportId;  // 0x10
    std::uint8_t buttons;   // bit 0 left, bit 1 right
    std::uint16_t x;        // absolute 0..32767
    std::uint16_t y;

    static constexpr std::uint8_t kLeft = 1;
    static constexpr std::uint8_t kRight = 2;
};
static_assert(sizeof(MouseReport) == 6);
// The USB driver completes a mouse read with 8 bytes, the last two zero.
inline constexpr std::size_t kMouseReadLength = 8;

inline constexpr std::size_t kVendorReportLength = 2048;

// Work mode 0xF4: a touch with uncalibrated coordinates, contact id 0 and count 0.
struct CalibWrapReport {
    std::uint8_t reportId;  // 0x36
    std::uint8_t length;    // 12, the length of what follows
    TouchRecord touch;
    std::uint8_t zero[kVendorReportLength - 2 - sizeof(TouchRecord)];
};
static_assert(sizeof(CalibWrapReport) == kVendorReportLength);
static_assert(offsetof(CalibWrapReport, touch) == 2);

// Work mode 0xF5: the received transfer as it came, and its length high byte first.
struct RawFrameReport {
    static constexpr std::size_t kMaxTransfer = kVendorReportLength - 3;

    std::uint8_t reportId;  // 0x36
    std::uint8_t transfer[kMaxTransfer];
    std::uint8_t lengthHigh;
    std::uint8_t lengthLow;
};
static_assert(sizeof(RawFrameReport) == kVendorReportLength);
static_assert(offsetof(RawFrameReport, lengthHigh) == 2046);

struct KeyReport {
    std::uint8_t reportId;  // 0x40
    std::uint8_t layoutIndex;
    std::uint8_t keyIndex;  // 0-based over all keys of the strip
    std::uint8_t zero[5];
};
static_assert(sizeof(KeyReport) == 8);
#pragma pack(pop)

}  // namespace yol
