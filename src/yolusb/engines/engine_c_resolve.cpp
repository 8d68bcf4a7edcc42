// Engine C, second half of a frame: which of the shadow crossings are real touches. Up to two
// shadows per axis (the small regime) the long diagonal beams break the tie between the two
// pairings; with more shadows the frame is either one close cluster or a spread whose corners
// the diagonals pick. The chosen points then go to the tracker.
#include <algorithm>
#include <cmath>

#include "yolusb/engines/engine_c.h"
#include "yolusb/engines/engine_c_internal.h"

namespace yolusb::engines {

namespace {

using detail::BeamState;
using detail::CrossShadows;
using detail::DiagonalAt;
using detail::DiagonalLine;
using detail::Distance;
using detail::GroupScan;
using detail::kXMinus;
using detail::kXPlus;
using detail::kYMinus;
using detail::kYPlus;
using detail::Sides;

// Resolve modes kept in resolveMode. Their numeric order matters: UpdateHistories feeds every mode
// above kSpreadNone (spread anti, spread main, merged) into its second history.
enum Mode : std::uint8_t {
    kPairMain = 0,
    kPairAnti = 1,
    kAsTheyAre = 2,
    kSpreadNone = 3,
    kSpreadAnti = 4,
    kSpreadMain = 5,
    kMerged = 6,
};

// In lights. The crossings of one side's two diagonal arrays tell the two pairings of four
// candidates apart only when the candidates lie far enough apart along the other axis: the X
// diagonals need their rows more than 2.5 apart, the Y diagonals their columns more than 3.5.
constexpr double kXDiagonalMinRowGap = 2.5;
constexpr double kYDiagonalMinColumnGap = 3.5;
// A diagonal group belongs to the four candidates when its middle lies within this many lights
// beyond their span.
constexpr double kGroupWindow = 10;
// Farther than any two points of a frame: the start of a nearest-distance search.
constexpr double kFarDistance = 100000.0;
// A reference crossing this close to a candidate (in lights) settles the pair on its own.
constexpr double kTrustedNearestDistance = 10;
// The corner test reads the diagonals as rising this many lights across the frame, whatever the
// scan interval.
constexpr int kCornerDiagonalStep = 8;
// Lights: shadows spread wider than this along X are tested on the X diagonals even when they
// spread farther along Y.
constexpr double kWideSpreadX = 40;

// Truncation toward zero that stays defined for any value a corrupt frame could lead to.
int Trunc(double v) {
    // NaN is the only value unequal to itself, and it becomes 0. The clamp keeps the cast to int
    // defined for infinities and huge values, e.g. 3.0e9 truncates to 1000000 instead of
    // overflowing.
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

// Every field besides x and y is value-initialised, so the candidate carries nothing over from
// earlier frames.
TouchCandidate PointAt(double x, double y) {
    TouchCandidate p{};
    p.x = x;
    p.y = y;
    return p;
}

TouchCandidate PointAt(const BeamPoint& p) {
    return PointAt(p.x, p.y);
}

// Half-open on the far sides: a point at x == nX is outside here but inside for InsideClosed.
bool InsideOpen(const EngineStateHead& head, const TouchCandidate& p) {
    return p.x >= 0 && p.x < head.nX && p.y >= 0 && p.y < head.nY;
}

bool InsideClosed(const EngineStateHead& head, const TouchCandidate& p) {
    return p.x >= 0 && p.x <= head.nX && p.y >= 0 && p.y <= head.nY;
}

// resetRequest is 1 only on the frame the regime changes, and 0 on every frame it stays. Entering
// the cluster regime also zeroes clusterCount, so ClusterRegime starts over with its two frames of
// reporting nothing.
void EnterRegime(EngineCArea& c, RegimeC regime) {
    if (c.regime != regime) {
        c.regime = regime;
        c.resetRequest = 1;
        if (regime == RegimeC::Cluster) {
            c.clusterCount = 0;
        }
    } else {
        c.resetRequest = 0;
    }
}

}  // namespace

// ---- Routines of ghost resolution --------------------------------------------------------

bool TouchEngineC_NearestPair(EngineState& state, const TouchCandidate* candidates, int count,
                              const TouchCandidate* reference, int referenceCount,
                              std::int32_t* pair) {
    // Empty input leaves `pair` and nearestDistance untouched and returns false.
    if (count == 0 || referenceCount == 0) {
        return false;
    }
    int best = 0;
    double bestDistance = 0;
    // For each candidate this finds its distance to the closest reference point. The candidate
    // with the smallest such distance wins, and the strict comparison keeps the lower index on a
    // tie.
    for (int i = 0; i < count; ++i) {
        double nearest = kFarDistance;
        for (int r = 0; r < referenceCount; ++r) {
            nearest = std::min(nearest, Distance(candidates[i].x, candidates[i].y, reference[r].x,
                                                 reference[r].y));
        }
        if (i == 0 || nearest < bestDistance) {
            best = i;
            bestDistance = nearest;
        }
    }
    pair[0] = best;
    // Four candidates are stored as X shadow times two plus Y shadow, so 3 - best is the opposite
    // corner. Best 1 (first X, second Y) pairs with 2 (second X, first Y); this needs exactly four
    // candidates.
    pair[1] = 3 - best;
    // Kept for Fallbacks, which trusts its second stage only when this distance is under
    // kTrustedNearestDistance.
    state.family.cd->c.nearestDistance = bestDistance;
    return true;
}

// Candidates 0 and 3 bound the span on the chosen axis. The window widens it by kGroupWindow each
// way and moves it w lights lower for the shifted arrays. Example: candidate x 20 and 30, w 8,
// shifted: groups whose middle lies in [2, 32] stay. Kept groups are compacted to the front of
// `groups` in their order.
int TouchEngineC_FilterGroups(const TouchCandidate* candidates, int /*count*/, ShadowEdges* groups,
                              int groupCount, bool axisX, bool shifted, int w) {
    const double shift = shifted ? -w : 0;
    const double low = (axisX ? candidates[0].x : candidates[0].y) - kGroupWindow + shift;
    const double high = (axisX ? candidates[3].x : candidates[3].y) + kGroupWindow + shift;
    int kept = 0;
    for (int g = 0; g < groupCount; ++g) {
        const ShadowEdges& group = groups[g];
        // The middle is taken from the start points (x0 or y0) of the group's two edge lines.
        const double middle =
            axisX ? (group.first.x0 + group.second.x0) / 2 : (group.first.y0 + group.second.y0) / 2;
        if (middle >= low && middle <= high) {
            groups[kept++] = group;
        }
    }
    return kept;
}

bool TouchEngineC_PairInsideBorder(const EngineState& state, bool axisY) {
    const EngineStateHead& head = state.head;
    const TouchCandidate* c = state.family.cd->c.candidates;
    // Example: group 8 and nY 60 give b = 6, so both candidates need 6 < y < 53, strict on both
    // ends.
    const double b = head.group - 2;
    const int n = axisY ? head.nY : head.nX;
    for (int i = 0; i < 2; ++i) {
        const double v = axisY ? c[i].y : c[i].x;
        if (!(b < v && v < n - b - 1)) {
            return false;
        }
    }
    return true;
}

bool TouchEngineC_ConfirmPair(EngineState& state, const ShadowEdges* p, const ShadowEdges* q) {
    EngineCArea& c = state.family.cd->c;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Slot i*2+j holds the crossing of group i of p with group j of q.
            c.crossX[i * 2 + j] = PointAt(CrossShadows(p[i], q[j]));
        }
    }
    // Only the crossings p0×q0 and p1×q1 are compared; slot 1 takes the second so that slots 0 and
    // 1 hold those two.
    c.crossX[1] = c.crossX[3];
    const TouchCandidate& a = c.candidates[0];
    const TouchCandidate& b = c.candidates[1];
    const double d[4] = {Distance(a.x, a.y, c.crossX[0].x, c.crossX[0].y),
                         Distance(a.x, a.y, c.crossX[1].x, c.crossX[1].y),
                         Distance(b.x, b.y, c.crossX[0].x, c.crossX[0].y),
                         Distance(b.x, b.y, c.crossX[1].x, c.crossX[1].y)};
    // The smallest of the four distances picks the matching. For k 0 or 3, candidate 0 goes with
    // crossing 0 and candidate 1 with crossing 1; for k 1 or 2 they go the other way round.
    int k = 0;
    for (int i = 1; i < 4; ++i) {
        if (d[i] < d[k]) {
            k = i;
        }
    }
    const double limit = c.agreementDistance;
    // Both distances of the picked matching have to stay under agreementDistance; one close match
    // alone does not confirm.
    return k == 0 || k == 3 ? d[0] < limit && d[3] < limit : d[1] < limit && d[2] < limit;
}

