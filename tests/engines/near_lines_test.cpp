#include "yolusb/engines/near_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace yolusb::engines {
namespace {

constexpr VectorWidth kJudgeWidths[] = {VectorWidth::kPortable, VectorWidth::kAvx2,
                                        VectorWidth::kAvx512, VectorWidth::kAvx512Vbmi};

struct NearPoint {
    double x;
    double y;
    double r;
    int first = -1;  // the lines judged, past the block's either end by default
    int last = NearLineBlock::kLines;
};

// Blocks of lines (beam-like, anywhere in and past the pixel range, shorter than a pixel),
// each judged against points placed about their distances from one line of the block, on
// radii at, just inside and just outside those distances, and out of range: at every vector
// width a point surely near a line is within its reach, a point marked neither is not, only
// lines a point spans get a bit, the lines it is surely near are counted, and every width gives
// the same bits.
TEST(NearLines, BlocksMarkWhatTheLineDistanceSays) {
    std::mt19937 random(1138);
    std::uniform_real_distribution<double> pixel(-20, 1640);
    std::uniform_real_distribution<double> wide(-40000, 40000);
    std::uniform_real_distribution<double> nudge(-1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int round = 0; round < 300; ++round) {
        const bool alongX = round % 2 == 0;
        const int count = 1 + round % NearLineBlock::kLines;
        std::vector<BeamLine> lines(static_cast<std::size_t>(count));
        for (BeamLine& line : lines) {
            const int kind = static_cast<int>(random() % 4);
            // Beam lines end on whole pixels.
            const double x0 = kind == 2 ? wide(random) : std::floor(pixel(random));
            const double y0 = kind == 2 ? wide(random) : 0;
            line = kind == 3 ? BeamLine{x0, 500, x0 + nudge(random), 500 + nudge(random)}
                             : BeamLine{x0, y0,
                                        kind == 2 ? wide(random) : std::floor(pixel(random)), 1100};
            if (!alongX)
                line = BeamLine{line.y0, line.x0, line.y1, line.x1};
        }
        std::vector<NearPoint> points;
        for (int p = 0; p < 24; ++p) {
            const BeamLine& line = lines[random() % lines.size()];
            const double x = p % 5 == 4 ? wide(random) : pixel(random);
            const double y = p % 5 == 4 ? wide(random) : pixel(random) * 0.7;
            const double to = LineDistance(line).To(x, y);
            const double radii[] = {
                to, std::nextafter(to, 0.0), to * (1 + 2e-5), to * (1 - 2e-5), to + 3, 0.5, 2e6,
                nan};
            points.push_back({x, y, radii[p % 8]});
        }
        points.push_back({nan, 10, 5});
        // Exactly a reach past a slanted line's farther end along the axis, beside that end:
        // spanned, and near the line.
        for (const BeamLine& line : lines) {
            const bool firstFarther = alongX ? line.x0 > line.x1 : line.y0 > line.y1;
            const double endX = firstFarther ? line.x0 : line.x1;
            const double endY = firstFarther ? line.y0 : line.y1;
            const bool slanted = std::fabs(alongX ? line.x1 - line.x0 : line.y1 - line.y0) > 50;
            if (points.size() < 40 && slanted && endX == std::floor(endX) &&
                endY == std::floor(endY))
                points.push_back(alongX ? NearPoint{endX + 3, endY, 3}
                                        : NearPoint{endX, endY + 3, 3});
        }
        // Every other point judged on a run of the lines only.
        for (std::size_t p = 0; p < points.size(); p += 2) {
            points[p].first = static_cast<int>(random() % static_cast<unsigned>(count));
            points[p].last = points[p].first + static_cast<int>(random() % 8);
        }
        std::vector<std::uint64_t> firstNear;
        std::vector<std::uint64_t> firstDoubt;
        for (const VectorWidth width : kJudgeWidths) {
            if (!VectorWidthRuns(width))
                continue;
            NearLineBlock block;
            LoadNearLineBlock(block, lines.data(), count, alongX, width);
            ASSERT_EQ(block.count, count);
            std::vector<int> marked;
            for (std::size_t p = 0; p < points.size(); ++p) {
                const NearPoint& q = points[p];
                marked.push_back(MarkNearLines(block, q.first, q.last, q.x, q.y, alongX ? q.x : q.y,
                                               q.r, LineDistance::PointSized(q.x, q.y, q.r),
                                               std::uint64_t{1} << p, width));
            }
            for (int l = 0; l < count; ++l) {
                const BeamLine& line = lines[static_cast<std::size_t>(l)];
                const double a = alongX ? line.x0 : line.y0;
                const double b = alongX ? line.x1 : line.y1;
                for (std::size_t p = 0; p < points.size(); ++p) {
                    const NearPoint& q = points[p];
                    const double along = alongX ? q.x : q.y;
                    const bool spans =
                        (along - std::max(a, b) <= q.r) && (std::min(a, b) - along <= q.r);
                    const bool isNear = (block.near[l] >> p) & 1u;
                    const bool doubted = (block.doubt[l] >> p) & 1u;
                    const bool within = LineDistance(line).Within(q.x, q.y, q.r);
                    EXPECT_FALSE(isNear && doubted) << "line " << l << ", point " << p;
                    if (!spans || l < q.first || l > q.last) {
                        EXPECT_FALSE(isNear || doubted) << "line " << l << ", point " << p;
                    } else if (!doubted) {
                        EXPECT_EQ(isNear, within) << "line " << l << ", point " << p;
                    }
                }
            }
            for (std::size_t p = 0; p < points.size(); ++p) {
                int lines = 0;
                for (int l = 0; l < count; ++l)
                    lines += static_cast<int>((block.near[l] >> p) & 1u);
                EXPECT_EQ(marked[p], lines) << "point " << p;
            }
            const std::vector<std::uint64_t> nears(block.near, block.near + count);
            const std::vector<std::uint64_t> doubts(block.doubt, block.doubt + count);
            if (firstNear.empty()) {
                firstNear = nears;
                firstDoubt = doubts;
            }
            EXPECT_EQ(nears, firstNear) << "width " << static_cast<int>(width);
            EXPECT_EQ(doubts, firstDoubt) << "width " << static_cast<int>(width);
        }
    }
}

}  // namespace
}  // namespace yolusb::engines
