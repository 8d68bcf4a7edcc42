// The trackers of engines C and D: each frame's points go into numbered slots so that a finger
// keeps its slot (its contact id) while it moves; positions are predicted from the slot's
// velocity, filtered, and for engine C smoothed over the smoothing window.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_c.h"
#include "yolusb/engines/engine_c_internal.h"

namespace yolusb::engines {

namespace {

// A point farther than this from a track's prediction is never matched to it.
constexpr double kSearchBoundC = 1000.0;
constexpr double kSearchBoundD = 100000.0;
// A continuing engine C track whose new point is more than this from its smoothed position is
// restarted in another slot.
constexpr double kJumpLimitC = 25.4;
constexpr int kSlotsD = 2;

double DistanceTo(const BeamPoint& a, const TouchCandidate& b) {
    return detail::Distance(a.x, a.y, b.x, b.y);
}

BeamPoint PointOf(const TouchCandidate& c) {
    return BeamPoint{c.x, c.y};
}

// Constant-velocity prediction: the previous point moved by the previous velocity.
void ComputePredictions(TrackerCD& t, int slots) {
    for (int s = 0; s < slots; ++s) {
        t.prediction[s] = BeamPoint{t.previousPoint[s].x + t.previousVelocity[s].x,
                                    t.previousPoint[s].y + t.previousVelocity[s].y};
    }
}

// Only slots active in the last frame are copied. Callers clear previouslyActive first, so it ends
// up marking exactly those slots.
void KeepPreviousPoints(TrackerCD& t, int slots) {
    for (int s = 0; s < slots; ++s) {
        if (t.active[s]) {
            t.previouslyActive[s] = 1;
            t.previousPoint[s] = t.point[s];
            t.previousVelocity[s] = t.velocity[s];
        }
    }
}

// Velocity and filtered point of a slot that continues its track.
void FilterContinuing(TrackerCD& t, int s) {
    const double d = t.velocityDivisor;
    const double wgt = t.predictionWeight;
    BeamPoint& v = t.velocity[s];
    v.x = ((d - 1) * t.previousVelocity[s].x + t.point[s].x - t.previousPoint[s].x) / d;
    v.y = ((d - 1) * t.previousVelocity[s].y + t.point[s].y - t.previousPoint[s].y) / d;
    t.filtered[s].x = wgt * (t.previousPoint[s].x + v.x) + (1 - wgt) * t.point[s].x;
    t.filtered[s].y = wgt * (t.previousPoint[s].y + v.y) + (1 - wgt) * t.point[s].y;
}

// Light units to 0..32767, with the rounding the output has always had.
std::int32_t ToOutput(double value, double scale) {
    const double scaled = (value * scale * 50000000.0) / 50000000.0;
    // Zero, negative and NaN values all give 0, since a NaN fails the comparison. Other values are
    // truncated and capped at 32767. For example, 10 × 840.18 gives 8401.
    if (!(scaled > 0)) {
        return 0;
    }
    return scaled >= 32767.0 ? 32767 : static_cast<std::int32_t>(scaled);
}

// The first slot neither active nor previously active, or -1.
int FreeSlot(const TrackerCD& t) {
    for (int s = 0; s < kTrackerSlots; ++s) {
        if (!t.active[s] && !t.previouslyActive[s]) {
            return s;
        }
    }
    return -1;
}

// Step 9a: two tracks and two points (or the four of an undecided pair).
void PairTwoTracks(TrackerCD& t, const TouchCandidate* p, int a, int b, bool four) {
    auto d = [&](int s, int k) { return DistanceTo(t.prediction[s], p[k]); };
    int ka = 0;
    int kb = 1;
    if (!four) {
        if (d(a, 1) + d(b, 0) < d(a, 0) + d(b, 1)) {
            ka = 1;
            kb = 0;
        }
    } else {
        const double sums[4] = {d(a, 0) + d(b, 3), d(a, 3) + d(b, 0), d(a, 1) + d(b, 2),
                                d(a, 2) + d(b, 1)};
        static constexpr int kPairs[4][2] = {{0, 3}, {3, 0}, {1, 2}, {2, 1}};
        int best = 0;
        for (int i = 1; i < 4; ++i) {
            if (sums[i] < sums[best]) {
                best = i;
            }
        }
        ka = kPairs[best][0];
        kb = kPairs[best][1];
    }
    t.point[a] = PointOf(p[ka]);
    t.point[b] = PointOf(p[kb]);
}

// More tracks than points: each point goes to its nearest track, the other tracks end.
void MatchFewerPoints(TrackerCD& t, const TouchCandidate* p, int n, int slots, double bound) {
    for (int i = 0; i < n; ++i) {
        int best = -1;
        double bestDistance = bound;
        for (int s = 0; s < slots; ++s) {
            if (t.active[s] && !t.matched[s]) {
                const double dist = DistanceTo(t.prediction[s], p[i]);
                if (dist < bestDistance) {
                    bestDistance = dist;
                    best = s;
                }
            }
        }
        if (best >= 0) {
            t.matched[best] = 1;
            t.used[i] = 1;
            t.point[best] = PointOf(p[i]);
        }
    }
    for (int s = 0; s < slots; ++s) {
        if (t.active[s] && !t.matched[s]) {
            t.active[s] = 0;
        }
    }
}

// Step 9c: tracks take their nearest free point, new points open new tracks.
void MatchMorePoints(TrackerCD& t, const TouchCandidate* p, int m, bool undecided) {
    bool havePrevious = false;
    BeamPoint previous{};
    for (int s = 0; s < kTrackerSlots; ++s) {
        if (!t.active[s]) {
            continue;
        }
        int best = -1;
        double bestDistance = kSearchBoundC;
        for (int k = 0; k < m; ++k) {
            const double dist = DistanceTo(t.prediction[s], p[k]);
            if (!t.used[k] && dist < bestDistance) {
                bestDistance = dist;
                best = k;
            }
        }
        if (best >= 0) {
            t.used[best] = 1;
            t.point[s] = PointOf(p[best]);
        } else if (havePrevious) {
            t.point[s] = previous;
        } else {
            t.active[s] = 0;  // no point and no track before it to share one with
            continue;
        }
        previous = t.point[s];
        havePrevious = true;
    }
    // With an undecided pair, the four candidates are all marked used, so none of them opens a new
    // track.
    if (undecided) {
        std::fill(t.used, t.used + 4, std::uint8_t{1});
    }
    // Leftover points open tracks in free slots until no slot is free.
    for (int k = 0; k < m; ++k) {
        if (t.used[k]) {
            continue;
        }
        const int s = FreeSlot(t);
        if (s < 0) {
            break;
        }
        t.point[s] = PointOf(p[k]);
        t.active[s] = 1;
    }
}

// Runs after matching. A jumping point is moved to a free slot, where previouslyActive is 0, so it
// starts afresh without filtering. Its old slot ends. Without a free slot, the track simply ends.
// A negative smoothed position skips the check.
void RestartJumps(TrackerCD& t) {
    for (int s = 0; s < kTrackerSlots; ++s) {
        if (!t.previouslyActive[s] || !t.active[s] || t.smoothX[s] < 0 || t.smoothY[s] < 0) {
            continue;
        }
        const double jump =
            detail::Distance(t.point[s].x, t.point[s].y, t.smoothX[s], t.smoothY[s]);
        if (jump > kJumpLimitC) {
            const int free = FreeSlot(t);
            if (free >= 0) {
                t.point[free] = t.point[s];
                t.active[free] = 1;
            }
            t.active[s] = 0;
        }
    }
}

// New tracks start at the raw point with zero velocity. Continuing ones are filtered, kept within
// the light range, then moved a 1/k fraction toward the filtered point. For example, k = 4,
// smoothed 10 and filtered 14 give 11.
void FilterAndSmoothC(EngineStateHead& head, TrackerCD& t) {
    const double k = head.smoothWindow != 0 ? head.smoothWindow : 1;
    for (int s = 0; s < kTrackerSlots; ++s) {
        if (!t.active[s]) {
            continue;
        }
        head.slotReported[s] = 1;
        if (!t.previouslyActive[s]) {
            t.velocity[s] = BeamPoint{0, 0};
            t.filtered[s] = t.point[s];
            t.smoothX[s] = t.point[s].x;
            t.smoothY[s] = t.point[s].y;
            continue;
        }
        FilterContinuing(t, s);
        BeamPoint& f = t.filtered[s];
        f.x = std::clamp(double{f.x}, 0.0, static_cast<double>(head.nX - 1));  // by value: packed
        f.y = std::clamp(double{f.y}, 0.0, static_cast<double>(head.nY - 1));
        t.smoothX[s] += (f.x - t.smoothX[s]) / k;
        t.smoothY[s] += (f.y - t.smoothY[s]) / k;
    }
}

void KeepOutputs(const EngineStateHead& head, EngineCArea& c) {
    std::memcpy(c.lastOutX, head.outX, sizeof c.lastOutX);
    std::memcpy(c.lastOutY, head.outY, sizeof c.lastOutY);
    std::memcpy(c.lastOutState, head.outState, sizeof c.lastOutState);
    std::memcpy(c.lastReported, head.slotReported, sizeof c.lastReported);
}

void RestoreOutputs(EngineStateHead& head, const EngineCArea& c) {
    std::memcpy(head.outX, c.lastOutX, sizeof c.lastOutX);
    std::memcpy(head.outY, c.lastOutY, sizeof c.lastOutY);
    std::memcpy(head.outState, c.lastOutState, sizeof c.lastOutState);
    std::memcpy(head.slotReported, c.lastReported, sizeof c.lastReported);
}

}  // namespace

// A reset request clears outputs and tracks and stores the cleared outputs, so a later hold
// repeats nothing. A hold repeats the stored outputs and count without touching any track.
std::uint8_t TouchEngineC_Track(EngineState& state, TouchCandidate* p, int n) {
    EngineStateHead& head = state.head;
    EngineCArea& c = state.family.cd->c;
    TrackerCD& t = state.family.cd->trackerC;
    // At most ten points are used, one per slot.
    n = std::clamp(n, 0, kTrackerSlots);
    if (c.resetRequest) {
        c.resetRequest = 0;
        std::memset(head.outState, 0, kTrackerSlots);
        std::memset(head.slotReported, 0, kTrackerSlots);
        t.started = 0;
        t.previousCount = 0;
        std::memset(t.active, 0, sizeof t.active);
        KeepOutputs(head, c);
        return 0;
    }
    if (c.hold) {
        c.hold = 0;
        RestoreOutputs(head, c);
        return static_cast<std::uint8_t>(t.previousCount);
    }
    std::memset(head.outState, 0, kTrackerSlots);
    std::memset(head.slotReported, 0, kTrackerSlots);
    const bool agree = c.agreeA || c.agreeB;
    // When at least one agreement flag is set, two points within mergeDistance (3.0 from
    // PrepareFrame) on both axes become their midpoint. For example, (10, 10) and (12, 11) give
    // (11, 10.5).
    if (agree && n == 2 && std::fabs(p[0].x - p[1].x) < c.mergeDistance &&
        std::fabs(p[0].y - p[1].y) < c.mergeDistance) {
        p[0].x = (p[0].x + p[1].x) / 2;
        p[0].y = (p[0].y + p[1].y) / 2;
        n = 1;
    }
    // h is the last frame's point count; previousCount takes this frame's count before any
    // matching.
    const int h = t.previousCount;
    t.previousCount = n;
    std::memset(t.matched, 0, sizeof t.matched);
    std::memset(t.used, 0, sizeof t.used);
    std::memset(t.previouslyActive, 0, sizeof t.previouslyActive);
    if (h > 0) {
        KeepPreviousPoints(t, kTrackerSlots);
    }
    // A frame with no points ends every track, and the next points start afresh.
    if (n == 0) {
        t.started = 0;
        std::memset(t.active, 0, sizeof t.active);
    }
    if (!t.started) {
        if (n > 0) {
            if (!agree) {
                // With neither flag set, the start takes p[0] and p[3], the first of the
                // four-point pairings, as the first two points.
                p[1] = p[3];
            }
            for (int i = 0; i < n; ++i) {
                t.point[i] = PointOf(p[i]);
                t.active[i] = 1;
            }
            t.started = 1;
        }
    } else {
        ComputePredictions(t, kTrackerSlots);
        int activeSlots[kTrackerSlots];
        int activeCount = 0;
        for (int s = 0; s < kTrackerSlots; ++s) {
            if (t.active[s]) {
                activeSlots[activeCount++] = s;
            }
        }
        // Branches: two tracks and two points use the pairing, fewer points than before use greedy
        // matching, and otherwise points are matched with new tracks opened. Undecided frames pass
        // four points and report two.
        if (h == 2 && n == 2 && activeCount == 2) {
            PairTwoTracks(t, p, activeSlots[0], activeSlots[1], !agree);
        } else if (h > n) {
            MatchFewerPoints(t, p, n, kTrackerSlots, kSearchBoundC);
        } else {
            MatchMorePoints(t, p, agree ? n : 4, !agree);
            if (!agree) {
                n = 2;
            }
        }
    }
    RestartJumps(t);
    FilterAndSmoothC(head, t);
    // Outputs come from the smoothed positions, and only for slots active after filtering.
    for (int s = 0; s < kTrackerSlots; ++s) {
        if (head.slotReported[s]) {
            head.outState[s] = 1;
            head.outX[s] = ToOutput(t.smoothX[s], head.scaleX);
            head.outY[s] = ToOutput(t.smoothY[s], head.scaleY);
        } else {
            head.outState[s] = 0;
        }
    }
    KeepOutputs(head, c);
    return static_cast<std::uint8_t>(n);
}

// Two slots and no smoothing. Jumps are measured against the prediction using jumpLimitD, and a
// jumping track ends instead of moving to another slot.
std::uint8_t TouchEngineD_Track(EngineState& state, const TouchCandidate* p, int n) {
    EngineStateHead& head = state.head;
    TrackerCD& t = state.family.cd->trackerD;
    n = std::clamp(n, 0, kSlotsD);
    for (int s = 0; s < kSlotsD; ++s) {
        t.matched[s] = t.used[s] = t.previouslyActive[s] = 0;
    }
    if (t.previousCount > 0) {
        KeepPreviousPoints(t, kSlotsD);
    }
    if (n == 0) {
        t.started = 0;
        t.previousCount = 0;
        t.active[0] = t.active[1] = 0;
    } else if (!t.started) {
        for (int i = 0; i < n; ++i) {
            t.point[i] = PointOf(p[i]);
            t.active[i] = 1;
        }
        t.previousCount = n;
        t.started = 1;
    } else {
        ComputePredictions(t, kSlotsD);
        const int h = t.previousCount;
        // Each active slot takes its nearest point within kSearchBoundD. When points outnumber
        // tracks, the point not taken last opens the first inactive slot.
        if (h < n || (h == 1 && n == 1)) {
            int taken = -1;
            for (int s = 0; s < kSlotsD; ++s) {
                if (!t.active[s]) {
                    continue;
                }
                double best = kSearchBoundD;
                for (int k = 0; k < n; ++k) {
                    const double dist = DistanceTo(t.prediction[s], p[k]);
                    if (dist < best) {
                        best = dist;
                        taken = k;
                        t.point[s] = PointOf(p[k]);
                    }
                }
            }
            if (h < n && (taken == 0 || taken == 1)) {
                for (int s = 0; s < kSlotsD; ++s) {
                    if (!t.active[s]) {
                        t.point[s] = PointOf(p[1 - taken]);
                        t.active[s] = 1;
                        break;
                    }
                }
            }
        } else if (h > n) {
            MatchFewerPoints(t, p, n, kSlotsD, kSearchBoundD);
        } else if (n == 2) {
            auto d = [&](int s, int k) { return DistanceTo(t.prediction[s], p[k]); };
            // Equal counts of two: the straight or swapped assignment, whichever has the smaller
            // summed distance.
            const bool swap = d(0, 1) + d(1, 0) < d(0, 0) + d(1, 1);
            t.point[0] = PointOf(p[swap ? 1 : 0]);
            t.point[1] = PointOf(p[swap ? 0 : 1]);
        }
    }
    int reported = 0;
    for (int s = 0; s < kSlotsD; ++s) {
        if (t.active[s] && !t.previouslyActive[s]) {
            t.velocity[s] = BeamPoint{0, 0};
            t.filtered[s] = t.point[s];
        } else if (t.active[s]) {
            const double jump =
                detail::Distance(t.point[s].x, t.point[s].y, t.prediction[s].x, t.prediction[s].y);
            // A continuing slot whose point is farther than jumpLimitD from its prediction ends
            // this frame and is not reported.
            if (jump > t.jumpLimitD) {
                t.active[s] = 0;
            } else {
                FilterContinuing(t, s);
            }
        }
        if (t.active[s]) {
            head.outState[s] = 1;
            head.outX[s] = ToOutput(t.filtered[s].x, head.scaleX);
            head.outY[s] = ToOutput(t.filtered[s].y, head.scaleY);
            ++reported;
        } else {
            head.outState[s] = 0;
        }
    }
    // The count after jump drops becomes the next frame's h. When no slot is left, the tracker
    // restarts on the next points.
    t.previousCount = reported;
    if (reported == 0) {
        t.started = 0;
    }
    return static_cast<std::uint8_t>(reported);
}

}  // namespace yolusb::engines