// Counts the blocked diagonal beams through (x, y). For each of the four arrays the point gives a
// fractional bit index u, and up to two bits around u are read, so the result lies between 0 and
// 8.
int TouchEngineC_CountDiagonalHits(const EngineState& state, double x, double y) {
    const EngineStateHead& head = state.head;
    const Sides sides = detail::SidesOf(head);
    const double lastX = head.nX - 1;
    const double lastY = head.nY - 1;
    // The families are counted from the sides the emitters sit on: a mirrored layout is read
    // through the mirrored point.
    const double mx = sides.ex == 0 ? x : lastX - x;
    const double my = sides.ey == lastY ? y : lastY - y;
    const int step = kCornerDiagonalStep;
    // Each array's beams are taken to rise kCornerDiagonalStep lights across the frame; u is the
    // fractional bit index of the beam through the mirrored point. For array 1, u = mx - step at
    // my = lastY.
    const double u[4] = {mx + (lastY - my) / (-lastY / step), mx - my / (lastY / step),
                         my - step * mx / lastX, my + step * mx / lastX - step};
    int hits = 0;
    for (int f = 0; f < 4; ++f) {
        const auto array = static_cast<detail::Diagonal>(f);
        const int n = f < 2 ? head.nX : head.nY;
        int bits[2] = {-1, -1};
        // u in (-1, 0) reads bit 0 only, and u in [n - step - 1, n - step) reads only the last
        // bit. A u inside reads its floor and the bit after, e.g. 12.4 reads bits 12 and 13; any
        // other u reads nothing.
        if (u[f] > -1 && u[f] < 0) {
            bits[0] = 0;
        } else if (u[f] >= n - step - 1 && u[f] < n - step) {
            bits[0] = n - step - 1;
        } else if (u[f] >= 0 && u[f] < n - step - 1) {
            bits[0] = static_cast<int>(u[f]);
            bits[1] = bits[0] + 1;
        }
        for (int bit : bits) {
            hits += bit >= 0 && DiagonalAt(head, array, bit) == BeamState::Blocked;
        }
    }
    return hits;
}

