/*
 * Reads engine frames against the baseline into runs of blocked beams, and turns them into beam
 * lines, quads and candidate points. It also holds the output scaling, distances and section
 * layout that both engines share. A straight beam's state comes from bit 8 of its byte and a
 * diagonal beam's from its bit in a section, each read in both frame and baseline. ScanRuns groups
 * blocked beams into runs, and the Find functions attach each run's first and last beam line,
 * using ends set by the layout bits. Quads of two crossing runs give candidates. PrepareSections
 * and Model85FrameBytes fix where each section starts and how long a frame is.
 */
#include <algorithm>
#include <cmath>

#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_b_internal.h"

namespace yolusb::engines {

namespace bf {

namespace {

enum class BeamState : std::uint8_t { Arrived, Blocked, Absent };

// A beam missing from the baseline is Absent and ignored; otherwise a beam missing from the frame
// counts as blocked.
BeamState StateOf(bool inBaseline, bool inFrame) {
    if (!inBaseline)
        return BeamState::Absent;
    return inFrame ? BeamState::Arrived : BeamState::Blocked;
}

// Runs of blocked beams over [from, to]: a blocked beam opens a run or extends the open one, an
// arrived beam closes it, an absent beam changes nothing. An eleventh run is not opened.
template <class BeamAt>
void ScanRuns(int from, int to, BeamAt beamAt, RunList& runs) {
    runs.count = 0;
    bool open = false;
    // Absent beams neither open nor close a run, so blocked, absent, blocked forms one run
    // spanning all three.
    for (int i = from; i <= to; ++i) {
        const BeamState state = beamAt(i);
        if (state == BeamState::Blocked) {
            if (!open) {
                // When the list is full, the scan stops here and later beams of the range are not
                // examined.
                if (runs.count == kEngineBMaxRuns)
                    return;
                runs.spans[runs.count].first = static_cast<std::uint16_t>(i);
                ++runs.count;
                open = true;
            }
            runs.spans[runs.count - 1].last = static_cast<std::uint16_t>(i);
        } else if (state == BeamState::Arrived) {
            open = false;
        }
    }
}

}  // namespace

LineEnds EndsOf(const EngineStateHead& head) {
    LineEnds ends{};
    const double lastX = head.nX - 1;
    const double lastY = head.nY - 1;
    // Bit 0x02 makes lines start at y = 0 and end at the last y light; bit 0x01 does the same for
    // x. A cleared bit reverses the ends.
    const bool yFromZero = (head.layout & 0x02) != 0;
    const bool xFromZero = (head.layout & 0x01) != 0;
    ends.yA = yFromZero ? 0 : lastY;
    ends.yB = yFromZero ? lastY : 0;
    ends.xA = xFromZero ? 0 : lastX;
    ends.xB = xFromZero ? lastX : 0;
    return ends;
}

BeamLine StraightLine(const LineEnds& ends, int side, double position) {
    // Side 0 gives a vertical line at x = position; side 1 gives a horizontal line at y =
    // position.
    if (side == 0)
        return BeamLine{position, ends.yA, position, ends.yB};
    return BeamLine{ends.xA, position, ends.xB, position};
}

// A diagonal beam i shifts by g lights across the area. Sections 0 and 2 lean from i to i + g,
// sections 1 and 3 the other way. Example: g = 4, section 0, beam 10 runs from (10, yA) to (14,
// yB).
BeamLine DiagonalLine(const LineEnds& ends, int group, int section, double i) {
    const double g = group;
    switch (section) {
        case 0:
            return BeamLine{i, ends.yA, i + g, ends.yB};
        case 1:
            return BeamLine{i + g, ends.yA, i, ends.yB};
        case 2:
            return BeamLine{ends.xA, i, ends.xB, i + g};
        default:
            return BeamLine{ends.xA, i + g, ends.xB, i};
    }
}

void FindStraightRuns(const EngineStateHead& head, int side, RunList& runs) {
    // The straight bytes hold nX bytes for the horizontal side first, then nY bytes for the
    // vertical side.
    const int first = side == 0 ? 0 : head.nX;
    const int count = side == 0 ? head.nX : head.nY;
    const std::uint8_t* frame = head.frame + first;
    const std::uint8_t* baseline = head.baseline + first;
    ScanRuns(
        0, count - 1,
        [&](int i) {
            return StateOf(baseline[i] & kStraightBeamMask, frame[i] & kStraightBeamMask);
        },
        runs);
    const LineEnds ends = EndsOf(head);
    for (int r = 0; r < runs.count; ++r) {
        runs.lines[r].first = StraightLine(ends, side, runs.spans[r].first);
        runs.lines[r].last = StraightLine(ends, side, runs.spans[r].last);
    }
}

void FindDiagonalRuns(const EngineStateHead& head, int sectionOffset, int section, int from, int to,
                      RunList& runs) {
    const std::uint8_t* frame = head.frame + sectionOffset;
    const std::uint8_t* baseline = head.baseline + sectionOffset;
    ScanRuns(
        from, to,
        [&](int i) {
            // Diagonal beam i is bit i mod 8 of byte i / 8; for example, beam 13 is bit 5 of byte
            // 1.
            const auto bit = static_cast<std::uint8_t>(1u << (i % 8));
            return StateOf(baseline[i / 8] & bit, frame[i / 8] & bit);
        },
        runs);
    const LineEnds ends = EndsOf(head);
    for (int r = 0; r < runs.count; ++r) {
        runs.lines[r].first = DiagonalLine(ends, head.group, section, runs.spans[r].first);
        runs.lines[r].last = DiagonalLine(ends, head.group, section, runs.spans[r].last);
    }
}

void SetStraightRun(const LineEnds& ends, int side, RunList& runs, int index, double first,
                    double last) {
    runs.lines[index].first = StraightLine(ends, side, first);
    runs.lines[index].last = StraightLine(ends, side, last);
}

void ExtendBorders(const EngineStateHead& head, double mX, double mY, RunList& runsX,
                   RunList& runsY) {
    const LineEnds ends = EndsOf(head);
    const auto extend = [&](int side, RunList& runs, int n, double margin) {
        // A negative margin leaves the runs as found.
        if (margin < 0)
            return;
        for (int r = 0; r < runs.count; ++r) {
            const int first = runs.spans[r].first;
            const int last = runs.spans[r].last;
            // Only runs of width 1 or 2 touching the border move; wider runs keep their lines, and
            // the spans never change. Example: nX = 64 and margin 1.5 move run 62..63 to both
            // lines at x = 64.5.
            if (first == 0 && last <= 1) {
                SetStraightRun(ends, side, runs, r, -margin, -margin);
            } else if (last == n - 1 && first >= n - 2) {
                SetStraightRun(ends, side, runs, r, n - 1 + margin, n - 1 + margin);
            }
        }
    };
    extend(0, runsX, head.nX, mX);
    extend(1, runsY, head.nY, mY);
}

TouchCandidate QuadOfRuns(const RunRecord& a, const RunRecord& b, BeamQuad& quad) {
    BeamPoint corner[4];
    // The corner order is fixed; QuadCenter then fills quad.centerX and quad.centerY, which become
    // the candidate.
    IntersectLines(&b.first, &a.first, &corner[0]);
    IntersectLines(&b.last, &a.first, &corner[1]);
    IntersectLines(&b.first, &a.last, &corner[2]);
    IntersectLines(&b.last, &a.last, &corner[3]);
    for (int k = 0; k < 4; ++k) {
        quad.corners[2 * k] = corner[k].x;
        quad.corners[2 * k + 1] = corner[k].y;
    }
    QuadCenter(&quad, &quad);
    TouchCandidate candidate{};
    candidate.x = quad.centerX;
    candidate.y = quad.centerY;
    return candidate;
}

int BuildStraightQuads(const RunList& runsX, const RunList& runsY, BeamQuad* quads,
                       TouchCandidate* candidates) {
    int q = 0;
    for (int i = 0; i < runsX.count; ++i) {
        // q advances in the inner loop. With two runs per side, the candidates are (x0,y0),
        // (x0,y1), (x1,y0), (x1,y1), the grid order behind engine B's pairs (i, 3 - i).
        for (int j = 0; j < runsY.count; ++j, ++q) {
            candidates[q] = QuadOfRuns(runsX.lines[i], runsY.lines[j], quads[q]);
        }
    }
    return q;
}

std::int32_t ToOutput(double position, double margin, double scale) {
    // A touch at the far border works out to 32767 less a rounding error; truncation must not
    // turn that into 32766.
    constexpr double kRoundingSlack = 1e-7;
    const double value = (position + margin) * scale + kRoundingSlack;
    if (!(value > 0))
        return 0;  // NaN too
    if (value >= 32767.0)
        return 32767;
    // Truncates rather than rounds: 123.9 gives 123.
    return static_cast<std::int32_t>(value);
}

double Distance(const BeamPoint& a, const BeamPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double Distance(const TouchCandidate& a, const BeamPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool PrepareSections(const EngineStateHead& head, std::int32_t* offsets, std::int32_t* beams) {
    const int g = head.group;
    // Without room for a diagonal beam the section sizes go negative and the offsets would point
    // back into the straight bytes.
    if (g < 1 || g > std::min(head.nX, head.nY) - 2)
        return false;
    // Each section takes ceil((n - g) / 8) bytes. Example: nX = 100 and g = 4 give 96 beams in 12
    // bytes.
    const int bytesX = (head.nX - g - 1) / 8 + 1;
    const int bytesY = (head.nY - g - 1) / 8 + 1;
    // The sections follow the straight bytes: 1 and 2 for the horizontal side, then 3 and 4 for
    // the vertical side.
    offsets[0] = head.nX + head.nY;
    offsets[1] = offsets[0] + bytesX;
    offsets[2] = offsets[1] + bytesX;
    offsets[3] = offsets[2] + bytesY;
    beams[0] = beams[1] = head.nX - g;
    beams[2] = beams[3] = head.nY - g;
    const std::size_t length = Model85FrameBytes(head);
    // The computed length equals offsets[3] + bytesY, the end of section 4, and it must fit the
    // buffer.
    return length > 0 && length <= head.bufferBytes && head.frame != nullptr &&
           head.baseline != nullptr;
}

}  // namespace bf

std::size_t Model85FrameBytes(const EngineStateHead& head) {
    // Widening to long long keeps the sum from overflowing int.
    const long long nX = head.nX;
    const long long nY = head.nY;
    const long long g = head.group;
    if (nX < 2 || nY < 2 || g < 1 || g > std::min(nX, nY) - 2)
        return 0;
    // Example: nX = 100, nY = 60, g = 4 give 160 + 2·11 + 2·6 + 4 = 198 bytes. The +4 is one extra
    // byte per section from rounding up to whole bytes.
    return static_cast<std::size_t>(nX + nY + 2 * ((nX - g - 1) / 8) + 2 * ((nY - g - 1) / 8) + 4);
}

}  // namespace yolusb::engines
