/*
 * Lays out calibration targets in 0..32768 units and fills the order table with the sequence in
 * which targets are visited, chosen by the low 16 bits of the orientation word. The grid form
 * spreads side by side points evenly from 0x800 to 0x7800; the Windows 8 form places four corner
 * targets, or four points clustered at each corner. Orientations 0 to 3 each pick a fixed
 * sequence; any other value leaves the order table as it was.
 */
#include "calibration/target_points.h"

#include <algorithm>
#include <cmath>

#include "calibration/calib_debug.h"
#include "yol/product_ids.h"

namespace yol::calib {

namespace {

// The outermost targets sit kNear from 0, and kSpan separates the first and last target on each
// axis, so the last lands at 0x7800.
constexpr std::int32_t kNear = 0x800;
constexpr std::int32_t kSpan = 0x7000;

std::int32_t Clamp(std::int64_t value) {
    // Values below 0 or above 32768 become those bounds before narrowing to 32 bits.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kTouchUnits));
}

}  // namespace

bool IsWin8CalibProduct(std::uint16_t productId) {
    // Besides the family list, any id whose top four bits are 7 or 8 (0x7000 to 0x8FFF) counts.
    return IsInFamily(ProductFamily::Win8, productId) || (productId >> 12) == 7 ||
           (productId >> 12) == 8;
}

int RequiredSamples(std::uint16_t productId) {
    return IsWin8CalibProduct(productId) ? 3 : 30;
}

bool CreateGridTargetPoints(TargetTable& table, int count, std::uint32_t orientationWord) {
    if (count < 2) {
        return false;
    }
    // side is the smallest whole number whose square is at least count: 16 gives sqrt(15) = 3.87,
    // truncated to 3, plus 1 = 4; 17 gives 5, so 25 targets.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(count - 1))) + 1;
    if (side < 2 || side * side > kMaxTargets) {
        return false;
    }
    // Side 2 gives step 0x7000 and targets at 0x800 and 0x7800; side 5 gives step 0x1C00.
    const std::int32_t step = kSpan / (side - 1);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            table.points[i * side + j] = {j * step + kNear, i * step + kNear};
        }
    }
    const int n = side - 1;
    int k = 0;
    // Each case lists every grid index once from a different corner: case 1 walks columns from the
    // right, top to bottom; case 2 is case 0 reversed; case 3 walks columns from the left, bottom
    // to top.
    switch (orientationWord & 0xFFFF) {
        case 0:
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j)
                    table.order[k++] = i * side + j;
            break;
        case 1:
            for (int j = n; j >= 0; --j)
                for (int i = 0; i <= n; ++i)
                    table.order[k++] = i * side + j;
            break;
        case 2:
            for (int i = n; i >= 0; --i)
                for (int j = n; j >= 0; --j)
                    table.order[k++] = i * side + j;
            break;
        case 3:
            for (int j = 0; j <= n; ++j)
                for (int i = n; i >= 0; --i)
                    table.order[k++] = i * side + j;
            break;
        default:
            break;  // other orientations keep what the table held
    }
    return true;
}

void Win8_CreateTargetPoints(TargetTable& table, int count, std::uint32_t orientationWord,
                             const std::optional<ScreenProperty>& screen) {
    if (count != 4 && count != 16) {
        return;
    }
    if (count == 4) {
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                table.points[i * 2 + j] = {j * kSpan + kNear, i * kSpan + kNear};
            }
        }
    } else {
        std::int64_t dx = 1030;
        std::int64_t dy = 1827;
        // Without a usable physical size the cluster offsets keep their fixed defaults.
        if (!screen || screen->Width == 0 || screen->Height == 0) {
            DebugLine("Win8_CreateTargetPointsGet Physical parameters failed.\n");
        } else {
            // The offset shrinks as the physical size grows: a width of 480 gives 491520 / 480 =
            // 1024 units.
            dx = static_cast<std::int64_t>(491520.0 / screen->Width);
            dy = static_cast<std::int64_t>(491520.0 / screen->Height);
        }
        int index = 0;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                // Corner (j, i) is the base and its cluster extends from it toward the centre by
                // dx and dy; the four points of one corner take indexes 4 * (i * 2 + j) to that
                // plus 3.
                const std::int64_t bx = j * kSpan + kNear;
                const std::int64_t by = i * kSpan + kNear;
                // A tiny screen gives clusters wider than the screen: they stay on it.
                const std::int32_t xLow = Clamp(j == 0 ? bx : bx - dx);
                const std::int32_t xHigh = Clamp(j == 0 ? bx + dx : bx);
                const std::int32_t yLow = Clamp(i == 0 ? by : by - dy);
                const std::int32_t yHigh = Clamp(i == 0 ? by + dy : by);
                table.points[index++] = {xLow, yLow};
                table.points[index++] = {xHigh, yLow};
                table.points[index++] = {xLow, yHigh};
                table.points[index++] = {xHigh, yHigh};
            }
        }
    }
    // In the 4-target layout index 0 is top left, 1 top right, 2 bottom left, 3 bottom right;
    // orientation 1 thus starts top right, then bottom right, top left, bottom left.
    static constexpr std::array<std::array<std::int32_t, 4>, 4> kOrders{
        {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}}};
    const std::uint32_t orientation = orientationWord & 0xFFFF;
    if (orientation < 4) {
        std::copy(kOrders[orientation].begin(), kOrders[orientation].end(), table.order.begin());
    }
}

}  // namespace yol::calib