// Decides only when all four candidates sit within a group width of one corner's two sides. It
// returns one candidate of the pair to report, whose partner is 3 minus it, or -1 otherwise.
int TouchEngineC_ResolveCorner(const EngineState& state) {
    const EngineStateHead& head = state.head;
    const EngineCArea& c = state.family.cd->c;
    if (c.candidateCount != 4) {
        return -1;
    }
    int h[4];
    for (int i = 0; i < 4; ++i) {
        h[i] = TouchEngineC_CountDiagonalHits(state, c.candidates[i].x, c.candidates[i].y);
    }
    const double w = head.group;
    const double farX = head.nX - w - 1;
    const double farY = head.nY - w - 1;
    auto all = [&](auto inside) { return std::all_of(c.candidates, c.candidates + 4, inside); };
    // In each corner, a candidate with no blocked diagonals rules out its own pairing. Here h[2]
    // == 0 gives pair (0, 3); otherwise candidate 1 needs strictly more hits than 0 and 3 to pick
    // pair (1, 2). The other corners follow the same pattern with their own candidates.
    if (all([&](const TouchCandidate& p) { return p.x <= w && p.y >= farY; })) {
        return h[2] == 0 ? 0 : (h[1] > h[0] && h[1] > h[3] ? 1 : 0);
    }
    if (all([&](const TouchCandidate& p) { return p.x >= farX && p.y >= farY; })) {
        return h[0] == 0 ? 1 : (h[3] > h[1] && h[3] > h[2] ? 3 : 1);
    }
    if (all([&](const TouchCandidate& p) { return p.x <= w && p.y <= w; })) {
        return h[3] == 0 ? 1 : (h[0] > h[1] && h[0] > h[2] ? 0 : 1);
    }
    if (all([&](const TouchCandidate& p) { return p.x >= farX && p.y <= w; })) {
        return h[1] == 0 ? 0 : (h[2] > h[0] && h[2] > h[3] ? 2 : 0);
    }
    return -1;
}

