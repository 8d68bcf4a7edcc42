#include <array>
#include <cstdint>

#include "devicelib/calibration/calib_dump.h"
#include "devicelib/calibration/calib_exports.h"
#include "devicelib/calibration/calib_fit_cubic.h"
#include "devicelib/calibration/calib_fit_linear.h"
#include "devicelib/calibration/calib_fit_perspective.h"
#include "devicelib/calibration/calib_fit_projective.h"
#include "devicelib/debug_output.h"
#include "yol/product_ids.h"

namespace devicelib {
namespace {

using yol::kStandardProductId;
constexpr int kWin8GridPoints = 16;
constexpr int kWin8CornerPoints = 4;

struct CalibArrays {
    std::int32_t* screenX;
    std::int32_t* screenY;
    std::int32_t* touchX;
    std::int32_t* touchY;
    int count;
};

bool FitClassic(const CalibArrays& in, bool cubic, yol::_YOL_CALIB_PARAS& params) {
    std::array<CalibPoint, kMaxCalibPoints> points;
    for (int i = 0; i < in.count; ++i) {
        points[i] = {in.touchX[i], in.touchY[i], in.screenX[i], in.screenY[i]};
    }
    const std::span<const CalibPoint> used(points.data(), static_cast<std::size_t>(in.count));
    if (cubic) {
        return Calib_FitCubic(used, params.classic.x, params.classic.y);
    }
    LinearCoefficients x, y;
    if (!Calib_FitLinear(used, x, y)) {
        return false;
    }
    params.classic.x.SetLinear(0, yol::kLinearA01, x.a01);
    params.classic.x.SetLinear(0, yol::kLinearA10, x.a10);
    params.classic.x.SetLinear(0, yol::kLinearA00, x.a00);
    params.classic.y.SetLinear(0, yol::kLinearA01, y.a01);
    params.classic.y.SetLinear(0, yol::kLinearA10, y.a10);
    params.classic.y.SetLinear(0, yol::kLinearA00, y.a00);
    return true;
}

// Targets paired with the touches the order table names, both as unsigned 16-bit values.
bool FitStandard(const CalibArrays& in, const std::int32_t* order, yol::_YOL_CALIB_PARAS& params) {
    if (order == nullptr) {
        return false;
    }
    std::array<CalibPoint, kMaxCalibPoints> points;
    for (int i = 0; i < in.count; ++i) {
        const std::int32_t touch = order[i];
        if (touch < 0 || touch >= in.count) {
            return false;
        }
        points[i] = {static_cast<std::uint16_t>(in.touchX[touch]),
                     static_cast<std::uint16_t>(in.touchY[touch]),
                     static_cast<std::uint16_t>(in.screenX[i]),
                     static_cast<std::uint16_t>(in.screenY[i])};
    }
    LeastSquaresSolution p;
    yol::StandardCalibParams stored;
    if (!Calib_FitProjective(std::span(points.data(), static_cast<std::size_t>(in.count)), p) ||
        !StoreStandardParams(p, stored)) {
        return false;
    }
    params.standard = stored;
    return true;
}

// Turns four clusters of four touches (top-left, top-right, bottom-left, bottom-right cluster,
// each upper-left, upper-right, lower-left, lower-right) into a 4 x 4 grid in row order, and the
// targets into the X of the four columns and the Y of the four rows.
void ReorderSixteen(const CalibArrays& in) {
    constexpr int kSwaps[4][2] = {{2, 4}, {3, 5}, {10, 12}, {11, 13}};
    for (const auto& s : kSwaps) {
        std::swap(in.touchX[s[0]], in.touchX[s[1]]);
        std::swap(in.touchY[s[0]], in.touchY[s[1]]);
    }
    in.screenX[2] = in.screenX[4];
    in.screenX[3] = in.screenX[7];
    in.screenY[1] = in.screenY[2];
    in.screenY[2] = in.screenY[8];
    in.screenY[3] = in.screenY[10];
}

// Puts the corners top-left, top-right, bottom-left, bottom-right at grid positions 0, 3, 12, 15.
void SpreadFourCorners(const CalibArrays& in) {
    for (std::int32_t* touch : {in.touchX, in.touchY}) {
        touch[15] = touch[3];
        touch[12] = touch[2];
        touch[3] = touch[1];
    }
}

bool FitWin8(const CalibArrays& in, yol::_YOL_CALIB_PARAS& params) {
    if (in.count < kWin8CornerPoints) {
        return false;  // the corners the fit reads are not all there
    }
    const bool grid = in.count == kWin8GridPoints;
    if (grid) {
        ReorderSixteen(in);
    } else {
        SpreadFourCorners(in);
    }
    PerspectiveInput input;
    for (int i = 0; i < 16; ++i) {
        input.touchX[i] = static_cast<float>(in.touchX[i]);
        input.touchY[i] = static_cast<float>(in.touchY[i]);
    }
    for (int i = 0; i < 4; ++i) {
        input.screenX[i] = static_cast<float>(in.screenX[i]);
        input.screenY[i] = static_cast<float>(in.screenY[i]);
    }
    yol::Win8CalibParams fitted;
    if (!Calib_FitPerspective4(
            input, grid ? PerspectiveMode::SixteenPoints : PerspectiveMode::FourPoints, fitted)) {
        return false;
    }
    params.win8 = fitted;
    return true;
}

}  // namespace
}  // namespace devicelib

YOLLIB_API std::uint8_t GetCalibrateData(std::int16_t productId, std::int32_t* screenX,
                                         std::int32_t* screenY, std::int32_t* touchX,
                                         std::int32_t* touchY, std::int32_t count,
                                         std::int32_t* order, yol::_YOL_CALIB_PARAS* params,
                                         std::uint8_t cubic) {
    using namespace devicelib;
    if (params == nullptr || screenX == nullptr || screenY == nullptr || touchX == nullptr ||
        touchY == nullptr || count < 0 || count > static_cast<std::int32_t>(kMaxCalibPoints)) {
        DebugPrintf("GetCalibrateData...invalid points (count %d)\n", count);
        return 0;
    }
    const auto id = static_cast<std::uint16_t>(productId);
    const CalibArrays arrays{screenX, screenY, touchX, touchY, count};
    yol::_YOL_CALIB_PARAS work = *params;
    bool ran = false;
    bool ok = true;
    if (yol::IsClassicProductId(id)) {
        ran = true;
        ok = FitClassic(arrays, cubic != 0, work) && ok;
    }
    if (id == kStandardProductId) {
        ran = true;
        ok = FitStandard(arrays, order, work) && ok;
    }
    if (yol::IsWin8ProductId(id)) {
        ran = true;
        ok = FitWin8(arrays, work) && ok;
    }
    *params = work;
    Calib_DumpParams({id, screenX, screenY, touchX, touchY, count, cubic != 0}, *params);
    return (ran && ok) ? 1 : 0;
}
