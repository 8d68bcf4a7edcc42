// Which lines of a block pass near a point. The support filters judge every candidate against
// every blocked line; with a block of lines' terms side by side, a vector of lines is judged
// against one candidate at once.
#pragma once

#include <cstdint>

#include "yolusb/engines/beam_geometry.h"
#include "yolusb/engines/bit_grid_ops.h"

namespace yolusb::engines {

struct NearLineBlock {
    static constexpr int kLines = 64;
    int count;
    // Each line's ends along the axis the points are placed on, the lower and the higher.
    double low[kLines];
    double high[kLines];
    // LineDistance's terms of each line.
    double x0[kLines];
    double y0[kLines];
    double dx[kLines];
    double dy[kLines];
    double length[kLines];
    double slack[kLines];
    std::uint64_t sized[kLines];  // all bits set for a pixel-sized line
    // Per line, a bit for each point surely near it, and for each point only
    // LineDistance::To can tell.
    std::uint64_t near[kLines];
    std::uint64_t doubt[kLines];
};

// The first `count` (at most kLines) of `lines` into the block, their ends along x (`alongX`)
// or y, with no point near them yet. Every vector width gives the same terms.
void LoadNearLineBlock(NearLineBlock& block, const BeamLine* lines, int count, bool alongX,
                       VectorWidth width);

// A point (a, b) of reach r, at `along` on the block's axis, given `bit`: each line of lines
// first..last (within the block; the others are left alone) that it spans
// (`along` within r of the span of the line's ends) gets the bit in near where the cross
// product puts the point surely within r of the line, and in doubt where the cross product
// cannot tell or the point is not pixel-sized (LineDistance::PointSized). Returns how many
// lines it is surely near. Every vector width gives the same bits.
int MarkNearLines(NearLineBlock& block, int first, int last, double a, double b, double along,
                  double r, bool pointSized, std::uint64_t bit, VectorWidth width);

}  // namespace yolusb::engines
