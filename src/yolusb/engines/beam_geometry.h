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

// PointLineDistance for many points of one line. To gives the same distances by the same
// operations; Within answers To(a, b) < r without dividing, from the line's cross product.
class LineDistance {
  public:
    // Inline, with no branch: the support filters make one for every blocked line.
    explicit LineDistance(const BeamLine& line)
        : line_(line), dx_(line.x1 - line.x0), dy_(line.y1 - line.y0) {
        length_ = LengthOf(dx_, dy_);
        slack_ = SlackOf(dx_, dy_);
        pixelSized_ = LineSized(line, length_);
    }
    double To(double a, double b) const;
    // To(a, b) < r, the same answer for every input. For pixel-sized inputs the cross product
    // and its own rounding bound decide, unless the distance lies within kMargin of r: To's
    // double terms lose at most a few millionths of a pixel there and its single-precision
    // rounding a part in 2^24, neither of which can carry it across r outside that band.
    // Everything else goes through To. Inline: the support filters ask it for every candidate
    // near every blocked line.
    bool Within(double a, double b, double r) const {
        const Nearness n = Judge(a, b, r);
        return n == Nearness::Unsure ? To(a, b) < r : n == Nearness::Within;
    }
    // Within without To: Unsure where only To can tell. Free of branches, for callers that
    // keep the answer without one.
    enum class Nearness : int { Beyond = 0, Within = 1, Unsure = 2 };
    Nearness Judge(double a, double b, double r) const {
        return PointSized(a, b, r) ? JudgeSized(a, b, r) : Nearness::Unsure;
    }
    // Whether a point and reach are sized for the cross product (callers judging one point
    // against many lines ask once).
    static bool PointSized(double a, double b, double r) {
        const bool aSized = std::fabs(a) <= kPixelRange;
        const bool bSized = std::fabs(b) <= kPixelRange;
        return (r >= kSmallestReach) & (r <= kLargestReach) & aSized & bSized;
    }
    // Judge for a point and reach that PointSized accepts.
    Nearness JudgeSized(double a, double b, double r) const {
        const CrossVerdict v = JudgeCross(line_.x0, line_.y0, dx_, dy_, length_, slack_, a, b, r);
        const bool sure = pixelSized_ & v.sure;
        return static_cast<Nearness>(sure ? static_cast<int>(v.within) : 2);
    }

    // The terms JudgeSized reads, for callers that keep many lines' terms side by side and
    // judge them a vector at a time: the line's length and its cross product's rounding from
    // its steps (dx, dy), and whether it is pixel-sized.
    static double LengthOf(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }
    static double SlackOf(double dx, double dy) {
        return (std::fabs(dx) + std::fabs(dy)) * (2 * kPixelRange) * kRoundoff;
    }
    static bool LineSized(const BeamLine& line, double length) {
        return (std::fabs(line.x0) <= kPixelRange) & (std::fabs(line.y0) <= kPixelRange) &
               (std::fabs(line.x1) <= kPixelRange) & (std::fabs(line.y1) <= kPixelRange) &
               (length >= 1);
    }
    // A pixel-sized point's cross product with a pixel-sized line from (x0, y0): `within`
    // where it lies surely within r, `sure` where surely on one side or the other.
    struct CrossVerdict {
        bool within;
        bool sure;
    };
    static CrossVerdict JudgeCross(double x0, double y0, double dx, double dy, double length,
                                   double slack, double a, double b, double r) {
        const double cross = std::fabs(dx * (b - y0) - dy * (a - x0));
        const double reach = r * length;
        const bool within = cross + slack < reach * (1 - kMargin);
        const bool beyond = cross - slack > reach * (1 + kMargin);
        return CrossVerdict{within, (within | beyond) != 0};
    }

  private:
    // Coordinates within this many pixels of 0 keep To's double terms within a few millionths
    // of a pixel of the exact distance.
    static constexpr double kPixelRange = 32768;
    static constexpr double kSmallestReach = 1;
    static constexpr double kLargestReach = 1e6;
    static constexpr double kMargin = 1e-5;
    // Bounds the rounding of the cross product, relative to its two terms' sizes (several
    // times the five roundings it takes).
    static constexpr double kRoundoff = 1e-15;
    BeamLine line_;
    double dx_;
    double dy_;
    double length_;
    // The cross product's rounding for any point within kPixelRange: its terms are at most
    // |dx| and |dy| times twice the range.
    double slack_;
    bool pixelSized_;  // ends within kPixelRange, at least a pixel apart
};

// Crossing of the two infinite lines; (0, 0) when they are (nearly) parallel.
void IntersectLines(const BeamLine* p, const BeamLine* q, BeamPoint* out);

}  // namespace yolusb::engines
