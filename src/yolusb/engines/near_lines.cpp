#include "yolusb/engines/near_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace yolusb::engines {

namespace {

// One body for every vector width.
[[gnu::always_inline]] inline void Load(NearLineBlock& block, const BeamLine* lines, int count,
                                        bool alongX) {
    block.count = std::clamp(count, 0, NearLineBlock::kLines);
    // The lines' coordinates copied out of their packed records, x0, y0, x1, y1 a line: read
    // in place they would be read a coordinate at a time.
    double ends[4 * NearLineBlock::kLines];
    static_assert(sizeof(BeamLine) == 4 * sizeof(double));
    std::memcpy(ends, lines, static_cast<std::size_t>(block.count) * sizeof(BeamLine));
    const int along = alongX ? 0 : 1;
    for (int l = 0; l < block.count; ++l) {
        const double x0 = ends[4 * l];
        const double y0 = ends[4 * l + 1];
        const double x1 = ends[4 * l + 2];
        const double y1 = ends[4 * l + 3];
        const double a = ends[4 * l + along];
        const double b = ends[4 * l + 2 + along];
        block.low[l] = std::min(a, b);
        block.high[l] = std::max(a, b);
        block.x0[l] = x0;
        block.y0[l] = y0;
        block.dx[l] = x1 - x0;
        block.dy[l] = y1 - y0;
        block.length[l] = LineDistance::LengthOf(block.dx[l], block.dy[l]);
        block.slack[l] = LineDistance::SlackOf(block.dx[l], block.dy[l]);
        block.sized[l] = LineDistance::LineSized(BeamLine{x0, y0, x1, y1}, block.length[l])
                             ? ~std::uint64_t{0}
                             : 0;
        block.near[l] = 0;
        block.doubt[l] = 0;
    }
}

// One body for every vector width: every line alike, with no branch.
[[gnu::always_inline]] inline int MarkNear(NearLineBlock& block, int first, int last, double a,
                                           double b, double along, double r, bool pointSized,
                                           std::uint64_t bit) {
    const std::uint64_t sizedPoint = pointSized ? ~std::uint64_t{0} : 0;
    const int from = std::max(first, 0);
    const int to = std::min(last, block.count - 1);
    for (int l = from; l <= to; ++l) {
        // Within reach of the nearer end on either side: as rounded differences only grow as
        // the end moves away, the nearer of the two decides.
        const bool spans = (along - block.high[l] <= r) & (block.low[l] - along <= r);
        const LineDistance::CrossVerdict v =
            LineDistance::JudgeCross(block.x0[l], block.y0[l], block.dx[l], block.dy[l],
                                     block.length[l], block.slack[l], a, b, r);
        const std::uint64_t sure = (v.sure ? block.sized[l] : 0) & sizedPoint;
        const std::uint64_t spanned = spans ? bit : 0;
        block.near[l] |= spanned & sure & (v.within ? ~std::uint64_t{0} : 0);
        block.doubt[l] |= spanned & ~sure;
    }
    // The point's bit, counted over the lines apart: counted in the loop above, it keeps that
    // loop from being vectorised. Added up, the bit comes as many times as lines have it (at
    // most 64).
    std::uint64_t marked = 0;
    for (int l = from; l <= to; ++l)
        marked += block.near[l] & bit;
    return bit == 0 ? 0 : static_cast<int>(marked >> std::countr_zero(bit));
}

void LoadPortable(NearLineBlock& block, const BeamLine* lines, int count, bool alongX) {
    Load(block, lines, count, alongX);
}

int MarkNearPortable(NearLineBlock& block, int first, int last, double a, double b, double along,
                     double r, bool pointSized, std::uint64_t bit) {
    return MarkNear(block, first, last, a, b, along, r, pointSized, bit);
}

#if YOL_WIDE_VECTORS
[[gnu::target("avx2")]] void LoadAvx2(NearLineBlock& block, const BeamLine* lines, int count,
                                      bool alongX) {
    Load(block, lines, count, alongX);
}

[[gnu::target("avx512f")]] void LoadAvx512(NearLineBlock& block, const BeamLine* lines, int count,
                                           bool alongX) {
    Load(block, lines, count, alongX);
}

[[gnu::target("avx2")]] int MarkNearAvx2(NearLineBlock& block, int first, int last, double a,
                                         double b, double along, double r, bool pointSized,
                                         std::uint64_t bit) {
    return MarkNear(block, first, last, a, b, along, r, pointSized, bit);
}

[[gnu::target("avx512f")]] int MarkNearAvx512(NearLineBlock& block, int first, int last, double a,
                                              double b, double along, double r, bool pointSized,
                                              std::uint64_t bit) {
    return MarkNear(block, first, last, a, b, along, r, pointSized, bit);
}
#endif

}  // namespace

void LoadNearLineBlock(NearLineBlock& block, const BeamLine* lines, int count, bool alongX,
                       VectorWidth width) {
    switch (VectorWidthRuns(width) ? width : VectorWidth::kPortable) {
#if YOL_WIDE_VECTORS
        case VectorWidth::kAvx2:
            LoadAvx2(block, lines, count, alongX);
            return;
        case VectorWidth::kAvx512:
        case VectorWidth::kAvx512Vbmi:
            LoadAvx512(block, lines, count, alongX);
            return;
#endif
        default:
            LoadPortable(block, lines, count, alongX);
            return;
    }
}

int MarkNearLines(NearLineBlock& block, int first, int last, double a, double b, double along,
                  double r, bool pointSized, std::uint64_t bit, VectorWidth width) {
    switch (VectorWidthRuns(width) ? width : VectorWidth::kPortable) {
#if YOL_WIDE_VECTORS
        case VectorWidth::kAvx2:
            return MarkNearAvx2(block, first, last, a, b, along, r, pointSized, bit);
        case VectorWidth::kAvx512:
        case VectorWidth::kAvx512Vbmi:
            return MarkNearAvx512(block, first, last, a, b, along, r, pointSized, bit);
#endif
        default:
            return MarkNearPortable(block, first, last, a, b, along, r, pointSized, bit);
    }
}

}  // namespace yolusb::engines
