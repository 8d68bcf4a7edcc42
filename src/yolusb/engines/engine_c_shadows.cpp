// Engine C, first half of a frame: baseline upkeep, straight runs, the edge lines of each
// shadow, shadows of slanted beams only, and the crossings of the two axes' shadows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_c.h"
#include "yolusb/engines/engine_c_internal.h"

namespace yolusb::engines {

namespace {

using detail::BeamAt;
using detail::BeamState;
using detail::kOffsetMask;
using detail::kStraightMask;
using detail::Sides;

// KeepBaseline counts the consecutive frames a beam has been dark. The counter rises while it is
// at most kDarkLimit, so it reaches 3001; the next dark frame (the 3002nd in a row) takes the else
// branch. That branch clears the beam's baseline bit and pins the counter at kDarkDropped, which
// stays above the limit without growing further in int16.
constexpr std::int16_t kDarkLimit = 3000;
constexpr std::int16_t kDarkDropped = 3002;
// Runs an axis takes, and shadow records it keeps once the gaps are added; the candidates are
// the crossings of both axes' records.
constexpr int kShadowsPerAxis = 10;
// MakeCandidates writes one quad and one candidate per pair of an X record and a Y record. With at
// most ten records per axis, that is at most 100 entries, which fits both quads (128) and
// candidates (100).
static_assert(kShadowsPerAxis * kShadowsPerAxis <= kEngineCMaxCandidates);
// Edge ends closer than this (in lights) are one beam's end; a beam whose two ends lie farther
// apart than kSlantedBeam across the frame is a diagonal one.
constexpr double kSameEnd = 0.01;
// DropLoneDiagonals compares an edge's emitter-end and receiver-end indices. A straight beam has
// equal ends, so a difference above 0.5 can only come from a nonzero offset.
constexpr double kSlantedBeam = 0.5;
// Shadows spread less than this (in lights, on both axes) are one cluster; wide frames allow more.
constexpr int kClusterSpreadNarrow = 20;
// PrepareFrame sets spreadThreshold to 25 when nX is above 80, and to 20 otherwise.
constexpr int kClusterSpreadWide = 25;
constexpr int kWideFrameLights = 80;

// One side's lights and where its shadows go.
struct Axis {
    // When true, the light index runs along x between the emitter row ey and the receiver row ry;
    // when false, it runs along y between ex and rx.
    bool isX;
    // The frame byte of light 0: 0 for the X side and nX for the Y side, since the Y lights' bytes
    // follow the X lights'.
    int firstByte;
    int n;
    // The records this axis writes, c.shadowsX or c.shadowsY.
    ShadowEdges* list;
    // The FindRuns output, always closed by an end-marker entry.
    LedRun* runs;
    const Sides* sides;

