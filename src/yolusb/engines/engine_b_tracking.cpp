// Engine B's two tracking slots: skip and reset rules, assignment of candidates to slots by
// predicted position, velocity blending, the low-pass filter and the stillness hold.
#include <algorithm>
#include <cmath>

#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_b_internal.h"

namespace yolusb::engines {

namespace {

using namespace bf;

// Caps the crowd counter so it cannot wrap; 4 marks a crowd that has lasted past its reset frame.
constexpr std::uint8_t kCrowdCap = 4;
// Crowd frames 1 and 2 are skipped, frame 3 resets the slots, and later frames are tracked with
// crowd smoothing.
constexpr std::uint8_t kCrowdReset = 3;
// Lights from the low sides within which NearSide lets the output follow without the hold; the
// high sides use nX - 4 and nY - 4.
constexpr double kEdgeLights = 3;

// Second-order filter: y = b0·u + b1·u1 + b2·u2 - a1·y1 - a2·y2, where u1 and u2 are earlier
// inputs and y1 and y2 earlier outputs.
struct FilterCoefficients {
    double b0, b1, b2, a1, a2;
};
// In both sets b0 + b1 + b2 equals 1 + a1 + a2 to rounding (0.29692 vs 0.29691, and 0.10757 vs
// 0.10758), so a still point passes through unchanged. The strong set smooths more.
constexpr FilterCoefficients kGentle{0.07423, 0.14846, 0.07423, -1.09538, 0.39229};
constexpr FilterCoefficients kStrong{0.02689, 0.05379, 0.02689, -1.48549, 0.59307};

// A smoothWindow of 0 counts as 1, which also keeps the division in UpdateSlot away from zero.
int SmoothingFrames(const EngineStateHead& head) {
    return head.smoothWindow == 0 ? 1 : head.smoothWindow;
}

// The prediction is one frame of velocity ahead of the current position.
BeamPoint Prediction(const EngineBSlot& slot) {
    return BeamPoint{slot.position.x + slot.velocity.x, slot.position.y + slot.velocity.y};
}

BeamPoint At(const TouchCandidate& c) {
    return BeamPoint{c.x, c.y};
}

void Take(EngineBSlot& slot, const TouchCandidate& c) {
    slot.position = At(c);
    slot.active = 1;
}

void EndSlot(EngineBSlot& slot) {
    slot.active = 0;
    slot.moving = 0;
}

// Inactive slots keep their last outX and outY; only outState reports them gone.
void WriteOutputs(EngineState& state) {
    EngineStateHead& head = state.head;
    const EngineBArea& b = *state.family.b;
    for (int i = 0; i < kEngineBSlots; ++i) {
        const EngineBSlot& slot = b.slots[i];
        head.outState[i] = slot.active ? 1 : 0;
        if (slot.active) {
            head.outX[i] = ToOutput(slot.shown.x, b.mX, head.scaleX);
            head.outY[i] = ToOutput(slot.shown.y, b.mY, head.scaleY);
        }
    }
}

// Returns 0 so callers can pass it on directly as the new touch count.
int Reset(EngineState& state) {
    EngineBArea& b = *state.family.b;
    for (EngineBSlot& slot : b.slots)
        EndSlot(slot);
    b.trackingStarted = 0;
    b.previousCount = 0;
    WriteOutputs(state);
    return 0;
}

// The pair kind of this frame against the two kinds before it: a kind that differs from both is
// held back one frame. Kind 2 clears the record.
bool KindHeld(EngineBArea& b) {
    if (b.frameKind == 2) {
        b.kindCount = 0;
        return false;
    }
    if (b.frameKind > 1)
        return false;
    const bool held = b.kindCount >= 2 && b.frameKind != b.kindHistory[b.kindCount - 1] &&
                      b.frameKind != b.kindHistory[b.kindCount - 2];
    // The history keeps the last three kinds, shifting out the oldest.
    if (b.kindCount == 3) {
        b.kindHistory[0] = b.kindHistory[1];
        b.kindHistory[1] = b.kindHistory[2];
        b.kindCount = 2;
    }
    b.kindHistory[b.kindCount++] = b.frameKind;
    return held;
}

// Returns -1 when count is 0 or every candidate is used; on ties the lower index wins.
int NearestCandidate(const TouchCandidate* c, int count, const BeamPoint& p, const bool* used) {
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        if (used && used[i])
            continue;
        const double d = Distance(c[i], p);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void AssignSameCount(EngineBArea& b, int considered) {
    const TouchCandidate* c = b.chosen;
    EngineBSlot* s = b.slots;
    const BeamPoint p[2] = {Prediction(s[0]), Prediction(s[1])};
    // While a merge is under way, only the single closest slot-candidate pairing is applied; the
    // other slot keeps its previous position.
    if (b.mergeCounter != 0) {
        int bestSlot = 0;
        int bestCandidate = 0;
        double best = -1;
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < considered; ++i) {
                const double d = Distance(c[i], p[k]);
                if (best < 0 || d < best) {
                    best = d;
                    bestSlot = k;
                    bestCandidate = i;
                }
            }
        }
        Take(s[bestSlot], c[bestCandidate]);
        return;
    }
    // Four candidates: each slot takes one end of a grid diagonal, (0, 3) or (1, 2) in either
    // order. The assignment with the lowest summed distance to the predictions wins.
    if (considered == 4) {
        static constexpr int kAssignments[4][2] = {{0, 3}, {3, 0}, {1, 2}, {2, 1}};
        int best = 0;
        double bestSum = 0;
        for (int a = 0; a < 4; ++a) {
            const double sum =
                Distance(c[kAssignments[a][0]], p[0]) + Distance(c[kAssignments[a][1]], p[1]);
            if (a == 0 || sum < bestSum) {
                best = a;
                bestSum = sum;
            }
        }
        Take(s[0], c[kAssignments[best][0]]);
        Take(s[1], c[kAssignments[best][1]]);
        return;
    }
    // Two candidates keep their order unless swapping them shortens the total distance; a tie
    // keeps the order.
    const double straight = Distance(c[0], p[0]) + Distance(c[1], p[1]);
    const double crossed = Distance(c[1], p[0]) + Distance(c[0], p[1]);
    const bool cross = crossed < straight;
    Take(s[0], c[cross ? 1 : 0]);
    Take(s[1], c[cross ? 0 : 1]);
}

void AssignMore(EngineBArea& b, int n, int considered, bool unresolvable) {
    const TouchCandidate* c = b.chosen;
    // A partner is added only when the count grew and either no merge is under way or both sides
    // show exactly two runs.
    const bool addPartner =
        n > b.previousCount &&
        (b.mergeCounter == 0 || (b.straightX.count == 2 && b.straightY.count == 2));
    int taken = -1;
    // Slots choose independently without marking candidates as used, so both may take the same
    // one; taken ends up as the last active slot's choice.
    for (EngineBSlot& slot : b.slots) {
        if (!slot.active)
            continue;
        taken = NearestCandidate(c, considered, Prediction(slot), nullptr);
        if (taken >= 0)
            Take(slot, c[taken]);
    }
    if (!addPartner || taken < 0)
        return;
    // The partner is the diagonal opposite in the four-point grid when unresolvable, otherwise the
    // other of two. With one candidate, 1 - 0 = 1 is out of range and nothing is added.
    const int partner = unresolvable ? 3 - taken : 1 - taken;
    if (partner < 0 || partner >= considered)
        return;
    for (EngineBSlot& slot : b.slots) {
        // Only a slot that was also inactive last frame takes the partner, so a slot that has just
        // ended is not refilled at once.
        if (!slot.active && !slot.wasActive) {
            Take(slot, c[partner]);
            return;
        }
    }
}

void AssignFewer(EngineBArea& b, int n) {
    bool slotTaken[kEngineBSlots] = {};
    // Greedy in candidate order: candidate 0 takes its nearest active slot first, then candidate 1
    // the nearest remaining one. Slots that no candidate claims are ended.
    for (int i = 0; i < n; ++i) {
        int best = -1;
        double bestDistance = 0;
        for (int k = 0; k < kEngineBSlots; ++k) {
            if (!b.slots[k].active || slotTaken[k])
                continue;
            const double d = Distance(b.chosen[i], Prediction(b.slots[k]));
            if (best < 0 || d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        if (best >= 0) {
            Take(b.slots[best], b.chosen[i]);
            slotTaken[best] = true;
        }
    }
    for (int k = 0; k < kEngineBSlots; ++k)
        if (!slotTaken[k])
            EndSlot(b.slots[k]);
}

bool NearSide(const EngineStateHead& head, const BeamPoint& p) {
    // True within 3 lights of the low sides, or past the last light less 3 on the high sides.
    return p.x < kEdgeLights || p.x > head.nX - 4 || p.y < kEdgeLights || p.y > head.nY - 4;
}

void UpdateSlot(const EngineStateHead& head, EngineBArea& b, EngineBSlot& slot, bool crowded) {
    if (!slot.active) {
        slot.moving = 0;
        return;
    }
    if (!slot.wasActive) {
        // lost is nonzero only after a jump ended this slot (set further down).
        if (slot.lost != 0) {
            // A touch that just jumped away stays silent for a frame before it may come back.
            --slot.lost;
            slot.active = 0;
            return;
        }
        // A fresh touch starts with no velocity and no history; its output begins at the raw
        // position.
        slot.velocity = BeamPoint{0, 0};
        slot.output = slot.position;
        slot.previous = slot.position;
        slot.moving = 0;
        return;
    }
    const EngineBConstants& k = b.constants;
    // A jump above maxStep ends the touch and sets lost, so the next fresh touch in this slot
    // stays silent for one frame.
    if (Distance(slot.position, slot.previous) > k.maxStep) {
        EndSlot(slot);
        slot.lost = 1;
        return;
    }
    const double n = k.velocityLength;
    // Running average of the step over velocityLength frames. Example: velocityLength 4, velocity
    // 0 and a step of 2 give a velocity of 0.5.
    slot.velocity.x = ((n - 1) * slot.velocity.x + (slot.position.x - slot.previous.x)) / n;
    slot.velocity.y = ((n - 1) * slot.velocity.y + (slot.position.y - slot.previous.y)) / n;
    // blend weighs the prediction made from the previous position against the measured position; a
    // blend of 0 gives the raw position.
    BeamPoint blended{
        k.blend * (slot.previous.x + slot.velocity.x) + (1 - k.blend) * slot.position.x,
        k.blend * (slot.previous.y + slot.velocity.y) + (1 - k.blend) * slot.position.y};
    // Clamps to the area plus its margins. The max keeps the upper bound from falling below the
    // lower one, which std::clamp does not allow.
    blended.x = std::clamp(blended.x, -b.mX, std::max(-b.mX, head.nX - 1 + b.mX));
    blended.y = std::clamp(blended.y, -b.mY, std::max(-b.mY, head.nY - 1 + b.mY));
    // During a crowd the output moves 1/frames of the way to the blended point each frame. Example
    // with frames = 4: an output of 10 and a blended point of 18 give 12.
    if (crowded) {
        const int frames = SmoothingFrames(head);
        slot.output.x += (blended.x - slot.output.x) / frames;
        slot.output.y += (blended.y - slot.output.y) / frames;
    } else if (Distance(blended, slot.output) > k.holdDistance || slot.moving ||
               NearSide(head, slot.output)) {
        slot.output = blended;
        slot.moving = 1;
    }
    slot.previous = slot.position;
}

}  // namespace

void SmoothTouchesB(EngineState& state) {
    const EngineStateHead& head = state.head;
    EngineBArea& b = *state.family.b;
    // Three or more smoothing frames select the strong filter.
    b.filterMode = SmoothingFrames(head) >= 3 ? 1 : 0;
    const FilterCoefficients& f = b.filterMode ? kStrong : kGentle;
    for (EngineBSlot& slot : b.slots) {
        if (!slot.active)
            continue;
        const BeamPoint u = slot.output;
        // On a slot's first frame, both filter histories start at the current point, so the filter
        // begins at rest.
        if (!slot.wasActive) {
            slot.filterIn[0] = slot.filterIn[1] = u;
            slot.filterOut[0] = slot.filterOut[1] = u;
            slot.shown = slot.held = u;
            continue;
        }
        BeamPoint y = u;
        // The filter runs from the third consecutive frame on. On the second frame y is the raw
        // point, but the histories are still shifted in.
        if (slot.wasActive2) {
            y.x = f.b0 * u.x + f.b1 * slot.filterIn[0].x + f.b2 * slot.filterIn[1].x -
                  f.a1 * slot.filterOut[0].x - f.a2 * slot.filterOut[1].x;
            y.y = f.b0 * u.y + f.b1 * slot.filterIn[0].y + f.b2 * slot.filterIn[1].y -
                  f.a1 * slot.filterOut[0].y - f.a2 * slot.filterOut[1].y;
            // An output outside the lights on an axis, or a NaN, falls back to the unfiltered
            // value for that axis only.
            if (!(y.x >= 0 && y.x <= head.nX - 1))
                y.x = u.x;
            if (!(y.y >= 0 && y.y <= head.nY - 1))
                y.y = u.y;
        }
        const BeamPoint previousUnfiltered = slot.filterIn[0];
        slot.filterIn[1] = slot.filterIn[0];
        slot.filterIn[0] = u;
        slot.filterOut[1] = slot.filterOut[0];
        slot.filterOut[0] = y;
        const double hold = b.constants.holdDistance;
        // The shown point stays at held while the raw point is within hold of both held and the
        // previous raw point; a larger move releases it to the filtered point.
        if (Distance(u, slot.held) <= hold && Distance(u, previousUnfiltered) <= hold) {
            slot.shown = slot.held;
        } else {
            slot.shown = y;
            slot.held = y;
        }
    }
}

int TrackTouchesB(EngineState& state, int candidateCount) {
    EngineStateHead& head = state.head;
    EngineBArea& b = *state.family.b;
    // Shifts the activity history before any early return, so skipped frames still age wasActive
    // and wasActive2.
    for (EngineBSlot& slot : b.slots) {
        slot.wasActive2 = slot.wasActive;
        slot.wasActive = slot.active;
    }
    const bool crowded = b.straightX.count > 2 || b.straightY.count > 2;
    bool crowdEnded = false;
    if (crowded) {
        b.crowdCounter = static_cast<std::uint8_t>(std::min<int>(b.crowdCounter + 1, kCrowdCap));
    } else if (b.crowdCounter != 0) {
        b.crowdCounter = 0;
        crowdEnded = true;
    }
    // A large contact switching between the one-point and split forms triggers a reset. The
    // previous form is stored before the skip check, so a skipped frame still updates it.
    const bool formSwitch =
        b.largeForm != 0 && b.largePreviousForm != 0 && b.largeForm != b.largePreviousForm;
    b.largePreviousForm = b.largeForm;

    // Skip rules: the outputs stay as they were.
    if ((b.largeTouch && b.largeFrames == 1) || b.skipFrame ||
        (crowded && b.crowdCounter < kCrowdReset) || KindHeld(b)) {
        // Skipped frames leave slots and outputs untouched and report the previous count.
        return b.previousCount;
    }
    if (formSwitch || (crowded && b.crowdCounter == kCrowdReset) || crowdEnded)
        return Reset(state);

    // A large contact yields at most one touch; any other frame yields at most two.
    const int n = b.largeTouch ? std::min(candidateCount, 1) : std::min(candidateCount, 2);
    if (n == 0)
        return Reset(state);
    const bool unresolvable = !b.resolvableX && !b.resolvableY && candidateCount == 4;
    if (!b.trackingStarted) {
        for (int i = 0; i < kEngineBSlots; ++i) {
            if (i < n)
                Take(b.slots[i], b.chosen[i]);
            else
                EndSlot(b.slots[i]);
        }
        b.trackingStarted = 1;
    } else {
        const int considered = unresolvable ? 4 : n;
        // The same two touches are matched by prediction; more touches, or one to one, follow the
        // existing slots and may add a partner; fewer touches drop the unmatched slots.
        if (n == b.previousCount && n == 2)
            AssignSameCount(b, considered);
        else if (n > b.previousCount || (n == 1 && b.previousCount == 1))
            AssignMore(b, n, considered, unresolvable);
        else
            AssignFewer(b, n);
    }
    // crowdCounter is nonzero only while crowded, because it is cleared on the frame the crowd
    // ends.
    const bool crowdPeriod = b.crowdCounter != 0;
    for (EngineBSlot& slot : b.slots)
        UpdateSlot(head, b, slot, crowdPeriod);
    SmoothTouchesB(state);
    WriteOutputs(state);
    int count = 0;
    for (const EngineBSlot& slot : b.slots)
        count += slot.active ? 1 : 0;
    // Counts the slots still active after updating; this can be below n when a slot jumped or is
    // silenced by lost.
    b.previousCount = count;
    if (count == 0)
        b.trackingStarted = 0;
    return count;
}

}  // namespace yolusb::engines
