/*
 * Computes a beam quadrilateral's centre, picks the diagonal of four touch points that leans like
 * a reference diagonal, measures a point's distance from a line, and intersects two lines. The
 * functions are independent of each other and share only the two thresholds below.
 */
#include "yolusb/engines/beam_geometry.h"

#include <cmath>
#include <cstring>

namespace yolusb::engines {

namespace {
// QuadCenter treats coordinates closer than this as the same point; Apart needs strictly more, so
// a gap of exactly 0.1 counts as neither near nor apart.
constexpr double kCoincide = 0.1;
// IntersectLines treats lines whose direction cross product is smaller in size than this as
// parallel.
constexpr double kParallelDet = 0.1;

bool Near(double a, double b) {
    return std::fabs(a - b) < kCoincide;
}
bool Apart(double a, double b) {
    return std::fabs(a - b) > kCoincide;
}
}  // namespace

void QuadCenter(BeamQuad* source, BeamQuad* target) {
    source->centerX = 0.0;
    source->centerY = 0.0;
    source->valid = 0.0;
    // The corners are copied through a local buffer, so source and target may be the same quad.
    double c[8];
    std::memcpy(c, source->corners, sizeof(c));
    std::memcpy(target->corners, c, sizeof(c));

    const double x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3], x2 = c[4], y2 = c[5];
    double cx, cy;
    // If corner 1 sits on corner 0 and corner 2 lies apart on both axes, the centre is the
    // midpoint of corners 0 and 2: (0,0), (0.05,0), (4,2) gives (2,1).
    if (Near(x0, x1) && Near(y0, y1) && Apart(x0, x2) && Apart(y0, y2)) {
        cx = (x0 + x2) / 2.0;
        cy = (y0 + y2) / 2.0;
    } else if (Near(x0, x2) && Near(y0, y2) && Apart(x0, x1) && Apart(y0, y1)) {
        cx = (x0 + x1) / 2.0;
        cy = (y0 + y1) / 2.0;
    } else if (Near(x0, x1) && Near(y0, y1) && Near(x0, x2) && Near(y0, y2)) {
        cx = x0;
        cy = y0;
    } else {
        cx = (c[0] + c[2] + c[4] + c[6]) * 0.25;
        cy = (c[1] + c[3] + c[5] + c[7]) * 0.25;
    }
    target->centerX = cx;
    target->centerY = cy;
    target->valid = 1.0;
}

bool ChooseQuadDiagonal(const void* /*engineState*/, const TouchCandidate* points,
                        std::int32_t count, const TouchCandidate* reference,
                        std::int32_t /*unused*/, std::int32_t pairCount, std::int32_t* pair) {
    if (count != 4 || pairCount < 2) {
        return false;
    }
    const TouchCandidate& p0 = points[0];
    const TouchCandidate& p1 = points[1];
    const TouchCandidate& p2 = points[2];
    const TouchCandidate& p3 = points[3];
    const TouchCandidate& r0 = reference[0];
    const TouchCandidate& r3 = reference[3];
    // Exactly equal coordinates would make a slope infinite or undefined.
    if (p0.x == p3.x || p0.y == p3.y || p1.x == p2.x || p1.y == p2.y || r0.x == r3.x ||
        r0.y == r3.y) {
        return false;
    }
    const double sRef = (r3.y - r0.y) / (r3.x - r0.x);
    const double s03 = (p3.y - p0.y) / (p3.x - p0.x);
    const double s12 = (p2.y - p1.y) / (p2.x - p1.x);
    // Two diagonals lean alike when their slopes share a sign, so their product is positive.
    if (s03 * sRef > 0) {
        pair[0] = 0;
        pair[1] = 3;
    } else if (sRef * s12 > 0) {
        pair[0] = 1;
        pair[1] = 2;
    }
    return true;
}

double LineDistance::To(double a, double b) const {
    const double x0 = line_.x0, y0 = line_.y0, x1 = line_.x1, y1 = line_.y1;
    double distance = 0;
    if (x0 == x1) {
        distance = std::fabs(a - x0);
    } else {
        // The line is rewritten as y = slope * x + intercept. For (0,0)-(1,1) and the point (1,0),
        // slope is 1 and intercept is 0, so the distance is 1 / sqrt(2), about 0.707.
        const double slope = (y0 - y1) / (x0 - x1);
        const double intercept = (y1 * x0 - y0 * x1) / (x0 - x1);
        const double norm = std::sqrt(slope * slope + 1.0);
        distance = std::fabs(intercept + (slope * a - b)) / norm;
    }
    // Rounding through float gives the single-precision result that LineDistance::Within's margins
    // allow for.
    return static_cast<double>(static_cast<float>(distance));
}

double PointLineDistance(const BeamLine* line, double a, double b) {
    return LineDistance(*line).To(a, b);
}

void IntersectLines(const BeamLine* p, const BeamLine* q, BeamPoint* out) {
    const double dxp = p->x1 - p->x0;
    const double dyp = p->y1 - p->y0;
    const double dxq = q->x1 - q->x0;
    const double dyq = q->y1 - q->y0;
    const double det = dxp * dyq - dxq * dyp;
    if (std::fabs(det) < kParallelDet) {
        out->x = 0.0;
        out->y = 0.0;
        return;
    }
    // t places the crossing on p as p0 + t * (dxp, dyp).
    const double t = ((p->y0 - q->y0) * dxq - (p->x0 - q->x0) * dyq) / det;
    out->x = p->x0 + dxp * t;
    out->y = p->y0 + dyp * t;
}

}  // namespace yolusb::engines