    // Builds the beam from light led on the emitter side to light led + offset on the receiver
    // side. For example, X axis, led 5, offset -1 gives {5, ey, 4, ry}.
    BeamLine Line(int led, int offset) const {
        const double a = led;
        const double b = led + offset;
        return isX ? BeamLine{a, sides->ey, b, sides->ry} : BeamLine{sides->ex, a, sides->rx, b};
    }
    // The light index at the emitter end and at the receiver end of a line of this axis.
    double Near(const BeamLine& line) const { return isX ? line.x0 : line.y0; }
    double Far(const BeamLine& line) const { return isX ? line.x1 : line.y1; }
    // offsetIndex 0..4 selects a bit through kOffsetMask. Callers pass the beam offset plus 2, so
    // index 2 is the straight beam, as the scan comments show.
    bool Blocked(int led, int offsetIndex) const {
        return BlockedMask(led, kOffsetMask[offsetIndex]);
    }
    // A light outside 0..n-1 reads as not blocked, so scans may safely step one past either end.
    bool BlockedMask(int led, std::uint8_t mask) const {
        return led >= 0 && led < n && BeamAt(*head, firstByte + led, mask) == BeamState::Blocked;
    }
    // Returns 0 outside the axis. A light with no blocked beams is what ends a stretch in every
    // scan below.
    int BlockedCount(int led) const {
        return led >= 0 && led < n ? detail::BlockedBeamsOfLight(*head, firstByte + led) : 0;
    }
    // This member is declared last, and ProcessFrame's brace initialisers list it last to match.
    const EngineStateHead* head;
};

// For every frame byte it keeps one idle counter per bit. A lit bit resets its counter and sets
// the baseline bit, so a beam counts as blockable only after it has been seen lit. The light bytes
// (the first nX + nY) track only bits 1..5, the 0x3E beam bits that BlockedBeamsOfLight also
// reads. Later bytes track all eight bits.
void KeepBaseline(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    const int lightBytes = head.nX + head.nY;
    for (int p = 0; p < c.frameBytes; ++p) {
        const int firstBit = p < lightBytes ? 1 : 0;
        const int lastBit = p < lightBytes ? 5 : 7;
        for (int q = firstBit; q <= lastBit; ++q) {
            const std::uint8_t mask = static_cast<std::uint8_t>(1u << q);
            std::int16_t& counter = c.idle[8 * p + q];
            if ((head.frame[p] & mask) != 0) {
                counter = 0;
                head.baseline[p] = static_cast<std::uint8_t>(head.baseline[p] | mask);
            } else if (counter <= kDarkLimit) {
                ++counter;
            } else {
                counter = kDarkDropped;
                head.baseline[p] = static_cast<std::uint8_t>(head.baseline[p] & ~mask);
            }
        }
    }
}

// First and last blocked beam of the stretches of lights around run r.
void FillRunEdges(const Axis& axis, int r) {
    ShadowEdges& record = axis.list[r];
    const LedRun run = axis.runs[r];
    const int from = r == 0 ? 0 : axis.runs[r - 1].end + 1;
    bool found = false;
    for (int led = from; led <= run.start; ++led) {
        if (axis.BlockedCount(led) == 0) {
            found = false;
        }
        for (int k = 2; k <= 4; ++k) {  // offsets 0, +1, +2
            if (axis.Blocked(led, k) && !found) {
                record.first = record.second = axis.Line(led, k - 2);
                found = true;
            }
        }
    }
    // runs[r + 1] is either the next run or the end marker n + 1. The marker is lowered to n and
    // written back, so the scan stops at the last light. For example, n = 40 gives marker 41,
    // which becomes 40, and leds up to 39 are scanned.
    int next = axis.runs[r + 1].start;
    if (next > axis.n) {
        next = axis.n;
        axis.runs[r + 1].start = static_cast<std::uint8_t>(next);
    }
    // The second edge scans forward from run.end. stop is never cleared, so the scan ends for good
    // at the first light without blocked beams. The last blocked beam found, with offset -2..0,
    // wins.
    bool stop = false;
    for (int led = run.end; led < next; ++led) {
        if (axis.BlockedCount(led) == 0) {
            stop = true;
        }
        if (stop) {
            continue;
        }
        for (int k = 0; k <= 2; ++k) {  // offsets -2, -1, 0
            if (axis.Blocked(led, k)) {
                record.second = axis.Line(led, k - 2);
            }
        }
    }
}

// Shadows of slanted beams between the straight ones; returns the new record count.
int AddGapShadows(EngineCArea& c, const Axis& axis, int count) {
    ShadowEdges* work = c.gapWork;
    std::memcpy(work + 1, axis.list, sizeof(ShadowEdges) * static_cast<std::size_t>(count));
    const double end = axis.n;
    work[0].second = BeamLine{0, 0, 0, 0};
    work[count + 1].first = axis.isX ? BeamLine{end, 0, end, 0} : BeamLine{0, end, 0, end};
    // A group is a stretch of lights with blocked beams. Its first blocked beam opens a new
    // record, and each later one, in offset order -2..+2, becomes its second edge.
    bool inGroup = false;
    int current = -1;  // the record the group writes, -1 when it found no room
    int total = count;
    for (int g = 0; g <= count; ++g) {
        const BeamLine& before = work[g].second;
        const BeamLine& after = work[g + 1].first;
        const int a =
            std::max(0, static_cast<int>(std::max(axis.Near(before), axis.Far(before))) + 1);
        const int b =
            std::min(axis.n - 1, static_cast<int>(std::min(axis.Near(after), axis.Far(after))) - 1);
        for (int led = a; led <= b; ++led) {
            if (axis.BlockedCount(led) == 0) {
                inGroup = false;
            }
            for (int k = 0; k < 5; ++k) {
                if (!axis.Blocked(led, k)) {
                    continue;
                }
                const BeamLine line = axis.Line(led, k - 2);
                if (!inGroup) {
                    inGroup = true;
                    // New records are appended after the run records until kEngineCShadows (20)
                    // are in use. After that, a group is still followed but not stored, so it
                    // cannot extend an earlier record.
                    current = total < kEngineCShadows ? total++ : -1;
                    if (current >= 0) {
                        axis.list[current].first = axis.list[current].second = line;
                    }
                } else if (current >= 0) {
                    axis.list[current].second = line;
                }
            }
        }
    }
    return total;
}

// Drops records whose two edges are one and the same slanted beam.
int DropLoneDiagonals(const Axis& axis, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const ShadowEdges& r = axis.list[i];
        // A record is lone when both edges share emitter and receiver ends within 0.01 and the
        // first edge is not straight, so it is one single slanted beam. Straight single-beam
        // records stay.
        const bool lone = std::fabs(axis.Near(r.first) - axis.Near(r.second)) < kSameEnd &&
                          std::fabs(axis.Far(r.first) - axis.Far(r.second)) < kSameEnd &&
                          std::fabs(axis.Near(r.first) - axis.Far(r.first)) > kSlantedBeam;
        if (!lone) {
            // Kept records are compacted in place in their order.
            axis.list[kept++] = r;
        }
    }
    // Only the first ten survivors count, so gap records appended after ten run records are
    // dropped here.
    return std::min(kept, kShadowsPerAxis);
}

// Selection sort by the emitter-end index of the first edge. count is at most ten.
void SortByFirstEdge(const Axis& axis, int count) {
    for (int i = 0; i < count; ++i) {
        int best = i;
        for (int j = i + 1; j < count; ++j) {
            if (axis.Near(axis.list[j].first) < axis.Near(axis.list[best].first)) {
                best = j;
            }
        }
        std::swap(axis.list[i], axis.list[best]);
    }
}

int ShadowsOfAxis(EngineState& state, const Axis& axis) {
    EngineCArea& c = state.family.cd->c;
    // With bridgeDead false, any straight beam that is not blocked ends a run.
    const int runs =
        detail::FindRuns(state.head, axis.firstByte, axis.n, axis.runs, kEngineCRunCapacity, false);
    // Only the first ten runs get edges. FillRunEdges still reads runs[r + 1], which is always a
    // run or the marker.
    const int count = std::min(runs, kShadowsPerAxis);
    for (int r = 0; r < count; ++r) {
        FillRunEdges(axis, r);
    }
    const int withGaps = AddGapShadows(c, axis, count);
    const int kept = DropLoneDiagonals(axis, withGaps);
    SortByFirstEdge(axis, kept);
    return kept;
}

// Each X/Y record pair gives four corner points, one for each combination of their edges, stored
// at index i * ny + j.
void MakeCandidates(EngineState& state, int nx, int ny) {
    EngineCArea& c = state.family.cd->c;
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            BeamQuad& quad = c.quads[i * ny + j];
            const ShadowEdges& x = c.shadowsX[i];
            const ShadowEdges& y = c.shadowsY[j];
            BeamPoint p[4];
            IntersectLines(&x.first, &y.first, &p[0]);
            IntersectLines(&x.first, &y.second, &p[1]);
            IntersectLines(&x.second, &y.first, &p[2]);
            IntersectLines(&x.second, &y.second, &p[3]);
            for (int k = 0; k < 4; ++k) {
                quad.corners[2 * k] = p[k].x;
                quad.corners[2 * k + 1] = p[k].y;
            }
        }
    }
    const int count = nx * ny;
    for (int k = 0; k < count; ++k) {
        // QuadCenter fills the quad's centre and valid flag in place. The candidate copies the
        // centre and keeps valid in extra[0].
        QuadCenter(&c.quads[k], &c.quads[k]);
        TouchCandidate& candidate = c.candidates[k];
        candidate.x = c.quads[k].centerX;
        candidate.y = c.quads[k].centerY;
        candidate.extra[0] = c.quads[k].valid;
        candidate.flag = 0;
    }
    // The old count is saved before being overwritten, so the previous frame's count stays
    // readable.
    c.previousCandidateCount = c.candidateCount;
    c.candidateCount = static_cast<std::uint8_t>(count);
    state.head.pointCount = static_cast<std::uint32_t>(count);
    state.head.runCountX = static_cast<std::uint8_t>(nx);
    state.head.runCountY = static_cast<std::uint8_t>(ny);
}

}  // namespace

