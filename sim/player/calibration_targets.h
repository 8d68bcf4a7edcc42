// Where a person finds the calibration window's targets: the window's layout rules, in 0..32768
// units of its client area, in the order it shows them (unturned). A finger that calibrates
// finds its targets here, from the window's rectangle, never from the calibration's own tables.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sim::player {

inline constexpr int kCalibrationUnits = 32768;

// A position of the window's client area (or of a panel), 0..32768 each.
struct UnitPoint {
    double x;
    double y;
};

// The grid rule: side x side targets from 2048 to 30720, row by row.
inline std::vector<UnitPoint> GridTargets(int count) {
    const int side = count > 1 ? static_cast<int>(std::sqrt(count - 1)) + 1 : 2;
    const int step = 0x7000 / (side - 1);
    std::vector<UnitPoint> targets;
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col)
            targets.push_back({col * step + 2048.0, row * step + 2048.0});
    return targets;
}

// The Windows 8 family's 16 targets: a cluster of four at each corner of the 2048..30720 square
// (top-left, top-right, bottom-left, bottom-right), reaching inward by 15 x 32768 units over the
// screen's physical width and height (1030 and 1827 when the size is unknown); each cluster
// upper-left, upper-right, lower-left, lower-right.
inline std::vector<UnitPoint> ClusterTargets(std::uint32_t screenWidthMm,
                                             std::uint32_t screenHeightMm) {
    const bool known = screenWidthMm != 0 && screenHeightMm != 0;
    const int dx = known ? static_cast<int>(491520.0 / screenWidthMm) : 1030;
    const int dy = known ? static_cast<int>(491520.0 / screenHeightMm) : 1827;
    std::vector<UnitPoint> targets;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            const double left = col == 0 ? 2048 : 30720 - dx;
            const double top = row == 0 ? 2048 : 30720 - dy;
            for (const UnitPoint corner : {UnitPoint{0, 0}, UnitPoint{1, 0}, UnitPoint{0, 1},
                                           UnitPoint{1, 1}}) {
                const double x = std::fmin(std::fmax(left + corner.x * dx, 0), kCalibrationUnits);
                const double y = std::fmin(std::fmax(top + corner.y * dy, 0), kCalibrationUnits);
                targets.push_back({x, y});
            }
        }
    }
    return targets;
}

// The targets of a window of `count` points: the clusters of a Windows 8 family controller's 16,
// else the grid.
inline std::vector<UnitPoint> WindowTargets(int count, bool win8Family, std::uint32_t screenWidthMm,
                                            std::uint32_t screenHeightMm) {
    if (win8Family && count == 16)
        return ClusterTargets(screenWidthMm, screenHeightMm);
    return GridTargets(count);
}

}  // namespace sim::player
