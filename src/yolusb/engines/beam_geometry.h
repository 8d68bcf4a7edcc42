// Plane geometry shared by the touch engines: beam lines, the quadrilateral cut out by two
// crossing beam shadows, and the candidate record. Coordinates are in light-index units.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace yolusb::engines {

#pragma pack(push, 1)
struct BeamLine {
    double x0;
    double y0;
    double x1;
    double y1;
};

struct BeamPoint {
    double x;
    double y;
};

struct BeamQuad {
    double corners[8];  // x0, y0, x1, y1, x2, y2, x3, y3
    std::uint8_t ownerA[64];
    double centerX;
    double centerY;
    std::uint8_t ownerB[52];
    double valid;  // 1.0 once the centre has been computed
};

struct TouchCandidate {
    double x;
    double y;
    double extra[6];  // meaning chosen by each engine
    std::int32_t flag;
};
#pragma pack(pop)

static_assert(sizeof(BeamLine) == 32);
static_assert(sizeof(BeamPoint) == 16);
static_assert(sizeof(BeamQuad) == 204);
static_assert(offsetof(BeamQuad, ownerA) == 64);
static_assert(offsetof(BeamQuad, centerX) == 128);
static_assert(offsetof(BeamQuad, centerY) == 136);
static_assert(offsetof(BeamQuad, ownerB) == 144);
static_assert(offsetof(BeamQuad, valid) == 196);
static_assert(sizeof(TouchCandidate) == 68);
static_assert(offsetof(TouchCandidate, flag) == 64);

// Centre of the source quadrilateral, written with its corners into the target.
void QuadCenter(BeamQuad* source, BeamQuad* target);

// Picks the corner pair of four points whose diagonal leans like the reference diagonal.
// `engineState` and `unused` are not read; they keep the callers' argument order.
bool ChooseQuadDiagonal(const void* engineState, const TouchCandidate* points, std::int32_t count,
                        const TouchCandidate* reference, std::int32_t unused,
                        std::int32_t pairCount, std::int32_t* pair);

// Distance of (a, b) from the infinite line, rounded to single precision.
double PointLineDistance(const BeamLine* line, double a, double b);

// PointLineDistance with the line's own terms worked out once, for many points: the same
// operations in the same order, so the same distances.
class LineDistance {
  public:
    explicit LineDistance(const BeamLine& line);
    // Inline: the support filters ask it for every candidate near every blocked line.
    double To(double a, double b) const {
        const double distance =
            vertical_ ? std::fabs(a - x0_) : std::fabs(intercept_ + (slope_ * a - b)) / norm_;
        return static_cast<double>(static_cast<float>(distance));
    }
    // To(a, b) < r, the same answer for every input. The distance is divided out only when its
    // numerator lies within a millionth of r times the norm, which single-precision rounding
    // (a part in 2^24) cannot carry across r; radii too small or too large for that bound are
    // always divided out.
    bool Within(double a, double b, double r) const {
        if (!vertical_) {
            const double scaled = r * norm_;
            if (scaled > kSmallestScaled && scaled < kLargestScaled) {
                const double numerator = std::fabs(intercept_ + (slope_ * a - b));
                if (numerator < scaled * (1 - kMargin))
                    return true;
                if (numerator > scaled * (1 + kMargin))
                    return false;
            }
        }
        return To(a, b) < r;
    }

  private:
    static constexpr double kMargin = 1e-6;
    static constexpr double kSmallestScaled = 1e-30;
    static constexpr double kLargestScaled = 1e30;
    bool vertical_;
    double x0_;
    double slope_;
    double intercept_;
    double norm_;
};

// Crossing of the two infinite lines; (0, 0) when they are (nearly) parallel.
void IntersectLines(const BeamLine* p, const BeamLine* q, BeamPoint* out);

}  // namespace yolusb::engines