// One byte per light plus the diagonal bytes of each side; 0 if either side has no lights. For
// example, nX = nY = 40 gives 80 + 78/8 + 78/8 = 80 + 9 + 9 = 98.
std::size_t EngineCFrameBytes(int nX, int nY) {
    if (nX < 1 || nY < 1) {
        return 0;
    }
    return static_cast<std::size_t>(nX + nY + (2 * nX - 2) / 8 + (2 * nY - 2) / 8);
}

bool TouchEngineC_Init(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineCDArea& cd = *state.family.cd;
    // ready is cleared and all state is reset before validation, so a failed initialisation leaves
    // ProcessFrame returning 0.
    cd.c.ready = 0;
    for (TrackerCD* t : {&cd.trackerC, &cd.trackerD}) {
        t->previousCount = 0;
        t->started = 0;
        std::memset(t->matched, 0, sizeof t->matched);
        std::memset(t->used, 0, sizeof t->used);
        std::memset(t->previouslyActive, 0, sizeof t->previouslyActive);
        std::memset(t->active, 0, sizeof t->active);
        // Engine D never runs engine C's frame preparation: its tracker needs these from the
        // start.
        t->jumpLimitD = 12.0;
        t->predictionWeight = 0.7;
        t->velocityDivisor = 15.0;
    }
    head.pointCount = 0;

    EngineCArea& c = cd.c;
    c.hold = 0;
    c.resetRequest = 0;
    c.history1Count = 0;
    c.resolveMode = 2;
    c.history2Count = 0;
    c.agreementDistance = 5.0;
    c.crossingMergeDistance = 10.0;
    c.regime = RegimeC::None;
    c.candidateCount = 0;
    c.previousCandidateCount = 0;
    c.resolvedPair[0] = 0;
    c.resolvedPair[1] = 3;
    std::memset(c.lastOutState, 0, sizeof c.lastOutState);
    std::memset(c.lastReported, 0, sizeof c.lastReported);
    // Every counter: a device brought up again must not drop beams early.
    std::memset(c.idle, 0, sizeof c.idle);

    if (head.nX < 2 || head.nY < 2 || head.nX > kEngineCMaxLights || head.nY > kEngineCMaxLights ||
        head.group < 1 || head.frame == nullptr || head.baseline == nullptr) {
        return false;
    }
    // Maps light index 0..n-1 onto 0..32767. For example, nX = 40 gives 32767 / 39 ≈ 840.2 per
    // light.
    head.scaleX = 32767.0 / (head.nX - 1);
    head.scaleY = 32767.0 / (head.nY - 1);
    c.frameBytes = static_cast<std::int32_t>(EngineCFrameBytes(head.nX, head.nY));
    // The computed frame length must fit the caller's buffer, or initialisation fails.
    if (static_cast<std::uint32_t>(c.frameBytes) > head.bufferBytes) {
        return false;
    }
    if (!detail::InitEngineD(state)) {
        return false;
    }
    c.ready = 1;
    return true;
}