namespace {

// ---- Small regime ----------------------------------------------------------------------

void TwoCandidates(EngineState& state, int nx) {
    // Two candidates mean two shadows on one axis and one on the other, with nx telling which. The
    // routine sets only hold and the crossings in crossX; both candidates are reported either way.
    const EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    const Sides sides = detail::SidesOf(head);
    const int gXp = detail::ScanDiagonal(state, sides, kXPlus, false);
    const int gXm = detail::ScanDiagonal(state, sides, kXMinus, false);
    // Y group counts are capped at 2 while X counts are not, so only the X side can reach the
    // too-many-groups branch.
    const int gYp = std::min(detail::ScanDiagonal(state, sides, kYPlus, false), 2);
    const int gYm = std::min(detail::ScanDiagonal(state, sides, kYMinus, false), 2);
    const double w = head.group;
    // The pair passes when ConfirmPair matches it. It also passes when the two reference crossings
    // lie closer than crossingMergeDistance, where they cannot tell the candidates apart.
    auto confirm = [&](const ShadowEdges* p, const ShadowEdges* q) {
        c.hold = TouchEngineC_ConfirmPair(state, p, q) ? 0 : 1;
        if (Distance(c.crossX[0].x, c.crossX[0].y, c.crossX[1].x, c.crossX[1].y) <
            c.crossingMergeDistance) {
            c.hold = 0;
        }
    };
    // True when the gap between the end of group 0 and the start of group 1 of an array exceeds
    // two group widths; with w 8 that is more than 16 lights.
    auto apart = [&](int array, bool xAxis) {
        const ShadowEdges* g = c.groups[array];
        const double a = xAxis ? g[0].second.x0 : g[0].second.y0;
        const double b = xAxis ? g[1].first.x0 : g[1].first.y0;
        return std::fabs(a - b) > 2 * w;
    };
    // No diagonal check is possible here. Hold is set when both candidates lie inside the border
    // band; otherwise hold is set only when previousCandidateCount is not 2.
    auto withoutCheck = [&](bool axisY) {
        if (TouchEngineC_PairInsideBorder(state, axisY)) {
            c.hold = 1;
        } else {
            c.hold = c.previousCandidateCount != 2 ? 1 : 0;
        }
    };
    // Two X shadows: the X diagonals come first. They cross each other when both show two groups,
    // or cross the straight X shadows when only one does; the Y diagonals are used only when their
    // groups lie far enough apart.
    if (nx == 2) {
        if (gXp == 2 && gXm == 2) {
            confirm(c.groups[kXPlus], c.groups[kXMinus]);
        } else if (gXp == 2) {
            confirm(c.shadowsX, c.groups[kXPlus]);
        } else if (gXm == 2) {
            confirm(c.shadowsX, c.groups[kXMinus]);
        } else if (gXp > 2 || gXm > 2) {
            // Too many groups to tell anything: reported as they are.
        } else if (gYp == 2 && gYm == 2 && (apart(kYPlus, false) || apart(kYMinus, false))) {
            confirm(c.groups[kYPlus], c.groups[kYMinus]);
        } else {
            withoutCheck(false);
        }
        return;
    }
    // Two Y shadows: the same order with the axes swapped.
    if (gYp == 2 && gYm == 2) {
        confirm(c.groups[kYPlus], c.groups[kYMinus]);
    } else if (gYp == 2) {
        confirm(c.shadowsY, c.groups[kYPlus]);
    } else if (gYm == 2) {
        confirm(c.shadowsY, c.groups[kYMinus]);
    } else if (gXp == 2 && gXm == 2 && (apart(kXPlus, true) || apart(kXMinus, true))) {
        confirm(c.groups[kXPlus], c.groups[kXMinus]);
    } else {
        withoutCheck(true);
    }
}

// Appends the crossings of groups a[0..na) with b[0..nb) that pass `keep`.
template <typename Keep>
int AddCrossings(TouchCandidate* out, int count, const ShadowEdges* a, int na, const ShadowEdges* b,
                 int nb, Keep keep) {
    // The reference list is full at kEngineCReferencePoints; later crossings are dropped while the
    // loops still run.
    for (int i = 0; i < na; ++i) {
        for (int j = 0; j < nb; ++j) {
            const TouchCandidate p = PointAt(CrossShadows(a[i], b[j]));
            if (keep(p) && count < kEngineCReferencePoints) {
                out[count++] = p;
            }
        }
    }
    return count;
}

// Steps after the diagonal decisions failed: nearest candidate to some reference crossing.
bool Fallbacks(EngineState& state, const int f[4], int nx, int ny) {
    // Four stages, each feeding reference crossings to TouchEngineC_NearestPair, and the first
    // that yields a pair ends the search. f holds the filtered group counts (0 to 2) per array.
    // crossX and crossY hold fXp*fXm and fYp*fYm crossings, as FourCandidates computed them.
    const EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    auto inside = [&](const TouchCandidate& p) { return InsideOpen(head, p); };
    auto any = [](const TouchCandidate&) { return true; };
    auto nearest = [&](int count) {
        return TouchEngineC_NearestPair(state, c.candidates, 4, c.reference, count, c.resolvedPair);
    };
    const int fXp = f[kXPlus], fXm = f[kXMinus], fYp = f[kYPlus], fYm = f[kYMinus];
    const int xCross = fXp * fXm;
    const int yCross = fYp * fYm;

    int count = 0;
    auto copyFrom = [&](const TouchCandidate* list, int n, auto keep) {
        for (int i = 0; i < n; ++i) {
            if (keep(list[i]) && count < kEngineCReferencePoints) {
                c.reference[count++] = list[i];
            }
        }
    };
    // Stage one: when one X array shows two groups and the other one, the X crossings inside the
    // area are used. The same holds for Y; failing both, all X crossings are used, which may be
    // none.
    if ((fXp > 1 && fXm == 1) || (fXm > 1 && fXp == 1)) {
        copyFrom(c.crossX, xCross, inside);
    } else if ((fYp > 1 && fYm == 1) || (fYm > 1 && fYp == 1)) {
        copyFrom(c.crossY, yCross, inside);
    } else {
        copyFrom(c.crossX, xCross, any);
    }
    if (count > 0 && nearest(count)) {
        return true;
    }

    // Stage two: crossings of both axes inside the area, accepted only when the winner lies within
    // kTrustedNearestDistance. A rejected result still stays in resolvedPair and nearestDistance.
    count = 0;
    if (fXp >= 1 && fXm >= 1) {
        copyFrom(c.crossX, xCross, inside);
    }
    if (fYp >= 1 && fYm >= 1) {
        copyFrom(c.crossY, yCross, inside);
    }
    if (count > 0 && nearest(count) && c.nearestDistance < kTrustedNearestDistance) {
        return true;
    }

    // Stage three keeps stage two's reference points and adds crossings of an X diagonal with a Y
    // diagonal. X+ is crossed with Y- when both have groups, else X- with Y+ when those do.
    if (fXp < 1 || fYm < 1) {
        if (fXm >= 1 && fYp >= 1) {
            count = AddCrossings(c.reference, count, c.groups[kXMinus], fXm, c.groups[kYPlus], fYp,
                                 inside);
        }
    } else {
        count =
            AddCrossings(c.reference, count, c.groups[kXPlus], fXp, c.groups[kYMinus], fYm, inside);
    }
    if (count > 0 && nearest(count)) {
        return true;
    }

    auto closed = [&](const TouchCandidate& p) { return InsideClosed(head, p); };
    // Stage four starts afresh, crossing every diagonal group with the other axis's straight
    // shadows, edges included. Finding nothing sets hold, and the function returns true in every
    // case.
    count = 0;
    count = AddCrossings(c.reference, count, c.groups[kXPlus], fXp, c.shadowsY, ny, closed);
    count = AddCrossings(c.reference, count, c.groups[kXMinus], fXm, c.shadowsY, ny, closed);
    count = AddCrossings(c.reference, count, c.groups[kYPlus], fYp, c.shadowsX, nx, closed);
    count = AddCrossings(c.reference, count, c.groups[kYMinus], fYm, c.shadowsX, nx, closed);
    if (count == 0) {
        c.hold = 1;
    } else {
        nearest(count);
    }
    return true;
}

// Order of attempts: a corner decision, then merging two close shadows, then the diagonal choice,
// then Fallbacks. Without any pairing, all four candidates are reported.
int FourCandidates(EngineState& state, int nx, int ny) {
    const EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    TouchCandidate* cand = c.candidates;
    const int corner = TouchEngineC_ResolveCorner(state);
    if (corner >= 0) {
        c.chosen[0] = cand[corner];
        c.chosen[1] = cand[3 - corner];
        return 2;
    }
    // gapX is the distance between the two X shadows, gapY the distance between the two Y shadows.
    const double gapX = std::fabs(cand[0].x - cand[2].x);
    const double gapY = std::fabs(cand[0].y - cand[1].y);
    // The closer pair of shadows is merged when under mergeDistance. Example: candidates (10,30),
    // (10,31.5), (30,30), (30,31.5) with mergeDistance above 1.5 give gapY 1.5 and report
    // (10,30.75) and (30,30.75).
    if ((gapX >= gapY && gapY < c.mergeDistance) || (gapX < gapY && gapX < c.mergeDistance)) {
        if (gapX >= gapY) {
            cand[0].y = (cand[0].y + cand[1].y) / 2;
            cand[1].x = cand[2].x;
            cand[1].y = (cand[2].y + cand[3].y) / 2;
        } else {
            // X merge: both points take the mean x of the two X shadows and keep the y of the two
            // Y shadows.
            cand[0].x = (cand[0].x + cand[2].x) / 2;
            cand[1].x = cand[0].x;
        }
        c.chosen[0] = cand[0];
        c.chosen[1] = cand[1];
        c.resolveMode = kMerged;
        return 2;
    }
    const int w = head.group;
    // Any candidate closer than w to the low side, or beyond n - w, blocks the one-sided diagonal
    // choice on that axis.
    auto nearBorder = [&](bool axisX) {
        return std::any_of(cand, cand + 4, [&](const TouchCandidate& p) {
            const double v = axisX ? p.x : p.y;
            const int n = axisX ? head.nX : head.nY;
            return v < w || v > n - w;
        });
    };
    bool bx = nearBorder(true);
    bool by = nearBorder(false);
    // Without border contact, the flag is also set when the first two straight runs lie more than
    // runGapThreshold apart.
    if (!bx) {
        bx = c.runsX[1].start - c.runsX[0].end > c.runGapThreshold;
    }
    if (!by) {
        by = c.runsY[1].start - c.runsY[0].end > c.runGapThreshold;
    }

    const Sides sides = detail::SidesOf(head);
    int f[4];
    // Each array is scanned strictly, narrowed to groups near the candidates and capped at two.
    // The plus arrays use the window shifted by -w.
    for (int a = 0; a < 4; ++a) {
        const auto array = static_cast<detail::Diagonal>(a);
        const int found = detail::ScanDiagonal(state, sides, array, true);
        const bool axisX = a < 2;
        const bool shifted = a == kXPlus || a == kYPlus;
        f[a] =
            std::min(TouchEngineC_FilterGroups(cand, 4, c.groups[a], found, axisX, shifted, w), 2);
        c.groupCount[a] = f[a];
    }
    for (int i = 0; i < f[kXPlus]; ++i) {
        for (int j = 0; j < f[kXMinus]; ++j) {
            // Slot i*fXm+j; with two groups on each array, all four slots are filled.
            c.crossX[i * f[kXMinus] + j] =
                PointAt(CrossShadows(c.groups[kXPlus][i], c.groups[kXMinus][j]));
        }
    }
    for (int i = 0; i < f[kYPlus]; ++i) {
        for (int j = 0; j < f[kYMinus]; ++j) {
            c.crossY[i * f[kYMinus] + j] =
                PointAt(CrossShadows(c.groups[kYPlus][i], c.groups[kYMinus][j]));
        }
    }

    auto oneSided = [](int a, int b) { return (a == 2 && b == 1) || (a == 1 && b == 2); };
    auto choose = [&](TouchCandidate* reference) {
        return ChooseQuadDiagonal(&state, cand, 4, reference, 4, 2, c.resolvedPair);
    };
    bool resolved = false;
    bool tryY = false;
    // X diagonals first. With groups 2 and 1, the two crossings sit in slots 0 and 1, and slot 3
    // gets a copy of slot 1 before the slots go to ChooseQuadDiagonal. Other short counts, or
    // border contact, pass to the Y diagonals.
    if (f[kXPlus] < 2 || f[kXMinus] < 2) {
        if (oneSided(f[kXPlus], f[kXMinus]) && !bx) {
            c.crossX[3] = c.crossX[1];
            resolved = choose(c.crossX);
        } else {
            tryY = true;
        }
    } else if (gapY <= kXDiagonalMinRowGap) {
        c.agreeA = 0;
        tryY = true;
    } else {
        resolved = choose(c.crossX);
    }
    if (!resolved && tryY) {
        // Mirror of the X step. A one-sided Y count with border contact leaves resolved and agreeB
        // as they were.
        if (f[kYPlus] < 2 || f[kYMinus] < 2) {
            if (oneSided(f[kYPlus], f[kYMinus]) && !by) {
                c.crossY[3] = c.crossY[1];
                resolved = choose(c.crossY);
            }
        } else if (gapX > kYDiagonalMinColumnGap) {
            resolved = choose(c.crossY);
        } else {
            c.agreeB = 0;
        }
    }
    // Fallbacks runs only when no choice was made and an agreement flag is still set.
    if (!resolved && (c.agreeA || c.agreeB)) {
        Fallbacks(state, f, nx, ny);
    }
    if (c.agreeA || c.agreeB) {
        // The clamp keeps the indices inside the candidate array whatever resolvedPair holds. A
        // pair starting with 1 or 2 is the anti pairing (1, 2); any other start is the main
        // pairing (0, 3).
        const int first = std::clamp(c.resolvedPair[0], 0, 3);
        const int second = std::clamp(c.resolvedPair[1], 0, 3);
        c.resolveMode = first == 1 || first == 2 ? kPairAnti : kPairMain;
        c.chosen[0] = cand[first];
        c.chosen[1] = cand[second];
        return 2;
    }
    // With no agreement left, all four crossings are reported unresolved.
    c.resolveMode = kAsTheyAre;
    for (int i = 0; i < 4; ++i) {
        c.chosen[i] = cand[i];
    }
    return 4;
}

// Here nx and ny are at most 2, so the candidate count is 0, 1, 2 or 4.
int SmallRegime(EngineState& state, int nx, int ny) {
    EngineCArea& c = state.family.cd->c;
    const int am = nx * ny;
    if (am <= 1) {
        if (am == 1) {
            c.chosen[0] = c.candidates[0];
        }
        c.resolveMode = kAsTheyAre;
        return am;
    }
    if (am == 2) {
        c.chosen[0] = c.candidates[0];
        c.chosen[1] = c.candidates[1];
        // Hold is cleared before TwoCandidates, which sets it again when its checks fail.
        c.hold = 0;
        TwoCandidates(state, nx);
        return 2;
    }
    return FourCandidates(state, nx, ny);
}

// ---- Cluster and spread regimes ------------------------------------------------------------

int ClusterRegime(EngineState& state, const TouchCandidate& first, const TouchCandidate& last) {
    // The first two frames in the cluster regime store the midpoint of the first and last
    // candidate and report nothing. The third frame locks the axis that moved more since the
    // stored midpoint. From then on only that coordinate follows the first candidate, the other
    // stays where the third frame put it, and one point is reported.
    EngineCArea& c = state.family.cd->c;
    TouchCandidate& chosen = c.chosen[0];
    c.resolveMode = kAsTheyAre;
    const double mx = (first.x + last.x) / 2;
    const double my = (first.y + last.y) / 2;
    if (c.clusterCount <= 1) {
        ++c.clusterCount;
        chosen = PointAt(mx, my);
        return 0;
    }
    if (c.clusterCount == 2) {
        // Example: stored (20, 20) and new midpoint (26, 21). X moved 6, at least the 1 that y
        // moved, so X is locked and the point becomes (first.x, 21).
        if (std::fabs(std::fabs(mx) - chosen.x) >= std::fabs(std::fabs(my) - chosen.y)) {
            chosen = PointAt(first.x, my);
            c.clusterAxisX = 1;
        } else {
            chosen = PointAt(mx, first.y);
            c.clusterAxisX = 0;
        }
        ++c.clusterCount;
    }
    if (c.clusterAxisX) {
        chosen.x = first.x;
    } else {
        chosen.y = first.y;
    }
    return 1;
}

// Straight runs again, bridging dead beams, crossed into new candidates; false when an axis
// has none.
bool Recount(EngineState& state, TouchCandidate& first, TouchCandidate& last) {
    // Dead beams are bridged here, so a run broken only by dead beams counts as one. The new
    // candidates replace the frame's ones, indexed as X run times ry plus Y run; first and last
    // are the crossings of the first and last runs.
    const EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    const int rx =
        std::min(detail::FindRuns(head, 0, head.nX, c.recountX, kEngineCRunCapacity, true),
                 kEngineCRecountRuns);
    const int ry =
        std::min(detail::FindRuns(head, head.nX, head.nY, c.recountY, kEngineCRunCapacity, true),
                 kEngineCRecountRuns);
    if (rx == 0 || ry == 0) {
        return false;
    }
    const double lastX = head.nX - 1;
    const double lastY = head.nY - 1;
    for (int i = 0; i < rx; ++i) {
        const double s = c.recountX[i].start;
        const double e = c.recountX[i].end;
        // Each X run becomes two vertical lines at its start and end, from y lastY to 0. Y runs
        // become horizontal lines from x 0 to lastX.
        c.recountLinesX[i] = ShadowEdges{{s, lastY, s, 0}, {e, lastY, e, 0}};
    }
    for (int j = 0; j < ry; ++j) {
        const double s = c.recountY[j].start;
        const double e = c.recountY[j].end;
        c.recountLinesY[j] = ShadowEdges{{0, s, lastX, s}, {0, e, lastX, e}};
    }
    for (int i = 0; i < rx; ++i) {
        for (int j = 0; j < ry; ++j) {
            c.candidates[i * ry + j] =
                PointAt(CrossShadows(c.recountLinesX[i], c.recountLinesY[j]));
        }
    }
    first = c.candidates[0];
    last = c.candidates[rx * ry - 1];
    return true;
}

// Crossing of the first X+/Y+ group with the first X-/Y- group, or (-1, -1).
TouchCandidate FirstCrossing(const EngineStateHead& head, const GroupScan& plus,
                             const GroupScan& minus, const ShadowEdges* plusList,
                             const ShadowEdges* minusList) {
    // (-1, -1) never passes InsideClosed, so it cannot be mistaken for a real crossing.
    if (plus.Count() >= 1 && minus.Count() >= 1) {
        const TouchCandidate p = PointAt(CrossShadows(plusList[0], minusList[0]));
        if (InsideClosed(head, p)) {
            return p;
        }
    }
    return PointAt(-1, -1);
}

// Both ends of the spread are found from the diagonals: a forward scan from the first candidate to
// past the middle, and a backward scan from the last candidate to before it. The slope between
// their two crossings decides between the main diagonal (first, last) and the anti diagonal.
int SpreadRegime(EngineState& state, double spreadX, double spreadY) {
    const EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    TouchCandidate first{};
    TouchCandidate last{};
    if (!Recount(state, first, last)) {
        c.resolveMode = kSpreadNone;
        return 0;
    }
    const Sides sides = detail::SidesOf(head);
    const int w = head.group;
    // The X diagonals are used when the spread is at least as wide in X as in Y, or wider than
    // kWideSpreadX lights.
    const bool xTest = spreadX >= spreadY || spreadX > kWideSpreadX;
    const detail::Diagonal plusArray = xTest ? kXPlus : kYPlus;
    const detail::Diagonal minusArray = xTest ? kXMinus : kYMinus;
    ShadowEdges* plusList = c.groups[plusArray];
    ShadowEdges* minusList = c.groups[minusArray];
    auto visit = [&](GroupScan& scan, detail::Diagonal array, int k) {
        if (k >= 0) {
            scan.Visit(DiagonalAt(head, array, k), DiagonalLine(head, sides, array, k));
        }
    };
    const double f = xTest ? first.x : first.y;
    const double l = xTest ? last.x : last.y;
    const int n = xTest ? head.nX : head.nY;
    // The truncated midpoint plus and minus one group width: where the forward scan stops and the
    // backward scan ends.
    const int middleAhead = Trunc(0.5 * f + 0.5 * l + w);
    const int middleBehind = Trunc(0.5 * f + 0.5 * l - w);

    GroupScan plus(plusList, kEngineCShadows, true);
    GroupScan minus(minusList, kEngineCShadows, true);
    if (xTest) {
        // The minus array is read w bits behind the plus array. On X the scan stops once each side
        // holds a group; on Y, once each holds two.
        for (int j = Trunc(f) - w; j < middleAhead; ++j) {
            if (j < n - w) {
                if (j >= 0) {
                    visit(plus, plusArray, j);
                }
                if (j > w) {
                    visit(minus, minusArray, j - w);
                }
            }
            if (plus.Count() >= 1 && minus.Count() >= 1) {
                break;
            }
        }
    } else {
        for (int j = Trunc(f - w); j < middleAhead; ++j) {
            if (j >= 0) {
                if (j <= n - w) {
                    visit(plus, plusArray, j);
                }
                if (j <= n) {
                    visit(minus, minusArray, j - w);
                }
            }
            if (plus.Count() >= 2 && minus.Count() >= 2) {
                break;
            }
        }
    }
    // The backward scans write into the same group lists from the start, so this crossing must be
    // taken before they run.
    const TouchCandidate a = FirstCrossing(head, plus, minus, plusList, minusList);

    GroupScan plusBack(plusList, kEngineCShadows, true);
    GroupScan minusBack(minusList, kEngineCShadows, true);
    const int from = xTest ? Trunc(l + w) - 1 : Trunc(w + l - 1);
    for (int j = from; j >= middleBehind; --j) {
        if (xTest ? j > 0 : j < n - w) {
            if (xTest ? j < n - w : j >= 0) {
                visit(plusBack, plusArray, j);
            }
            if (xTest ? j < n : j >= w) {
                visit(minusBack, minusArray, j - w);
            }
        }
        if (plusBack.Count() >= 2 && minusBack.Count() >= 2) {
            break;
        }
    }
    const TouchCandidate b = FirstCrossing(head, plusBack, minusBack, plusList, minusList);

    const bool foundA = !(a.x == -1 && a.y == -1);
    const bool foundB = !(b.x == -1 && b.y == -1);
    // If either scan found no crossing inside the area, nothing is reported.
    if (!foundA || !foundB) {
        c.resolveMode = kSpreadNone;
        return 0;
    }
    // Opposite signs of the x and y differences mean a falling line. Example: a (12, 40) and b
    // (50, 10) give 30 × -38 < 0, so the other two corners of the first/last box are reported.
    if ((a.y - b.y) * (a.x - b.x) < 0) {
        c.chosen[0] = PointAt(last.x, first.y);
        c.chosen[1] = PointAt(first.x, last.y);
        c.resolveMode = kSpreadAnti;
    } else {
        c.chosen[0] = first;
        c.chosen[1] = last;
        c.resolveMode = kSpreadMain;
    }
    return 2;
}

// Appends the mode to a three-frame history; true once three are held.
bool Remember(std::uint8_t* history, std::uint8_t& count, std::uint8_t mode) {
    // count stops at 3; after that, the oldest mode is shifted out.
    if (count < 3) {
        history[count++] = mode;
    } else {
        history[0] = history[1];
        history[1] = history[2];
        history[2] = mode;
    }
    return count == 3;
}

std::uint8_t HandOver(EngineState& state, int reported) {
    EngineCArea& c = state.family.cd->c;
    // The chosen points replace the candidates, which the tracker reads.
    for (int i = 0; i < reported; ++i) {
        c.candidates[i] = c.chosen[i];
    }
    detail::UpdateHistories(c, reported);
    // With both agreement flags clear, the tracker is given the first two entries whatever
    // `reported` holds.
    const int n = !c.agreeA && !c.agreeB ? 2 : reported;
    return TouchEngineC_Track(state, c.candidates, n);
}

}  // namespace

