// Point sets, distortions and the ways the fitted parameters are applied, for the fitting tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drivershared/mapping/screen_mapping.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"

namespace devicelib_test {

struct Point {
    double x;
    double y;
};

// Maps a target (0..32768 of the monitor) to where the touchscreen reports it.
using Distortion = std::function<Point(Point)>;

inline Point Affine(Point p) {
    return {0.93 * p.x + 0.021 * p.y + 800.0, -0.015 * p.x + 0.88 * p.y + 1500.0};
}

// Affine plus a cubic bulge of some 60 units at the edges.
inline Point MildCubic(Point p) {
    const Point a = Affine(p);
    const double u = (p.x - 16384.0) / 16384.0, v = (p.y - 16384.0) / 16384.0;
    return {a.x + 45.0 * u * u * u + 20.0 * u * v * v, a.y - 35.0 * v * v * v + 15.0 * u * u * v};
}

// Affine seen through a mild perspective: one side of the frame some 6% nearer than the other.
inline Point Projective(Point p) {
    const Point a = Affine(p);
    const double w = 1.0 + 1.2e-6 * p.x - 0.8e-6 * p.y;
    return {a.x / w, a.y / w};
}

// Display orientation 0..3: the touch frame sees the targets turned by quarter turns.
inline Point Rotate(Point p, int quarterTurns) {
    switch (quarterTurns & 3) {
        case 1:
            return {32768.0 - p.y, p.x};
        case 2:
            return {32768.0 - p.x, 32768.0 - p.y};
        case 3:
            return {p.y, 32768.0 - p.x};
        default:
            return p;
    }
}

struct PointSet {
    std::vector<std::int32_t> screenX, screenY, touchX, touchY;
    int Count() const { return static_cast<int>(screenX.size()); }
};

// Targets on an n x n grid inset by a tenth of the screen, in row order, with their touches.
inline PointSet MakeGrid(int n, const Distortion& distort, int orientation) {
    PointSet set;
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const Point target{3277.0 + col * 26214.0 / (n - 1), 3277.0 + row * 26214.0 / (n - 1)};
            const Point touch = distort(Rotate(target, orientation));
            set.screenX.push_back(static_cast<std::int32_t>(std::lround(target.x)));
            set.screenY.push_back(static_cast<std::int32_t>(std::lround(target.y)));
            set.touchX.push_back(static_cast<std::int32_t>(std::lround(touch.x)));
            set.touchY.push_back(static_cast<std::int32_t>(std::lround(touch.y)));
        }
    }
    return set;
}

// A 4 x 4 grid handed over the way the calibration window collects it for the Windows 8 family:
// four clusters (top-left, top-right, bottom-left, bottom-right), each upper-left, upper-right,
// lower-left, lower-right. The touch arrays are 16 long as the fit requires.
inline PointSet ToClusterOrder(const PointSet& grid) {
    constexpr int kGridIndex[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    PointSet set;
    for (int i : kGridIndex) {
        set.screenX.push_back(grid.screenX[i]);
        set.screenY.push_back(grid.screenY[i]);
        set.touchX.push_back(grid.touchX[i]);
        set.touchY.push_back(grid.touchY[i]);
    }
    return set;
}

// Pads the touch arrays to the 16 elements the Windows 8 family fit may write.
inline void PadTouchArrays(PointSet& set) {
    if (set.touchX.size() < 16) {
        set.touchX.resize(16, 0);
        set.touchY.resize(16, 0);
    }
}

// The classic parameters as the driver applies them: the calibration status of a whole-screen
// cubic (1) or of one linear area (0x80) over the whole screen, the driver's own mapping build,
// and its single-precision evaluation.
inline Point MapThroughDriver(const yol::_YOL_CALIB_PARAS& params, bool cubic, std::int32_t x,
                              std::int32_t y) {
    yol::DeviceConfig config{};
    config.CalibrateStatus = cubic ? 0x01 : 0x80;
    config.DefaultTouchArea = {0, 0, 600, 340};
    yoldrv::MappingInput input{config, params.classic.x, params.classic.y, 600, 340, 0x84};
    yoldrv::ScreenMappings mappings;
    if (!yoldrv::BuildScreenMappings(input, mappings)) {
        return {NAN, NAN};
    }
    std::int32_t outX = 0, outY = 0, outSize = 0;
    yoldrv::MapPointPolynomial(x, y, 0, outX, outY, outSize, mappings.records[0]);
    return {static_cast<double>(outX), static_cast<double>(outY)};
}

inline Point ApplyWin8(const yol::Win8CalibParams& h, std::int32_t ix, std::int32_t iy) {
    const float x = static_cast<float>(ix), y = static_cast<float>(iy);
    const float w = h.h13 * x + h.h23 * y + h.h33;
    return {(h.h11 * x + h.h21 * y + h.h31) / w, (h.h12 * x + h.h22 * y + h.h32) / w};
}

}  // namespace devicelib_test