void TouchEngineC_PrepareFrame(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineCDArea& cd = *state.family.cd;
    EngineCArea& c = cd.c;
    // Each diagonal array has (n - 1) / 8 whole bytes, laid out after the light bytes in the order
    // X+, X-, Y+, Y-. For example, with nX = nY = 40 the arrays start at 80, 84, 88 and 92.
    const int xArray = (head.nX - 1) / 8;
    const int yArray = (head.nY - 1) / 8;
    const int start = head.nX + head.nY;
    head.diagonalStart[detail::kXPlus] = static_cast<std::uint32_t>(start);
    head.diagonalStart[detail::kXMinus] = static_cast<std::uint32_t>(start + xArray);
    head.diagonalStart[detail::kYPlus] = static_cast<std::uint32_t>(start + 2 * xArray);
    head.diagonalStart[detail::kYMinus] = static_cast<std::uint32_t>(start + 2 * xArray + yArray);
    // smoothWindow is the divisor of the tracker's smoothing step, so 0 becomes 1.
    if (head.smoothWindow == 0) {
        head.smoothWindow = 1;
    }
    c.hold = 0;
    c.resetRequest = 0;
    c.runGapThreshold = 3;
    cd.trackerC.velocityDivisor = 15.0;
    cd.trackerC.predictionWeight = 0.7;
    cd.trackerC.jumpLimitD = 12.0;
    c.mergeDistance = 3.0;
    c.spreadThreshold = head.nX > kWideFrameLights ? kClusterSpreadWide : kClusterSpreadNarrow;
    static constexpr std::uint8_t kMaskA[8] = {0, 0, 32, 16, 8, 4, 2, 0};
    std::memcpy(c.maskA, kMaskA, sizeof kMaskA);
    for (int k = 0; k < 8; ++k) {
        c.maskB[k] = static_cast<std::uint8_t>(1u << k);
    }
}