namespace detail {

void UpdateHistories(EngineCArea& c, int reported) {
    const std::uint8_t mode = c.resolveMode;
    // History one holds pairing and merged modes of two-point frames, and any other frame empties
    // it. Hold is set when the newest mode differs from both before it, e.g. main, main, anti;
    // main, anti, main does not set it.
    if ((mode == kPairMain || mode == kPairAnti || mode == kMerged) && reported == 2) {
        if (Remember(c.history1, c.history1Count, mode) && c.history1[2] != c.history1[0] &&
            c.history1[2] != c.history1[1]) {
            c.hold = 1;
        }
    } else {
        c.history1Count = 0;
    }
    // History two holds spread anti, spread main and merged modes of two-point frames. Hold is set
    // when the two older agree and the newest differs, e.g. spread main, spread main, spread anti.
    // Neither history ever clears hold.
    if (mode > kSpreadNone && reported == 2) {
        if (Remember(c.history2, c.history2Count, mode) && c.history2[0] == c.history2[1] &&
            c.history2[2] != c.history2[0]) {
            c.hold = 1;
        }
    } else {
        c.history2Count = 0;
    }
}

std::uint8_t ResolveAndTrack(EngineState& state, int nx, int ny) {
    EngineCArea& c = state.family.cd->c;
    int reported = 0;
    if ((nx > 2 || ny > 2) && nx * ny == 0) {
        // Shadows on one axis only cross nothing: no cluster to place, no corners to find.
        EnterRegime(c, RegimeC::Spread);
        c.resolveMode = kSpreadNone;
    } else if (nx > 2 || ny > 2) {
        // Candidates run X shadow times ny plus Y shadow, so last is the last X shadow crossed
        // with the last Y shadow. For nx 3 and ny 1 they are candidates 0 and 2, and a span below
        // spreadThreshold on both axes means a cluster.
        const TouchCandidate first = c.candidates[0];
        const TouchCandidate last = c.candidates[nx * ny - 1];
        const double spreadX = std::fabs(last.x - first.x);
        const double spreadY = std::fabs(first.y - last.y);
        if (std::max(spreadX, spreadY) < c.spreadThreshold) {
            EnterRegime(c, RegimeC::Cluster);
            reported = ClusterRegime(state, first, last);
        } else {
            EnterRegime(c, RegimeC::Spread);
            reported = SpreadRegime(state, spreadX, spreadY);
        }
    } else {
        EnterRegime(c, RegimeC::Small);
        reported = SmallRegime(state, nx, ny);
    }
    // Every path, including frames with no points, goes through HandOver, so the histories and the
    // tracker see each frame.
    return HandOver(state, reported);
}

}  // namespace detail

}  // namespace yolusb::engines
