/*
 * Chooses which straight-run candidates engine B reports for a frame, and records the pair kind
 * and large-contact state that tracking reads afterwards. DecideCandidatesB routes the frame by
 * run counts. More than two runs on a side goes to the large-contact path, four candidates (two
 * runs per side) go to the pair choice, and one or two candidates pass straight through. The pair
 * choice tries the corner rule, then each side's diagonal test, then the nearest-reference steps;
 * when both axes are flagged unresolvable it may report all four. The large path rescans windows
 * of the diagonal sections and overwrites the area's diagonal run lists.
 */
#include "yolusb/engines/engine_b_decision.h"

#include <algorithm>
#include <cmath>

#include "yolusb/engines/engine_b_internal.h"

namespace yolusb::engines {

namespace {

using namespace bf;

// Largest max(|dx|, |dy|) between the first and last candidates that still counts as one compact
// contact; 30 or more splits it into two touches.
constexpr double kLargeSpread = 30.0;
// Beyond this x spread the split uses the horizontal side's diagonal sections, even when the y
// spread is larger.
constexpr double kWideSpread = 60.0;
// Exclusive upper bound on the along-side spread in the one-and-two diagonal case; a NaN spread
// fails it too.
constexpr double kNearDelta = 10.0;

// Within g lights of either end of the x range; the vertical variant below tests y the same way.
bool NearHorizontalSides(const EngineStateHead& head, const TouchCandidate& c) {
    return c.x < head.group || c.x > head.nX - head.group;
}
bool NearVerticalSides(const EngineStateHead& head, const TouchCandidate& c) {
    return c.y < head.group || c.y > head.nY - head.group;
}

// Half-open bounds: a point at x == nX or y == nY counts as outside, so it is not used as a
// reference.
bool Inside(const EngineStateHead& head, const TouchCandidate& c) {
    return c.x >= 0 && c.x < head.nX && c.y >= 0 && c.y < head.nY;
}

// Centres of every quad of a run of `a` with a run of `b` (first two runs of each).
int QuadsOfLists(const RunRecord* a, int countA, const RunRecord* b, int countB, BeamQuad& scratch,
                 TouchCandidate* out) {
    // Writes countA * countB entries, so out must hold that product.
    int n = 0;
    for (int i = 0; i < countA; ++i)
        for (int j = 0; j < countB; ++j)
            out[n++] = QuadOfRuns(a[i], b[j], scratch);
    return n;
}

// Adds the quads that lie inside the touch area to the reference list.
void AddReferences(EngineBArea& b, const EngineStateHead& head, const RunRecord* a, int countA,
                   const RunRecord* c, int countB) {
    TouchCandidate quads[4];
    const int n =
        QuadsOfLists(a, std::min(countA, 2), c, std::min(countB, 2), b.scratchQuad, quads);
    // Stops once the reference list is full; quads outside the area are skipped and do not use up
    // space.
    for (int i = 0; i < n && b.referenceCount < kEngineBMaxReferences; ++i)
        if (Inside(head, quads[i]))
            b.references[b.referenceCount++] = quads[i];
}

// True only when one section has two runs and the other has one, in either order; (2, 2) and (1,
// 1) are false.
bool OneAndTwo(int a, int c) {
    return (a == 2 && c == 1) || (a == 1 && c == 2);
}

// One side's diagonal test (sections s0, s0 + 1). Returns true when it chose the pair.
bool DiagonalSide(EngineBArea& b, const EngineStateHead& head, int s0, double across, double along,
                  bool vertical) {
    // The references are this side's diagonal quads, built earlier in DecideFour. A local copy is
    // edited so the stored quads stay intact.
    const int countA = b.diagonalCount[s0];
    const int countB = b.diagonalCount[s0 + 1];
    TouchCandidate* refs = vertical ? b.diagonal34 : b.diagonal12;
    TouchCandidate reference[4];
    for (int i = 0; i < 4; ++i)
        reference[i] = refs[i];
    const TouchCandidate* c = b.candidates;
    // With fewer than two runs in a section, only the one-and-two case is tried, and only when no
    // candidate lies near the sides this section pair spans and the along-side spread is below
    // kNearDelta.
    if (countA < 2 || countB < 2) {
        if (!OneAndTwo(countA, countB))
            return false;
        const bool near = std::any_of(c, c + 4, [&](const TouchCandidate& k) {
            return vertical ? NearVerticalSides(head, k) : NearHorizontalSides(head, k);
        });
        if (near || !(along < kNearDelta))
            return false;
        // With one and two runs, only entries 0 and 1 are fresh quads, so entry 3 is filled with a
        // copy of entry 1 before the four-entry call.
        reference[3] = reference[1];
        return ChooseQuadDiagonal(&head, c, 4, reference, 4, 2, b.pair);
    }
    // Both sections split, but the candidates do not differ across this side (zero or NaN). The
    // axis is flagged not resolvable, and DecideFour and tracking read that flag.
    if (!(across > 0)) {
        (vertical ? b.resolvableY : b.resolvableX) = 0;
        return false;
    }
    return ChooseQuadDiagonal(&head, c, 4, reference, 4, 2, b.pair);
}

// All four candidates packed into one corner choose the pair by that corner alone. Example with g
// = 4 and nX = 100: lo = 6 and hiX = 93, so four candidates with x ≤ 6 and y ≥ hiY choose pair (0,
// 3).
bool CornerRule(EngineBArea& b, const EngineStateHead& head) {
    const double lo = head.group + 2;
    const double hiX = head.nX - lo - 1;
    const double hiY = head.nY - lo - 1;
    const TouchCandidate* c = b.candidates;
    const auto all = [&](auto test) { return std::all_of(c, c + 4, test); };
    const auto choose = [&](int i) {
        b.pair[0] = i;
        b.pair[1] = 3 - i;
        return true;
    };
    if (all([&](const TouchCandidate& k) { return k.x <= lo && k.y >= hiY; }))
        return choose(0);
    if (all([&](const TouchCandidate& k) { return k.x >= hiX && k.y >= hiY; }))
        return choose(1);
    if (all([&](const TouchCandidate& k) { return k.x <= lo && k.y <= lo; }))
        return choose(1);
    if (all([&](const TouchCandidate& k) { return k.x >= hiX && k.y <= lo; }))
        return choose(0);
    return false;
}

// Reference points collected step by step; the first step that succeeds chooses the pair.
void NearestPairRule(EngineBArea& b, const EngineStateHead& head) {
    const TouchCandidate* c = b.candidates;
    const RunList* d = b.diagonal;
    const int* n = b.diagonalCount;
    // The steps are: one side with one-and-two runs; every side whose two sections both have runs;
    // only with all candidates near an edge, quads across sides (0 with 3, 1 with 2); and finally
    // straight runs crossed with diagonal runs. References accumulate, so later steps also weigh
    // earlier points.
    b.referenceCount = 0;
    if (OneAndTwo(n[0], n[1]))
        AddReferences(b, head, d[0].lines, n[0], d[1].lines, n[1]);
    else if (OneAndTwo(n[2], n[3]))
        AddReferences(b, head, d[2].lines, n[2], d[3].lines, n[3]);
    if (b.referenceCount > 0 && ChooseNearestPair(c, b.references, b.referenceCount, b.pair))
        return;
    if (n[0] > 0 && n[1] > 0)
        AddReferences(b, head, d[0].lines, n[0], d[1].lines, n[1]);
    if (n[2] > 0 && n[3] > 0)
        AddReferences(b, head, d[2].lines, n[2], d[3].lines, n[3]);
    if (ChooseNearestPair(c, b.references, b.referenceCount, b.pair))
        return;
    if (!AllCandidatesNearEdge(head, c))
        return;
    AddReferences(b, head, d[0].lines, n[0], d[3].lines, n[3]);
    AddReferences(b, head, d[1].lines, n[1], d[2].lines, n[2]);
    if (ChooseNearestPair(c, b.references, b.referenceCount, b.pair))
        return;
    // Straight runs of the vertical side cross the horizontal side's diagonal sections (0, 1), and
    // straight runs of the horizontal side cross sections 2 and 3.
    const int straightY = std::min(b.straightY.count, 2);
    const int straightX = std::min(b.straightX.count, 2);
    AddReferences(b, head, b.straightY.lines, straightY, d[0].lines, n[0]);
    AddReferences(b, head, b.straightY.lines, straightY, d[1].lines, n[1]);
    AddReferences(b, head, b.straightX.lines, straightX, d[2].lines, n[2]);
    AddReferences(b, head, b.straightX.lines, straightX, d[3].lines, n[3]);
    // If even this step finds no reference, pair keeps whatever it held before; DecideFour clamps
    // the index.
    ChooseNearestPair(c, b.references, b.referenceCount, b.pair);
}

void DecideFour(EngineBArea& b, const EngineStateHead& head) {
    const TouchCandidate* c = b.candidates;
    // With no diagonal run anywhere, nothing can tell real points from ghosts, so the frame is
    // flagged to be skipped with no touches.
    const bool anyDiagonal = std::any_of(b.diagonalCount, b.diagonalCount + kEngineBSections,
                                         [](int count) { return count > 0; });
    if (!anyDiagonal) {
        b.skipFrame = 1;
        b.frameKind = 3;
        b.chosenCount = 0;
        return;
    }
    // Candidates are in grid order (x run i, y run j at index 2i + j). c[0] and c[1] differ only
    // in the y run and c[0] and c[2] only in the x run, so dY is the spread across the horizontal
    // side and dX the spread along it.
    const double dY = std::fabs(c[0].y - c[1].y);
    const double dX = std::fabs(c[0].x - c[2].x);
    b.diagonal12Count = QuadsOfLists(b.diagonal[0].lines, b.diagonalCount[0], b.diagonal[1].lines,
                                     b.diagonalCount[1], b.scratchQuad, b.diagonal12);
    b.diagonal34Count = QuadsOfLists(b.diagonal[2].lines, b.diagonalCount[2], b.diagonal[3].lines,
                                     b.diagonalCount[3], b.scratchQuad, b.diagonal34);
    // Order matters: the corner rule comes first, then the horizontal side's diagonals, then the
    // vertical side's; the first rule that succeeds wins.
    bool chosen = CornerRule(b, head);
    if (!chosen)
        chosen = DiagonalSide(b, head, 0, dY, dX, false);
    if (!chosen)
        chosen = DiagonalSide(b, head, 2, dX, dY, true);
    // No rule chose and neither axis is flagged resolvable, so all four points go out as kind 2
    // and tracking considers them all.
    if (!chosen && !b.resolvableX && !b.resolvableY) {
        for (int i = 0; i < 4; ++i)
            b.chosen[i] = c[i];
        b.chosenCount = 4;
        b.frameKind = 2;
        return;
    }
    if (!chosen)
        NearestPairRule(b, head);
    // The reported pair is c[i] with its diagonal opposite c[3 - i]. Kind 0 is pair (0, 3) and
    // kind 1 is pair (1, 2); KindHeld compares these kinds across frames.
    const int i = std::clamp(b.pair[0], 0, 3);
    b.chosen[0] = c[i];
    b.chosen[1] = c[3 - i];
    b.chosenCount = 2;
    b.frameKind = (i == 0 || i == 3) ? 0 : 1;
}

// Centre of the first runs of two diagonal sections within a window of beams, or (-1, -1).
TouchCandidate WindowCentre(EngineBArea& b, const EngineStateHead& head, int s0, double from,
                            double to) {
    TouchCandidate none{};
    none.x = none.y = -1;
    // Example with 96 beams: from = -3.5 and to = 20.2 give lo = 0 and hi = 20. A window whose end
    // lies below 0 gives hi = -1 and returns none.
    const int last = b.sectionBeams[s0] - 1;
    // The window may reach below the first beam or past the last one of the section.
    const int lo = static_cast<int>(std::clamp(std::floor(from), 0.0, static_cast<double>(last)));
    const int hi = static_cast<int>(std::clamp(std::floor(to), -1.0, static_cast<double>(last)));
    if (!(from <= to) || hi < lo)
        return none;
    // The rescans overwrite the area's run lists for these two sections with runs from the window
    // only.
    RunList* lists[2] = {&b.diagonal[s0], &b.diagonal[s0 + 1]};
    for (int k = 0; k < 2; ++k) {
        FindDiagonalRuns(head, b.sectionOffset[s0 + k], s0 + k, lo, hi, *lists[k]);
        if (lists[k]->count == 0)
            return none;
    }
    return QuadOfRuns(lists[0]->lines[0], lists[1]->lines[0], b.scratchQuad);
}

void DecideLarge(EngineBArea& b, const EngineStateHead& head) {
    const TouchCandidate first = b.candidates[0];
    const TouchCandidate last = b.candidates[b.candidateCount - 1];
    const double dx = last.x - first.x;
    const double dy = last.y - first.y;
    const double spread = std::max(std::fabs(dx), std::fabs(first.y - last.y));
    b.frameKind = 3;
    // One compact contact. The first frame only stores the midpoint. The second picks the axis
    // whose midpoint moved more and starts the position. Later frames update only that axis, from
    // the first candidate.
    if (spread < kLargeSpread) {
        const BeamPoint mid{(first.x + last.x) / 2, (first.y + last.y) / 2};
        if (b.largeForm != 1)
            b.largeFrames = 0;
        b.largeForm = 1;
        b.largeTouch = 1;
        if (b.largeFrames == 0) {
            b.largeStored = mid;
        } else if (b.largeFrames == 1) {
            // Example: stored (20, 30) and new midpoint (23, 31) give mx = 3 and my = 1. So x
            // follows first.x and y stays at this frame's mid.y.
            const double mx = std::fabs(std::fabs(mid.x) - b.largeStored.x);
            const double my = std::fabs(std::fabs(mid.y) - b.largeStored.y);
            b.largeFollowsX = mx >= my;
            b.largePosition =
                b.largeFollowsX ? BeamPoint{first.x, mid.y} : BeamPoint{mid.x, first.y};
        } else if (b.largeFollowsX) {
            b.largePosition.x = first.x;
        } else {
            b.largePosition.y = first.y;
        }
        // Saturates at 3. The touch is reported from the second consecutive compact frame on;
        // tracking skips the first one (largeFrames == 1).
        b.largeFrames = static_cast<std::uint8_t>(std::min(b.largeFrames + 1, 3));
        b.chosen[0] = TouchCandidate{};
        b.chosen[0].x = b.largePosition.x;
        b.chosen[0].y = b.largePosition.y;
        b.chosenCount = b.largeFrames >= 2 ? 1 : 0;
        return;
    }
    b.largeForm = 2;
    b.largeFrames = 0;
    const double g = head.group;
    TouchCandidate centre[2];
    // Splits the spread axis into two windows, [first - g, mid + g] and [mid - g, last + g], which
    // overlap by 2g around the midpoint.
    if (std::fabs(dx) >= std::fabs(dy) || dx > kWideSpread) {
        const double mid = (first.x + last.x) / 2;
        centre[0] = WindowCentre(b, head, 0, first.x - g, mid + g);
        centre[1] = WindowCentre(b, head, 0, mid - g, last.x + g);
    } else {
        const double mid = (first.y + last.y) / 2;
        centre[0] = WindowCentre(b, head, 2, first.y - g, mid + g);
        centre[1] = WindowCentre(b, head, 2, mid - g, last.y + g);
    }
    const bool found = centre[0].x >= 0 && centre[0].y >= 0 && centre[1].x >= 0 && centre[1].y >= 0;
    b.chosen[0] = first;
    b.chosen[1] = last;
    // Example: first (10, 10), last (50, 40), centres (12, 38) and (48, 12). Then 26 × -36 < 0, so
    // the touches are reported at (50, 10) and (10, 40).
    if (found && (centre[0].y - centre[1].y) * (centre[0].x - centre[1].x) < 0) {
        b.chosen[0].x = last.x;
        b.chosen[0].y = first.y;
        b.chosen[1].x = first.x;
        b.chosen[1].y = last.y;
    }
    b.chosenCount = 2;
}

}  // namespace

bool ChooseNearestPair(const TouchCandidate* corners, const TouchCandidate* references, int count,
                       std::int32_t* pair) {
    if (count <= 0)
        return false;
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < 4; ++i) {
        for (int r = 0; r < count; ++r) {
            const double d =
                std::hypot(corners[i].x - references[r].x, corners[i].y - references[r].y);
            // Strict comparison, so on equal distances the lower corner index wins. Example: if
            // corner 2 has the smallest distance to any reference, the pair is (2, 1).
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
    }
    pair[0] = best;
    pair[1] = 3 - best;
    return true;
}

bool AllCandidatesNearEdge(const EngineStateHead& head, const TouchCandidate* corners) {
    return std::all_of(corners, corners + 4, [&](const TouchCandidate& c) {
        return NearHorizontalSides(head, c) || NearVerticalSides(head, c);
    });
}

void DecideCandidatesB(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineBArea& b = *state.family.b;
    const int runsX = b.straightX.count;
    const int runsY = b.straightY.count;
    // Defaults are no touches and kind 3, which KindHeld neither records nor holds.
    b.frameKind = 3;
    b.chosenCount = 0;
    // Large path: a side with three or more runs while both sides have at least one.
    if ((runsX > 2 || runsY > 2) && runsX > 0 && runsY > 0) {
        DecideLarge(b, head);
        return;
    }
    b.largeForm = 0;
    b.largeFrames = 0;
    const int q = b.candidateCount;
    // Two runs per side give four candidates: two real points and two ghosts.
    if (q == 4) {
        DecideFour(b, head);
        return;
    }
    // One or two candidates are the touches; a crowd with no run on a side gives none.
    const int n = q <= 2 ? q : 0;
    for (int i = 0; i < n; ++i)
        b.chosen[i] = b.candidates[i];
    b.chosenCount = n;
}

}  // namespace yolusb::engines