std::uint8_t TouchEngineC_ProcessFrame(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    if (!c.ready) {
        return 0;
    }
    KeepBaseline(state);
    // Both flags are set each frame before resolution. The tracker merges two close points, and
    // treats p as ordinary points, only while at least one of them is set.
    c.agreeA = 1;
    c.agreeB = 1;
    const Sides sides = detail::SidesOf(head);
    // Axis keeps a pointer to the local sides, so these Axis values are valid only during this
    // call.
    const Axis xAxis{true, 0, head.nX, c.shadowsX, c.runsX, &sides, &head};
    const Axis yAxis{false, head.nX, head.nY, c.shadowsY, c.runsY, &sides, &head};
    const int nx = ShadowsOfAxis(state, xAxis);
    const int ny = ShadowsOfAxis(state, yAxis);
    MakeCandidates(state, nx, ny);
    const std::uint8_t count = detail::ResolveAndTrack(state, nx, ny);
    head.pointCount = count;
    return count;
}

namespace detail {

// A beam counts as blocked when its baseline bit is set and the frame bit is clear. For example,
// baseline 0x3E and frame 0x2A give 0x3E & 0xD5 & 0x3E = 0x14, which is 2 beams.
int BlockedBeamsOfLight(const EngineStateHead& head, int byte) {
    const std::uint8_t blocked =
        static_cast<std::uint8_t>(head.baseline[byte] & ~head.frame[byte] & 0x3E);
    return __builtin_popcount(blocked);
}

// Layout bit 1 puts the X emitters at y = 0 and their receivers at nY - 1, otherwise the reverse.
// Bit 0 does the same for the Y side along x.
Sides SidesOf(const EngineStateHead& head) {
    const double lastY = head.nY - 1;
    const double lastX = head.nX - 1;
    Sides s;
    s.ey = (head.layout & 2) != 0 ? 0 : lastY;
    s.ry = (head.layout & 2) != 0 ? lastY : 0;
    s.ex = (head.layout & 1) != 0 ? 0 : lastX;
    s.rx = (head.layout & 1) != 0 ? lastX : 0;
    return s;
}

BeamState DiagonalAt(const EngineStateHead& head, Diagonal array, int k) {
    const bool xSide = array == kXPlus || array == kXMinus;
    const int n = xSide ? head.nX : head.nY;
    const int arrayBits = 8 * ((n - 1) / 8);
    // Beam k exists only below n - group and within the array's whole bytes. For example, n = 40
    // and group 3 give arrayBits 32, so k runs 0..31 and all other k read as Dead.
    if (k < 0 || k >= n - head.group || k >= arrayBits) {
        return BeamState::Dead;
    }
    const int byte = static_cast<int>(head.diagonalStart[array]) + k / 8;
    return BeamAt(head, byte, static_cast<std::uint8_t>(1u << (k % 8)));
}

// Beam k joins light k to light k + group. For example, with group 3 and k 5, X+ gives {5, ey, 8,
// ry} and X- gives {8, ey, 5, ry}.
BeamLine DiagonalLine(const EngineStateHead& head, const Sides& s, Diagonal array, int k) {
    const double a = k;
    const double b = k + head.group;
    switch (array) {
        case kXPlus:
            return BeamLine{a, s.ey, b, s.ry};
        case kXMinus:
            return BeamLine{b, s.ey, a, s.ry};
        case kYPlus:
            return BeamLine{s.ex, a, s.rx, b};
        default:
            return BeamLine{s.ex, b, s.rx, a};
    }
}

// A blocked beam opens a group or extends its second edge. A received beam closes the group. A
// dead beam closes it only when strict_ is set, and otherwise is bridged.
void GroupScan::Visit(BeamState state, const BeamLine& line) {
    if (state == BeamState::Blocked) {
        if (!open_) {
            open_ = true;
            // Once the list is full, a group is followed but stored_ stays false, so it never
            // overwrites the last stored record.
            stored_ = count_ < capacity_;
            if (stored_) {
                list_[count_].first = list_[count_].second = line;
                ++count_;
            }
        } else if (stored_) {
            list_[count_ - 1].second = line;
        }
        return;
    }
    if (state == BeamState::Received || strict_) {
        open_ = false;
    }
}

int ScanDiagonal(EngineState& state, const Sides& sides, Diagonal array, bool strict) {
    const EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    const int n = array == kXPlus || array == kXMinus ? head.nX : head.nY;
    GroupScan scan(c.groups[array], kEngineCShadows, strict);
    for (int k = 0; k < n - head.group; ++k) {
        scan.Visit(DiagonalAt(head, array, k), DiagonalLine(head, sides, array, k));
    }
    // The count is kept per array in c.groupCount and also returned.
    c.groupCount[array] = scan.Count();
    return scan.Count();
}

BeamPoint CrossShadows(const ShadowEdges& a, const ShadowEdges& b) {
    // Same four-corner crossing as in MakeCandidates, but for one pair and in a zeroed local quad,
    // returning only its centre.
    BeamQuad quad{};
    BeamPoint p[4];
    IntersectLines(&a.first, &b.first, &p[0]);
    IntersectLines(&a.first, &b.second, &p[1]);
    IntersectLines(&a.second, &b.first, &p[2]);
    IntersectLines(&a.second, &b.second, &p[3]);
    for (int k = 0; k < 4; ++k) {
        quad.corners[2 * k] = p[k].x;
        quad.corners[2 * k + 1] = p[k].y;
    }
    QuadCenter(&quad, &quad);
    return BeamPoint{quad.centerX, quad.centerY};
}

double Distance(double ax, double ay, double bx, double by) {
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

int FindRuns(const EngineStateHead& head, int first, int n, LedRun* runs, int capacity,
             bool bridgeDead) {
    int count = 0;
    bool open = false;
    // Room for the end marker is kept; more runs than that cannot occur for n <= 254.
    const int room = capacity - 1;
    for (int i = 0; i < n; ++i) {
        const BeamState s = BeamAt(head, first + i, kStraightMask);
        if (s == BeamState::Blocked) {
            if (!open && count < room) {
                runs[count].start = static_cast<std::uint8_t>(i);
                ++count;
                open = true;
            }
            if (open) {
                runs[count - 1].end = static_cast<std::uint8_t>(i);
            }
        } else if (s == BeamState::Received || !bridgeDead) {
            open = false;
        }
    }
    // n + 1 is at most 255 for n up to 254, so the marker fits in a byte and lies past every
    // light.
    runs[count].start = static_cast<std::uint8_t>(n + 1);
    runs[count].end = static_cast<std::uint8_t>(n + 1);
    return count;
}

}  // namespace detail

}  // namespace yolusb::engines
