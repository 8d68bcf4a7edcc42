// Calibration mapping: up to four areas, each mapping the controller's coordinates (0..32767
// over the frame) to the screen's coordinates through a cubic (or linear) polynomial per axis.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/touch_point.h"

namespace yoldrv {

inline constexpr std::size_t kScreenMappingCount = 4;
inline constexpr std::uint16_t kMappingRangeEnd = 0x8000;  // exclusive end of both axes

#pragma pack(push, 1)
struct ScreenMapping {
    yol::CalibAxisBlock x;  // coefficients of X' in the CalibAxisBlock layout
    yol::CalibAxisBlock y;  // coefficients of Y'
    float sizeFactor;       // multiplies the contact size
    std::uint16_t Ymin;
    std::uint16_t Ymax;  // exclusive
    std::uint16_t Xmin;
    std::uint16_t Xmax;  // exclusive
};
#pragma pack(pop)
static_assert(sizeof(ScreenMapping) == 128);
static_assert(offsetof(ScreenMapping, y) == 58);
static_assert(offsetof(ScreenMapping, sizeFactor) == 116);
static_assert(offsetof(ScreenMapping, Ymin) == 120);
static_assert(offsetof(ScreenMapping, Xmin) == 124);

struct ScreenMappings {
    std::array<ScreenMapping, kScreenMappingCount> records;
    // 0: one area, the first record; 1..4: that many areas.
    std::uint8_t screenCount = 0;

    // How many records a report may try, in order; never beyond the four records.
    std::size_t AreasToTry() const;
};

// What a build reads: the device's configuration (cleared when uncalibrated), both calibration
// blocks and the screen size in millimetres.
struct MappingInput {
    yol::DeviceConfig& deviceConfig;
    const yol::CalibAxisBlock& calibX;
    const yol::CalibAxisBlock& calibY;
    std::uint32_t widthMm;
    std::uint32_t heightMm;
    std::uint16_t productId;
};

// One linear record {A01, A10, A00} of a CalibAxisBlock.
struct LinearRecord {
    float a01;
    float a10;
    float a00;
};
LinearRecord LinearRecordOf(const yol::CalibAxisBlock& block, std::size_t area);

// Rebuilds all four records from the calibration status. Returns false when the status codes more
// than four areas: then only the first record is built and a single area is in force.
bool BuildScreenMappings(MappingInput& input, ScreenMappings& mappings);

// A mapping from two linear records; every other coefficient 0. The rectangle is left alone.
void InitLinearMapping(const LinearRecord& x, const LinearRecord& y, ScreenMapping& mapping);

// Maps a point in single precision, truncating toward zero. All three outputs are written; the
// result says whether the point falls inside the mapping's half-open rectangle.
bool MapPointPolynomial(std::int32_t x, std::int32_t y, std::int32_t size, std::int32_t& outX,
                        std::int32_t& outY, std::int32_t& outSize, const ScreenMapping& mapping);

// The same for a touch point: `mapped` is the entry with its x, y and size replaced.
bool MapTouchPoint(const yol::TouchPoint& entry, const ScreenMapping& mapping,
                   yol::TouchPoint& mapped);

}  // namespace yoldrv
