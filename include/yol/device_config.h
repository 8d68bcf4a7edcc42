// DeviceConfig: the device configuration block kept by the controller (code 0x30/0x31,
// selector 1) and mirrored by the USB driver, with the parity coding of CalibrateStatus.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace yol {

#pragma pack(push, 1)
// A calibrated area in millimetres from the frame's origin.
struct TouchArea {
    std::uint16_t MinX;
    std::uint16_t MinY;
    std::uint16_t MaxX;
    std::uint16_t MaxY;
};
static_assert(sizeof(TouchArea) == 8);

struct DeviceConfig {
    std::uint8_t DeviceID;   // touchscreen number given by the mapping
    std::uint8_t MonitorID;  // monitor number given by the mapping
    TouchArea DefaultTouchArea;
    std::uint8_t CalibrateStatus;
    TouchArea ExtendTouchArea[3];  // second to fourth calibrated area
    std::uint8_t Reserved[23];
};
#pragma pack(pop)
static_assert(sizeof(DeviceConfig) == 58);
static_assert(offsetof(DeviceConfig, DefaultTouchArea) == 2);
static_assert(offsetof(DeviceConfig, CalibrateStatus) == 10);
static_assert(offsetof(DeviceConfig, ExtendTouchArea) == 11);
static_assert(offsetof(DeviceConfig, Reserved) == 35);

// What a CalibrateStatus byte says.
struct CalibrationState {
    enum class Kind : std::uint8_t { NotCalibrated, WholeScreen, Areas };
    Kind kind = Kind::NotCalibrated;
    int areas = 0;  // 1..64 for Kind::Areas, else 0

    friend bool operator==(const CalibrationState&, const CalibrationState&) = default;
};

// An odd count of set bits is required; 1 alone is the whole screen; with bit 0 clear, bits 1-6
// carry the area count minus one. Everything else is not calibrated.
constexpr CalibrationState DecodeCalibrateStatus(std::uint8_t status) {
    if (std::popcount(status) % 2 == 0) {
        return {};
    }
    if (status == 1) {
        return {CalibrationState::Kind::WholeScreen, 0};
    }
    if (status & 1) {
        return {};
    }
    return {CalibrationState::Kind::Areas, ((status >> 1) & 0x3F) + 1};
}

// Areas are written as (n - 1) << 1, with bit 7 set when needed to make the count of set bits
// odd. Not calibrated (or an area count outside 1..64) is written as 0.
constexpr std::uint8_t EncodeCalibrateStatus(const CalibrationState& state) {
    switch (state.kind) {
        case CalibrationState::Kind::WholeScreen:
            return 1;
        case CalibrationState::Kind::Areas: {
            if (state.areas < 1 || state.areas > 64) {
                return 0;
            }
            auto status = static_cast<std::uint8_t>((state.areas - 1) << 1);
            return std::popcount(status) % 2 == 0 ? static_cast<std::uint8_t>(status | 0x80)
                                                  : status;
        }
        case CalibrationState::Kind::NotCalibrated:
            break;
    }
    return 0;
}

}  // namespace yol
