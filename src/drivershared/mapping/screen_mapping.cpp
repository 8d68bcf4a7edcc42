/*
 * Turns the device's calibration status, calibration blocks and touch rectangles into up to four
 * ScreenMapping records, then maps touch points through them. BuildScreenMappings resets every
 * record to identity, then fills the first record and, for area calibration, one further record
 * per extra area. Each record's rectangle comes from millimetre touch areas scaled by the screen
 * size. screenCount tells AreasToTry how many records to consult. MapPointPolynomial evaluates the
 * two per-axis cubics in single precision and tests the result against the record's half-open
 * rectangle.
 */
#include "drivershared/mapping/screen_mapping.h"

#include <algorithm>
#include <limits>

#include "yol/product_ids.h"

namespace yoldrv {
namespace {

// The display size the driver reports for an uncalibrated device, in millimetres.
constexpr std::uint16_t kUncalibratedMaxX = 593;
constexpr std::uint16_t kUncalibratedMaxY = 371;
using yol::kLegacyProductId;

// Identity means X' = x and Y' = y, with A10 of x and A01 of y set to 1, size unchanged and the
// full 0..0x8000 range on both axes.
void ResetToIdentity(ScreenMapping& mapping) {
    mapping = ScreenMapping{};
    mapping.x.SetFloat(yol::A10, 1.0f);
    mapping.y.SetFloat(yol::A01, 1.0f);
    mapping.sizeFactor = 1.0f;
    mapping.Ymin = 0;
    mapping.Ymax = kMappingRangeEnd;
    mapping.Xmin = 0;
    mapping.Xmax = kMappingRangeEnd;
}

struct AxisRange {
    std::uint16_t low;
    std::uint16_t high;
};

// Millimetres to 0..32768 units by 32-bit signed division, kept in 16 bits. A zero extent
// cannot be divided by: that axis then spans the whole range.
AxisRange ToAxisRange(std::uint16_t minMm, std::uint16_t maxMm, std::uint32_t extentMm) {
    // Even 65535 mm times 32768 stays below 2^31, so the multiplication cannot overflow. Worked
    // example: 100 and 500 mm over a 593 mm extent give 3276800 / 593 = 5525 and 16384000 / 593 =
    // 27629.
    const auto extent = static_cast<std::int32_t>(extentMm);
    if (extent == 0) {
        return {0, kMappingRangeEnd};
    }
    return {static_cast<std::uint16_t>(std::int32_t{minMm} * 32768 / extent),
            static_cast<std::uint16_t>(std::int32_t{maxMm} * 32768 / extent)};
}

// The mapping record is packed: its fields are written by value, never through references.
void SetRectangle(const yol::TouchArea& area, const MappingInput& input, ScreenMapping& mapping) {
    // Y is scaled by the height and X by the width.
    const AxisRange y = ToAxisRange(area.MinY, area.MaxY, input.heightMm);
    const AxisRange x = ToAxisRange(area.MinX, area.MaxX, input.widthMm);
    mapping.Ymin = y.low;
    mapping.Ymax = y.high;
    mapping.Xmin = x.low;
    mapping.Xmax = x.high;
}

float SizeFactor(float yA01, float xA10) {
    // The sum of the squares of the two diagonal scale terms; for example, 0.5 and 0.5 give 0.25 +
    // 0.25 = 0.5.
    return yA01 * yA01 + xA10 * xA10;
}

// Truncation toward zero; a value outside the 32-bit range saturates, NaN gives 0.
std::int32_t TruncateToInt(float value) {
    // NaN is the only value that is unequal to itself.
    if (value != value) {
        return 0;
    }
    // 2147483648.0f is exactly 2^31, the first value that does not fit in int32.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// The cubic, term by term in the coefficients' order, every step in single precision.
float EvaluateCubic(const yol::CalibAxisBlock& c, float x, float y) {
    const float x2 = x * x;
    const float y2 = y * y;
    // Summing from the cubic terms down to A00 fixes the rounding order, and reordering the terms
    // can change the low bits of the result.
    float sum = c.Float(yol::A03) * (y2 * y);
    sum = sum + c.Float(yol::A12) * (x * y2);
    sum = sum + c.Float(yol::A21) * (x2 * y);
    sum = sum + c.Float(yol::A30) * (x2 * x);
    sum = sum + c.Float(yol::A02) * y2;
    sum = sum + c.Float(yol::A11) * (x * y);
    sum = sum + c.Float(yol::A20) * x2;
    sum = sum + c.Float(yol::A01) * y;
    sum = sum + c.Float(yol::A10) * x;
    sum = sum + c.Float(yol::A00);
    return sum;
}

}  // namespace

std::size_t ScreenMappings::AreasToTry() const {
    // A count of 0 still tries one record, and any count above four is capped at four.
    return std::clamp<std::size_t>(screenCount, 1, kScreenMappingCount);
}

LinearRecord LinearRecordOf(const yol::CalibAxisBlock& block, std::size_t area) {
    // The fields fill LinearRecord in its declared order: a01, a10, a00.
    return {block.Linear(area, yol::kLinearA01), block.Linear(area, yol::kLinearA10),
            block.Linear(area, yol::kLinearA00)};
}

void InitLinearMapping(const LinearRecord& x, const LinearRecord& y, ScreenMapping& mapping) {
    // Clearing both blocks drops every cubic and square term, so each axis evaluates to a01*y +
    // a10*x + a00.
    mapping.x = yol::CalibAxisBlock{};
    mapping.y = yol::CalibAxisBlock{};
    mapping.x.SetFloat(yol::A01, x.a01);
    mapping.x.SetFloat(yol::A10, x.a10);
    mapping.x.SetFloat(yol::A00, x.a00);
    mapping.y.SetFloat(yol::A01, y.a01);
    mapping.y.SetFloat(yol::A10, y.a10);
    mapping.y.SetFloat(yol::A00, y.a00);
    mapping.sizeFactor = SizeFactor(y.a01, x.a10);
}

bool BuildScreenMappings(MappingInput& input, ScreenMappings& mappings) {
    const yol::CalibrationState state =
        yol::DecodeCalibrateStatus(input.deviceConfig.CalibrateStatus);
    // Every record is reset before any case runs, so records beyond the built areas map as
    // identity, and so do all records when the device is uncalibrated.
    for (auto& record : mappings.records) {
        ResetToIdentity(record);
    }
    ScreenMapping& first = mappings.records[0];
    const yol::DeviceConfig& config = input.deviceConfig;

    switch (state.kind) {
        case yol::CalibrationState::Kind::WholeScreen:
            // Only the first record is used; a screenCount of 0 makes AreasToTry return 1.
            mappings.screenCount = 0;
            first.x = input.calibX;
            first.y = input.calibY;
            first.sizeFactor =
                SizeFactor(input.calibY.Float(yol::A01), input.calibX.Float(yol::A10));
            SetRectangle(config.DefaultTouchArea, input, first);
            return true;

        case yol::CalibrationState::Kind::Areas: {
            InitLinearMapping(LinearRecordOf(input.calibX, 0), LinearRecordOf(input.calibY, 0),
                              first);
            SetRectangle(config.DefaultTouchArea, input, first);
            if (state.areas > static_cast<int>(kScreenMappingCount)) {
                // Only the first record is built, so only it may be consulted.
                mappings.screenCount = 1;
                return false;
            }
            mappings.screenCount = static_cast<std::uint8_t>(state.areas);
            // With three areas, for example, record 0 uses area 0 and DefaultTouchArea, records 1
            // and 2 use areas 1 and 2 with ExtendTouchArea[0] and [1], and record 3 stays
            // identity.
            for (int k = 2; k <= state.areas; ++k) {
                ScreenMapping& record = mappings.records[static_cast<std::size_t>(k - 1)];
                const auto area = static_cast<std::size_t>(k - 1);
                InitLinearMapping(LinearRecordOf(input.calibX, area),
                                  LinearRecordOf(input.calibY, area), record);
                SetRectangle(config.ExtendTouchArea[k - 2], input, record);
            }
            return true;
        }

        case yol::CalibrationState::Kind::NotCalibrated:
            mappings.screenCount = 0;
            // The configuration is replaced through the reference, so the caller's DeviceConfig
            // changes; no rectangle is set, and the records keep their identity mappings.
            if (input.productId != kLegacyProductId) {
                input.deviceConfig = yol::DeviceConfig{};
                input.deviceConfig.DefaultTouchArea.MaxX = kUncalibratedMaxX;
                input.deviceConfig.DefaultTouchArea.MaxY = kUncalibratedMaxY;
            }
            return true;
    }
    return true;
}

bool MapPointPolynomial(std::int32_t x, std::int32_t y, std::int32_t size, std::int32_t& outX,
                        std::int32_t& outY, std::int32_t& outSize, const ScreenMapping& mapping) {
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    outX = TruncateToInt(EvaluateCubic(mapping.x, fx, fy));
    outY = TruncateToInt(EvaluateCubic(mapping.y, fx, fy));
    // Adding 0.5 before truncating rounds non-negative sizes to the nearest integer: size 10 with
    // factor 0.25 gives 2.5 + 0.5 = 3.
    outSize = TruncateToInt(static_cast<float>(size) * mapping.sizeFactor + 0.5f);
    // Minimum bounds are inclusive and maximum bounds exclusive, so with the identity rectangle a
    // point at 32767 is inside and one at 32768 is outside.
    return std::int32_t{mapping.Xmin} <= outX && outX < std::int32_t{mapping.Xmax} &&
           std::int32_t{mapping.Ymin} <= outY && outY < std::int32_t{mapping.Ymax};
}

bool MapTouchPoint(const yol::TouchPoint& entry, const ScreenMapping& mapping,
                   yol::TouchPoint& mapped) {
    // Copying the whole entry first keeps every other field of the touch point. Only x, y and size
    // are replaced, and they are replaced even when the point falls outside the rectangle.
    mapped = entry;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t size = 0;
    const bool inside = MapPointPolynomial(entry.x, entry.y, entry.size, x, y, size, mapping);
    mapped.x = x;
    mapped.y = y;
    mapped.size = size;
    return inside;
}

}  // namespace yoldrv
