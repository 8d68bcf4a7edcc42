// The record of one finished calibration of one screen area, kept value by value in a volatile
// registry key so that a control panel can rewrite the calibration later in the same session.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yol {

inline constexpr std::uint32_t kCalibrationInforMaxPoints = 64;

#pragma pack(push, 1)
struct _CalibrationInfor {
    std::uint32_t ProductId;
    std::uint32_t nRetionCalib;  // region type 0..4, 0 for a whole-monitor calibration
    std::uint32_t Orientation;   // low 16 bits: display orientation 0..3 the targets were turned by
    std::uint32_t width;         // calibration window, pixels
    std::uint32_t height;
    std::uint32_t cxScreen;  // the touchscreen's monitor, pixels
    std::uint32_t cyScreen;
    std::uint32_t left;  // window rectangle relative to the monitor's top-left corner
    std::uint32_t top;
    std::uint32_t right;
    std::uint32_t bottom;
    std::uint32_t count;  // point pairs that follow, at most 64
    std::int32_t TouchPointX[kCalibrationInforMaxPoints];
    std::int32_t TouchPointY[kCalibrationInforMaxPoints];
    std::int32_t ScreenPointX[kCalibrationInforMaxPoints];  // 0..32768 of the monitor
    std::int32_t ScreenPointY[kCalibrationInforMaxPoints];
};
#pragma pack(pop)

static_assert(sizeof(_CalibrationInfor) == 1072);
static_assert(offsetof(_CalibrationInfor, ProductId) == 0);
static_assert(offsetof(_CalibrationInfor, nRetionCalib) == 4);
static_assert(offsetof(_CalibrationInfor, Orientation) == 8);
static_assert(offsetof(_CalibrationInfor, width) == 12);
static_assert(offsetof(_CalibrationInfor, height) == 16);
static_assert(offsetof(_CalibrationInfor, cxScreen) == 20);
static_assert(offsetof(_CalibrationInfor, cyScreen) == 24);
static_assert(offsetof(_CalibrationInfor, left) == 28);
static_assert(offsetof(_CalibrationInfor, top) == 32);
static_assert(offsetof(_CalibrationInfor, right) == 36);
static_assert(offsetof(_CalibrationInfor, bottom) == 40);
static_assert(offsetof(_CalibrationInfor, count) == 44);
static_assert(offsetof(_CalibrationInfor, TouchPointX) == 48);
static_assert(offsetof(_CalibrationInfor, TouchPointY) == 304);
static_assert(offsetof(_CalibrationInfor, ScreenPointX) == 560);
static_assert(offsetof(_CalibrationInfor, ScreenPointY) == 816);

}  // namespace yol
