/*
 * Assigns each frame's touch candidates to persistent slots and turns active slots into smoothed,
 * scaled output positions. TrackTouchesA clamps the candidate count and snapshots which slots were
 * active. It then either seeds slots in order on the first frame with touches, or matches against
 * last frame's slots: MatchCandidatesToSlots when the count fell, MatchSlotsToCandidates
 * otherwise. SplitJumps then moves implausibly long moves into fresh slots, after which smoothing
 * and output run. The slot positions, active flags, previousCount and smoothed positions in
 * EngineAArea carry over between calls, so frames must be passed in order.
 */
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_a.h"

namespace yolusb::engines {

namespace {

double Distance(double x0, double y0, double x1, double y1) {
    const double dx = x0 - x1;
    const double dy = y0 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// Copies only x, y and extra[0]; every other field of the slot keeps its old value.
void TakePosition(TouchCandidate& slot, const TouchCandidate& candidate) {
    slot.x = candidate.x;
    slot.y = candidate.y;
    slot.extra[0] = candidate.extra[0];
}

// Fewer candidates than touches last frame: each candidate claims its nearest slot; slots left
// unclaimed end.
void MatchCandidatesToSlots(EngineAArea& a, int n) {
    for (int c = 0; c < n; ++c) {
        int best = -1;
        // A candidate can only claim a slot closer than 1000; one farther from every free slot
        // claims nothing and is dropped.
        double bestDistance = 1000.0;
        for (int s = 0; s < kEngineSlots; ++s) {
            // matched stops two candidates from claiming one slot; TrackTouchesA clears it before
            // this call.
            if (!a.active[s] || a.matched[s]) {
                continue;
            }
            const double d =
                Distance(a.candidates[c].x, a.candidates[c].y, a.slots[s].x, a.slots[s].y);
            if (d < bestDistance) {
                bestDistance = d;
                best = s;
            }
        }
        if (best >= 0) {
            TakePosition(a.slots[best], a.candidates[c]);
            a.matched[best] = 1;
        }
    }
    // Inactive slots are never matched, so this only clears them again; the real effect is ending
    // active slots that no candidate claimed.
    for (int s = 0; s < kEngineSlots; ++s) {
        if (!a.matched[s]) {
            a.active[s] = 0;
        }
    }
}

// As many candidates as touches or more: each touch takes its nearest candidate, the rest start
// new touches in the first free slots.
void MatchSlotsToCandidates(EngineAArea& a, int n) {
    for (int s = 0; s < kEngineSlots; ++s) {
        if (!a.active[s]) {
            continue;
        }
        int best = -1;
        // The first unused candidate is taken whatever its distance, so unlike the other direction
        // there is no distance cap.
        double bestDistance = 0;
        for (int c = 0; c < n; ++c) {
            if (a.candidateUsed[c]) {
                continue;
            }
            const double d =
                Distance(a.candidates[c].x, a.candidates[c].y, a.slots[s].x, a.slots[s].y);
            if (best < 0 || d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
        // When every candidate is already used, the slot keeps its old position and stays active.
        if (best >= 0) {
            TakePosition(a.slots[s], a.candidates[best]);
            a.candidateUsed[best] = 1;
        }
    }
    for (int c = 0; c < n; ++c) {
        if (a.candidateUsed[c]) {
            continue;
        }
        // When all kEngineSlots slots are active, a leftover candidate gets no slot and is
        // dropped.
        for (int s = 0; s < kEngineSlots; ++s) {
            if (!a.active[s]) {
                TakePosition(a.slots[s], a.candidates[c]);
                a.active[s] = 1;
                a.candidateUsed[c] = 1;
                break;
            }
        }
    }
}

bool AwayFromSides(const EngineState& state, double x, double y) {
    // Inside means at least band from the low sides and at most 10 short of nX and nY; for example
    // band 5 and nX 64 allow x from 5 to 54.
    const double band = state.family.a->constants.trackingEdgeBand;
    return band <= x && x <= state.head.nX - 10 && band <= y && y <= state.head.nY - 10;
}

// Only a slot active both last frame and this frame can jump.
bool Jumped(const EngineState& state, int s, int n) {
    const EngineAArea& a = *state.family.a;
    if (!a.previouslyActive[s] || !a.active[s]) {
        return false;
    }
    const bool interior = AwayFromSides(state, a.slots[s].x, a.slots[s].y) &&
                          AwayFromSides(state, a.smoothX[s], a.smoothY[s]);
    // A lone touch in both frames gets the interior threshold even near a side.
    const bool single = a.previousCountCopy <= 1 && n <= 1;
    const double threshold =
        interior || single ? a.constants.jumpInterior : a.constants.jumpNearEdge;
    // Compares the newly matched raw position with last frame's smoothed position, because
    // smoothing runs only after SplitJumps.
    return Distance(a.slots[s].x, a.slots[s].y, a.smoothX[s], a.smoothY[s]) > threshold;
}

// A touch that moved further than a finger can in one frame is taken as a lift and a new touch.
void SplitJumps(EngineState& state, int n) {
    EngineAArea& a = *state.family.a;
    for (int s = 0; s < kEngineSlots; ++s) {
        if (!Jumped(state, s, n)) {
            continue;
        }
        // The copy goes to a slot free in both frames, so its previouslyActive is 0. The second
        // pass therefore never judges it a jump and clears only the original slot. Without a free
        // slot the touch disappears for this frame.
        for (int f = 0; f < kEngineSlots; ++f) {
            if (!a.active[f] && !a.previouslyActive[f]) {
                a.slots[f] = a.slots[s];
                a.active[f] = 1;
                break;
            }
        }
    }
    for (int s = 0; s < kEngineSlots; ++s) {
        if (Jumped(state, s, n)) {
            a.active[s] = 0;
            a.previouslyActive[s] = 0;
        }
    }
}

}  // namespace

void TrackTouchesA(EngineState& state, int n) {
    EngineAArea& a = *state.family.a;
    EngineStateHead& head = state.head;
    if (n < 0) {
        n = 0;
    } else if (n > kMaxCandidates) {
        n = kMaxCandidates;
    }

    // Jumped needs last frame's count after previousCount is overwritten below.
    a.previousCountCopy = a.previousCount;
    std::memset(a.matched, 0, sizeof(a.matched));
    std::memset(a.candidateUsed, 0, sizeof(a.candidateUsed));
    std::memset(a.previouslyActive, 0, sizeof(a.previouslyActive));
    // After a frame with no touches every slot counts as new, so smoothing restarts from raw
    // positions.
    if (a.previousCount != 0) {
        std::memcpy(a.previouslyActive, a.active, sizeof(a.active));
    }

    // Zero candidates end tracking; the seeding block below then does nothing because n is below
    // 1.
    if (n == 0) {
        a.trackingStarted = 0;
        a.previousCount = 0;
        std::memset(a.active, 0, sizeof(a.active));
    }
    if (!a.trackingStarted) {
        if (n >= 1) {
            // On the first frame candidate i takes slot i without any matching.
            for (int i = 0; i < n; ++i) {
                TakePosition(a.slots[i], a.candidates[i]);
                a.active[i] = 1;
            }
            a.trackingStarted = 1;
            a.previousCount = static_cast<std::uint8_t>(n);
        }
    } else {
        if (n < a.previousCount) {
            MatchCandidatesToSlots(a, n);
        } else {
            MatchSlotsToCandidates(a, n);
        }
        a.previousCount = static_cast<std::uint8_t>(n);
    }

    SplitJumps(state, n);

    // Exponential smoothing with window k, where a window of 0 acts as 1 and means no smoothing.
    // For example k 4, smoothed 100 and raw 120 give 105.
    const double k = head.smoothWindow == 0 ? 1.0 : head.smoothWindow;
    for (int s = 0; s < kEngineSlots; ++s) {
        if (!a.active[s]) {
            continue;
        }
        // A new touch starts at its raw position, so it inherits no trail from the slot's previous
        // touch.
        if (!a.previouslyActive[s]) {
            a.smoothX[s] = a.slots[s].x;
            a.smoothY[s] = a.slots[s].y;
        } else {
            a.smoothX[s] += (a.slots[s].x - a.smoothX[s]) / k;
            a.smoothY[s] += (a.slots[s].y - a.smoothY[s]) / k;
        }
    }

    for (int s = 0; s < kEngineSlots; ++s) {
        if (!a.active[s]) {
            head.outState[s] = 0;
            continue;
        }
        head.outState[s] = 1;
        // The result is smoothX times scaleX, truncated toward zero to int32.
        head.outX[s] =
            static_cast<std::int32_t>((a.smoothX[s] * head.scaleX * 50000000.0) / 50000000.0);
        head.outY[s] =
            static_cast<std::int32_t>((head.scaleY * a.smoothY[s] * 50000000.0) / 50000000.0);
        // Size comes from the raw slot's extra[0], not from a smoothed value.
        a.size[s] = static_cast<std::int32_t>(a.slots[s].extra[0]);
    }
}

}  // namespace yolusb::engines
