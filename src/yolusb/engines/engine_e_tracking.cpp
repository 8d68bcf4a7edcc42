// Engine E's tracking: candidates matched to the contacts of earlier frames, contacts started,
// confirmed, coasting and ended, positions smoothed into the output slots, then mapped to the
// active area and corrected for perspective where the device asks for it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_e_internal.h"

namespace yolusb::engines::detail {

namespace {

double Distance(double ax, double ay, double bx, double by) {
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// The slot count used throughout: maxContacts kept within 1..kMaxCandidates, so a zero setting
// still tracks one contact.
int Slots(const EngineEArea& e) {
    return std::clamp<int>(e.maxContacts, 1, kMaxCandidates);
}

// A slot takes part in matching when it is active. With three or more slots it also does so while
// a tentative track counts toward confirmation unreported.
bool Live(const EngineEArea& e, int i, int m) {
    return e.active[i] != 0 ||
           (m >= 3 && e.trackState[i].state == kTentative && e.trackState[i].frameCounter != 0);
}

bool FreeSlot(const EngineEArea& e, int i, int m) {
    // Free only when neither this frame nor the last used the slot; with three or more slots its
    // track must also be free, so a coasting track keeps its slot.
    return e.active[i] == 0 && e.prevActive[i] == 0 && (m < 3 || e.trackState[i].state == kFree);
}

int FirstFree(const EngineEArea& e, int m) {
    for (int i = 0; i < m; ++i)
        if (FreeSlot(e, i, m))
            return i;
    return -1;
}

void ResetTrack(TrackState& t) {
    // Zeroes every field, histories and counters included.
    std::memset(static_cast<void*>(&t), 0, sizeof t);
}

void PushTrackSample(TrackState& t, double x, double y, std::uint8_t measured,
                     std::uint8_t previousActive) {
    // The newest sample goes at index 0, each history shifts one place and the oldest drops.
    // Velocity is the step from the previous position only after more than one frame, acceleration
    // only after more than two; before that both are 0.
    std::memmove(&t.positions[1], &t.positions[0], sizeof(BeamPoint) * (kEngineEHistory - 1));
    t.positions[0] = BeamPoint{x, y};
    BeamPoint velocity{0, 0};
    if (t.frameCounter > 1)
        velocity = BeamPoint{x - t.positions[1].x, y - t.positions[1].y};
    BeamPoint acceleration{0, 0};
    if (t.frameCounter > 2)
        acceleration = BeamPoint{velocity.x - t.velocities[1].x, velocity.y - t.velocities[1].y};
    std::memmove(&t.velocities[1], &t.velocities[0], sizeof(BeamPoint) * (kEngineEHistory - 1));
    std::memmove(&t.accelerations[1], &t.accelerations[0],
                 sizeof(BeamPoint) * (kEngineEHistory - 1));
    t.velocities[0] = velocity;
    t.accelerations[0] = acceleration;
    std::memmove(&t.measured[1], &t.measured[0], kEngineEHistory - 1);
    std::memmove(&t.previousActive[1], &t.previousActive[0], kEngineEHistory - 1);
    t.measured[0] = measured;
    t.previousActive[0] = previousActive;
    t.samples = t.samples <= 500 ? t.samples + 1 : 500;
}

// q is the number of matched frames a track needs. A free track starts tentative at 1, a tentative
// one counts up and is confirmed with frameCounter q on the frame that reaches q, and a confirmed
// or coasting one is confirmed again and refilled to q. Example q = 3: frames 1, 2 and 3 give
// tentative 1, tentative 2, confirmed 3.
void UpdateTrackState(TrackState& t, double x, double y, int q) {
    const std::uint32_t qu = static_cast<std::uint32_t>(q);
    switch (t.state) {
        case kFree:
            ResetTrack(t);
            t.frameCounter = 1;
            t.state = kTentative;
            PushTrackSample(t, x, y, 1, 1);
            if (t.confidence < 10 && q < 10)
                t.confidence = 1;
            return;
        case kCoasting:
        case kConfirmed:
            t.state = kConfirmed;
            t.frameCounter = qu;
            PushTrackSample(t, x, y, 1, 1);
            return;
        default:  // tentative
            if (t.frameCounter + 1 < qu) {
                ++t.frameCounter;
                PushTrackSample(t, x, y, 1, 1);
                // Confidence rises with the count but stops at q - 1.
                if (t.confidence + 1 < qu)
                    ++t.confidence;
            } else if (t.frameCounter + 1 == qu) {
                t.state = kConfirmed;
                t.frameCounter = qu;
                PushTrackSample(t, x, y, 1, 1);
                if (q <= 9 && t.confidence < 10)
                    ++t.confidence;
            }
            return;
    }
}

// Farther than any gate: a slot's nearest candidate starts here.
constexpr double kNoMatch = 100;

// AssociateTracks where no candidate lies inside two slots' gates: no slot takes another's
// candidate, so every order tried gives each slot the nearest of its own, and the orders differ
// only in the order their distances are added up (and so, by rounding, in their mean).
void AssociateApart(EngineEArea& e,
                    const double (&distance)[kEngineETracks][kEngineECandidateTable],
                    const std::uint8_t (&inGate)[kEngineETracks][kEngineECandidateTable],
                    const int* inGateCount, int m) {
    // Index 0 is no candidate (the table starts at 1), so 0 in a or in the assignment means
    // unmatched.
    std::uint8_t a[kEngineETracks] = {};
    double nearest[kEngineETracks] = {};
    for (int p = 0; p < m; ++p) {
        // The first of the nearest, as the orders tried choose it.
        double bestDistance = kNoMatch;
        for (int g = 0; g < inGateCount[p]; ++g) {
            const int k = inGate[p][g];
            // Strict < keeps the lowest-numbered of equal distances, since inGate is ascending.
            if (distance[p][k] < bestDistance) {
                bestDistance = distance[p][k];
                a[p] = static_cast<std::uint8_t>(k);
            }
        }
        nearest[p] = bestDistance;
    }
    for (int s = 0; s < m; ++s) {
        // Slots s .. m - 1, then 0 .. s - 1.
        double sum = 0;
        for (int p = s; p < m; ++p)
            sum += a[p] != 0 ? nearest[p] : 0;
        for (int p = 0; p < s; ++p)
            sum += a[p] != 0 ? nearest[p] : 0;
        // Unmatched slots add 0 but still count in the divisor m.
        if (sum / m < e.bestMean) {
            e.bestMean = sum / m;
            std::copy_n(a, kEngineETracks, e.assignment);
        }
    }
}

// Candidate table entries 1..c against the live slots' predictions; the live slots in slot
// order are `live[0..m-1]`.
void AssociateTracks(EngineEArea& e, const int* live, int m, int c) {
    // The gate is wider (7) in layout 4.
    const double gate = e.frameLayout == 4 ? 7.0 : 5.0;
    BeamPoint predictions[kEngineETracks];
    // Each live slot is predicted one frame ahead as its last record plus its last velocity.
    for (int p = 0; p < m; ++p) {
        const int i = live[p];
        const double x = e.prevRecord[i].x + e.prevVelocity[i].x;
        const double y = e.prevRecord[i].y + e.prevVelocity[i].y;
        e.predicted[i].x = x;
        e.predicted[i].y = y;
        predictions[p] = BeamPoint{x, y};
    }
    // 1000 exceeds any mean of in-gate distances (at most 7), so the first order tried becomes the
    // best so far.
    e.bestMean = 1000;
    std::fill_n(e.assignment, kEngineETracks, std::uint8_t{0});
    // Each slot's distance to the candidates inside its gate, once for every order tried.
    double distance[kEngineETracks][kEngineECandidateTable];
    // Per slot, the candidates inside its gate in ascending order: the orders tried look at
    // these only.
    std::uint8_t inGate[kEngineETracks][kEngineECandidateTable];
    int inGateCount[kEngineETracks] = {};
    // The candidates inside some slot's gate, and those inside more than one.
    std::uint64_t gated = 0;
    std::uint64_t shared = 0;
    static_assert(kEngineECandidateTable <= 64, "a word holds a bit of every candidate");
    for (int p = 0; p < m; ++p) {
        const double rx = e.prevRecord[live[p]].x;
        const double ry = e.prevRecord[live[p]].y;
        for (int k = 1; k <= c; ++k) {
            const TouchCandidate& cand = e.candidates[k];
            // Most candidates lie far from a slot's last place: its box is asked first, and the
            // distance (a square root) only of those inside it.
            if (!(std::fabs(cand.x - rx) <= 6 && std::fabs(cand.y - ry) <= 6))
                continue;
            const double d = Distance(cand.x, cand.y, predictions[p].x, predictions[p].y);
            if (d <= gate) {
                distance[p][k] = d;
                inGate[p][inGateCount[p]++] = static_cast<std::uint8_t>(k);
                // shared gains a candidate's bit when it is already in gated, that is, inside an
                // earlier slot's gate.
                shared |= gated & std::uint64_t{1} << k;
                gated |= std::uint64_t{1} << k;
            }
        }
    }
    // Without shared candidates the orders cannot take from each other, and AssociateApart reaches
    // the same result without greedy passes.
    if (shared == 0) {
        AssociateApart(e, distance, inGate, inGateCount, m);
        return;
    }
    // Runs one greedy pass per starting slot: slots go in order s, s + 1, … wrapping round, and
    // each takes its nearest untaken in-gate candidate. The pass with the smallest mean over all m
    // slots wins, the first on ties. Example: candidate 1 lies 1 from A and 2 from B, candidate 2
    // lies 3 from B only. From A, A←1 and B←2 sum 4; from B, B←1 and A gets none, sum 2, so the
    // second pass is kept.
    for (int s = 0; s < m; ++s) {
        std::fill_n(e.candidateTaken, kEngineECandidateTable, std::uint8_t{0});
        double sum = 0;
        std::uint8_t a[kEngineETracks] = {};
        for (int t = s; t < s + m; ++t) {
            const int p = t % m;
            int best = 0;
            double bestDistance = kNoMatch;
            for (int g = 0; g < inGateCount[p]; ++g) {
                const int k = inGate[p][g];
                if (!e.candidateTaken[k] && distance[p][k] < bestDistance) {
                    bestDistance = distance[p][k];
                    best = k;
                }
            }
            if (best != 0) {
                e.candidateTaken[best] = 1;
                sum += bestDistance;
                a[p] = static_cast<std::uint8_t>(best);
            }
        }
        if (sum / m < e.bestMean) {
            e.bestMean = sum / m;
            std::copy_n(a, kEngineETracks, e.assignment);
        }
    }
}

// Step 5: the frame's candidates against the contacts tracking holds.
void MatchCandidates(EngineEArea& e, int n, int m) {
    // With more candidates than held tracks, matched slots are not marked updated and the closing
    // sweep that ends unupdated slots is skipped.
    const bool more = n > e.trackCount;
    int c = n;
    // With fewer candidates than tracks, the suppressed candidates join the table after entry n,
    // so held tracks can still take them; only entries 1..n can start new contacts below.
    if (n < e.trackCount) {
        const int s = std::clamp(e.suppressedCount, 0, kEngineEMaxCandidates);
        for (int k = 0; k < s && c + 1 < kEngineECandidateTable; ++k)
            e.candidates[++c] = e.suppressed[k];
    }
    int live[kEngineETracks];
    int liveCount = 0;
    for (int i = 0; i < m; ++i)
        if (Live(e, i, m))
            live[liveCount++] = i;
    AssociateTracks(e, live, liveCount, c);
    std::fill_n(e.candidateTaken, kEngineECandidateTable, std::uint8_t{0});
    int matched = 0;
    for (int p = 0; p < liveCount; ++p) {
        const int i = live[p];
        e.predicted[i].x = e.prevRecord[i].x + e.prevVelocity[i].x;
        e.predicted[i].y = e.prevRecord[i].y + e.prevVelocity[i].y;
        // The assignment is indexed by position in live, not by slot.
        const int entry = e.assignment[p];
        if (entry != 0) {
            e.curRecord[i] = e.candidates[entry];
            e.candidateTaken[entry] = 1;
            if (m >= 3)
                e.active[i] = 1;
            if (!more)
                e.updated[i] = 1;
            ++matched;
        } else {
            e.active[i] = 0;
            e.updated[i] = 0;
        }
    }
    // Unclaimed candidates start contacts in the lowest free slots until m contacts are matched.
    for (int k = 1; k <= n && matched < m; ++k) {
        if (e.candidateTaken[k])
            continue;
        const int s = FirstFree(e, m);
        if (s < 0)
            break;  // no free slot: the contact is dropped
        e.curRecord[s] = e.candidates[k];
        e.active[s] = 1;
        e.prevActive[s] = 0;
        if (!more)
            e.updated[s] = 1;
        ++matched;
    }
    // Slots this frame did not match end here.
    if (!more)
        for (int i = 0; i < m; ++i)
            if (e.updated[i] == 0)
                e.active[i] = 0;
    e.trackCount = static_cast<std::uint8_t>(matched);
}

void JumpTest(EngineEArea& e, int m) {
    // A contact whose new record lies farther than this (50.8 in layout 4, 25.4 otherwise) from
    // its smoothed output is ended. It restarts as a new contact in the first free slot, if any,
    // so its output restarts at the new place instead of being smoothed across.
    const double limit = 2 * (e.frameLayout == 4 ? 25.4 : 12.7);
    for (int i = 0; i < m; ++i) {
        if (!e.prevActive[i] || !e.active[i])
            continue;
        if (!(Distance(e.curRecord[i].x, e.curRecord[i].y, e.smoothX[i], e.smoothY[i]) > limit))
            continue;
        e.active[i] = 0;
        const int s = FirstFree(e, m);
        if (s < 0)
            continue;
        e.curRecord[s] = e.curRecord[i];
        e.active[s] = 1;
        e.prevActive[s] = 0;
    }
}

// Extents of the output record from the candidate's (left, up) and the position clamped to the
// lights; then the smoothed output follows by 1 / smoothWindow.
void FinishOutput(const EngineStateHead& head, EngineEArea& e, int i, bool extents) {
    // Extents copy left into right and up into down, so the output's extents mirror the record's
    // left and up.
    TouchCandidate& out = e.outRecord[i];
    if (extents) {
        const TouchCandidate& cur = e.curRecord[i];
        SetField(out, kRight, Field(cur, kLeft));
        SetField(out, kLeft, Field(cur, kLeft));
        SetField(out, kDown, Field(cur, kUp));
        SetField(out, kUp, Field(cur, kUp));
    }
    // Example nX = 64: x = 70 becomes 63, and x = -1 becomes 0.
    const auto limit = [](double v, int n) {
        if (v < 0)
            return 0.0;
        return v >= n ? n - 1.0 : v;
    };
    out.x = limit(out.x, head.nX);
    out.y = limit(out.y, head.nY);
    // A window of 0 means no smoothing; with window 4, smoothed 10 and output 14 give 11.
    const double window = head.smoothWindow != 0 ? head.smoothWindow : 1;
    e.smoothX[i] += (out.x - e.smoothX[i]) / window;
    e.smoothY[i] += (out.y - e.smoothY[i]) / window;
}

void StartOutput(EngineEArea& e, int i) {
    // On a contact's first frame there is no velocity yet, the output is the record itself, and
    // smoothing starts from it instead of sliding in from 0.
    e.velocity[i] = BeamPoint{0, 0};
    e.outRecord[i] = e.curRecord[i];
    SetField(e.outRecord[i], kRight, Field(e.curRecord[i], kLeft));
    SetField(e.outRecord[i], kDown, Field(e.curRecord[i], kUp));
    e.smoothX[i] = e.outRecord[i].x;
    e.smoothY[i] = e.outRecord[i].y;
}

BeamPoint SmoothedVelocity(const EngineEArea& e, int i) {
    // Velocity averaged over velocityWindow frames: the old one weighs n - 1, the new step 1.
    // Example n = 4, old velocity 1, step 3: (3 + 3) / 4 = 1.5.
    const double n = e.velocityWindow;
    return BeamPoint{((n - 1) * e.prevVelocity[i].x + e.curRecord[i].x - e.prevRecord[i].x) / n,
                     ((n - 1) * e.prevVelocity[i].y + e.curRecord[i].y - e.prevRecord[i].y) / n};
}

// Screens of one or two contacts: a contact is held still until it moves 0.6 light.
void SmoothFewContacts(const EngineStateHead& head, EngineEArea& e, int m) {
    // k weighs the prediction (last record plus velocity) against the new record.
    const double k = e.smoothingWeight;
    for (int i = 0; i < m; ++i) {
        if (!e.active[i]) {
            e.anchorStarted[i] = 0;
            e.anchorMoved[i] = 0;
            continue;
        }
        // A new contact fixes its anchor at its first output.
        if (!e.prevActive[i]) {
            StartOutput(e, i);
            e.anchorStarted[i] = 1;
            e.anchorMoved[i] = 0;
            e.anchor[i] = e.outRecord[i];
            continue;
        }
        const double d = Distance(e.curRecord[i].x, e.curRecord[i].y, e.anchor[i].x, e.anchor[i].y);
        bool extents = false;
        // Once a contact has moved 0.6 from its anchor it follows the blend on every later frame.
        // Example k = 0.5, previous record 10, velocity 1, record 12: 11 × 0.5 + 12 × 0.5 = 11.5.
        if (d >= 0.6 || e.anchorMoved[i]) {
            if (e.anchorStarted[i]) {
                e.velocity[i] = SmoothedVelocity(e, i);
                e.outRecord[i].x =
                    (e.velocity[i].x + e.prevRecord[i].x) * k + (1 - k) * e.curRecord[i].x;
                e.outRecord[i].y =
                    (e.velocity[i].y + e.prevRecord[i].y) * k + (1 - k) * e.curRecord[i].y;
                extents = true;
                e.anchorMoved[i] = 1;
            }
        } else if (e.anchorStarted[i]) {
            e.outRecord[i].x = e.anchor[i].x;
            e.outRecord[i].y = e.anchor[i].y;
        }
        FinishOutput(head, e, i, extents);
    }
}

void RunTrackStates(const EngineStateHead& head, EngineEArea& e, int n, int m) {
    // Used with three or more slots: each track's state first follows whether its slot matched
    // this frame, then confirmed and coasting tracks produce output.
    const int q = e.confirmCount;
    for (int i = 0; i < m; ++i) {
        TrackState& t = e.trackState[i];
        if (!e.active[i]) {
            switch (t.state) {
                case kFree:
                    ResetTrack(t);
                    break;
                // A confirmed track that misses a frame coasts, repeating its last position marked
                // unmeasured. With q = 3 it coasts at counters 2 and 1 and is reset on the third
                // miss.
                case kConfirmed:
                    --t.frameCounter;
                    t.state = kCoasting;
                    PushTrackSample(t, t.positions[0].x, t.positions[0].y, 0, e.prevActive[i]);
                    break;
                case kCoasting:
                    if (t.frameCounter > 1) {
                        --t.frameCounter;
                        PushTrackSample(t, t.positions[0].x, t.positions[0].y, 0, e.prevActive[i]);
                    } else {
                        ResetTrack(t);
                    }
                    break;
                default:
                    ResetTrack(t);
                    break;
            }
            continue;
        }
        // With a single candidate the matched slot is confirmed at once and refilled to q, every
        // other slot's track is reset, and the loop stops.
        if (n == 1) {
            t.state = kConfirmed;
            UpdateTrackState(t, e.curRecord[i].x, e.curRecord[i].y, q);
            t.frameCounter = static_cast<std::uint32_t>(q);
            for (int o = 0; o < m; ++o)
                if (o != i)
                    ResetTrack(e.trackState[o]);
            break;
        }
        UpdateTrackState(t, e.curRecord[i].x, e.curRecord[i].y, q);
    }
    const double k = e.smoothingWeight;
    for (int i = 0; i < m; ++i) {
        TrackState& t = e.trackState[i];
        // Coasting tracks stay reported, carried by their histories.
        if (t.state == kConfirmed || t.state == kCoasting) {
            e.active[i] = 1;
            if (!e.prevActive[i]) {
                StartOutput(e, i);
                continue;
            }
            // Output is built from the previous samples (index 1 and 2; index 0 is this frame's):
            // k × (p2 + v1) + (1 - k) × p1.
            e.velocity[i] = n == 1 ? SmoothedVelocity(e, i) : t.velocities[1];
            const BeamPoint p1 = t.positions[1];
            const BeamPoint p2 = t.positions[2];
            const BeamPoint v1 = t.velocities[1];
            e.outRecord[i].x = (p2.x + v1.x) * k + (1 - k) * p1.x;
            e.outRecord[i].y = (p2.y + v1.y) * k + (1 - k) * p1.y;
            FinishOutput(head, e, i, true);
        } else if (t.state == kTentative) {
            e.active[i] = 0;
        } else {
            ResetTrack(t);
        }
    }
}

std::int32_t OutputUnits(double v, double scale) {
    // Position times scale, truncated to an integer in 0..32767; a negative or NaN result gives 0.
    const double scaled = v * scale * 50000000.0 / 50000000.0;
    if (!(scaled > 0))
        return 0;
    return scaled >= 32767 ? 32767 : static_cast<std::int32_t>(scaled);
}

}  // namespace

std::uint8_t TrackTouchesE(EngineState& state, int n) {
    EngineStateHead& head = state.head;
    EngineEArea& e = *state.family.e;
    // Each frame runs in this order: clear the frame's flags, keep last frame's records of live
    // slots, and match or start contacts. Contacts that jump are then ended and the rest smoothed,
    // anchored with fewer than three slots and by track state otherwise, before being reported.
    const int m = Slots(e);
    n = std::clamp(n, 0, kEngineEMaxCandidates);
    for (int i = 0; i < m; ++i) {
        e.updated[i] = 0;
        e.prevActive[i] = 0;
        head.outState[i] = 0;
        head.slotReported[i] = 0;
    }
    std::fill_n(e.candidateTaken, kEngineECandidateTable, std::uint8_t{0});
    // prevRecord, prevVelocity and prevActive carry last frame's values into matching and
    // smoothing; a slot that is not live has its smoothed output zeroed.
    if (e.trackCount != 0) {
        for (int i = 0; i < m; ++i) {
            if (Live(e, i, m)) {
                e.prevActive[i] = e.active[i];
                e.prevRecord[i] = e.curRecord[i];
                e.prevVelocity[i] = e.velocity[i];
            } else {
                e.smoothX[i] = 0;
                e.smoothY[i] = 0;
            }
        }
    }
    // No candidates ends every contact, and the next frame with candidates starts afresh.
    if (n == 0) {
        e.started = 0;
        e.trackCount = 0;
        for (int i = 0; i < m; ++i) {
            e.active[i] = 0;
            e.updated[i] = 0;
            ResetTrack(e.trackState[i]);
        }
    } else if (!e.started) {
        const int take = std::min(n, m);
        for (int i = 0; i < take; ++i) {
            e.curRecord[i] = e.candidates[i + 1];
            e.active[i] = 1;
            e.prevActive[i] = 0;
        }
        e.trackCount = static_cast<std::uint8_t>(take);
        e.started = 1;
    } else {
        MatchCandidates(e, n, m);
    }
    JumpTest(e, m);
    if (m < 3)
        SmoothFewContacts(head, e, m);
    else
        RunTrackStates(head, e, n, m);
    for (int i = 0; i < m; ++i) {
        head.outState[i] = e.active[i] ? 1 : 0;
        if (e.active[i]) {
            head.outX[i] = OutputUnits(e.smoothX[i], head.scaleX);
            head.outY[i] = OutputUnits(e.smoothY[i], head.scaleY);
        }
    }
    // Returns the contacts matching kept, which can differ from the slots reported after the jump
    // test and the track states.
    return e.trackCount;
}

void MapToActiveArea(EngineState& state) {
    EngineStateHead& head = state.head;
    const EngineEArea& e = *state.family.e;
    // The active area leaves out the insets: its near edge maps to 0 and its far edge to 32767.
    // Example nX = 64, insets 2 and 2: span 59, and smoothed 31.5 gives 29.5 × 32767 / 59 =
    // 16383.5, stored as 16383.
    const double spanX = (head.nX - 1) - (e.insetLeft + e.insetRight);
    const double spanY = (head.nY - 1) - (e.insetTop + e.insetBottom);
    // A degenerate area leaves the outputs as TrackTouchesE wrote them.
    if (!(spanX > 0) || !(spanY > 0))
        return;
    for (int i = 0; i < kEngineETracks; ++i) {
        if (!head.outState[i])
            continue;
        const double x = (e.smoothX[i] - e.insetLeft) * 32767 / spanX * 50000000.0 / 50000000.0;
        const double y = (e.smoothY[i] - e.insetTop) * 32767 / spanY * 50000000.0 / 50000000.0;
        // A position outside the area is clamped to its edge and the slot is no longer reported;
        // NaN fails v >= 0 and is dropped the same way.
        const auto fit = [&](double v) {
            if (!(v >= 0)) {
                head.outState[i] = 0;
                return 0;
            }
            if (v > 32767) {
                head.outState[i] = 0;
                return 32767;
            }
            return static_cast<int>(v);
        };
        head.outX[i] = fit(x);
        head.outY[i] = fit(y);
    }
}

void CorrectPerspective(EngineState& state) {
    EngineStateHead& head = state.head;
    const EngineEArea& e = *state.family.e;
    const double* mm = e.homography;
    // Tolerances in output units: 32767 over the inset span gives output units per light, which is
    // then multiplied by 1.5 / pitch.
    const double tx = 32767 / ((head.nX - 1) - 2 * e.insetLeft) * (1.5 / head.pitchX);
    const double ty = 32767 / ((head.nY - 1) - 2 * e.insetTop) * (1.5 / head.pitchY);
    for (int i = 0; i < kEngineETracks; ++i) {
        if (!head.outState[i])
            continue;
        const double x = head.outX[i];
        const double y = head.outY[i];
        double xp = x;
        double yp = y;
        // Outputs with x at or below 300 pass through uncorrected but are still clamped.
        if (head.outX[i] > 300) {
            // Row-vector projective map, x' = (x m0 + y m4 + m12) / w, laid out as SquareToQuad
            // writes its matrix.
            const double w = x * mm[3] + y * mm[7] + mm[15];
            xp = (x * mm[0] + y * mm[4] + mm[12]) / w;
            yp = (x * mm[1] + y * mm[5] + mm[13]) / w;
        }
        // A result within the tolerance outside 0..32767 is clamped and kept; one farther out, or
        // not finite, is clamped and unreported.
        const auto fit = [&](double v, double tolerance) {
            if (!std::isfinite(v)) {
                head.outState[i] = 0;
                return 0.0;
            }
            if (v < 0) {
                if (v + tolerance < 0)
                    head.outState[i] = 0;
                return 0.0;
            }
            if (v > 32767) {
                if (v - tolerance > 32767)
                    head.outState[i] = 0;
                return 32767.0;
            }
            return v;
        };
        xp = fit(xp, tx);
        yp = fit(yp, ty);
        head.outX[i] = static_cast<std::int32_t>(xp);
        head.outY[i] = static_cast<std::int32_t>(yp);
    }
}

void SquareToQuad(const float c[8], float out[16]) {
    const float x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3], x2 = c[4], y2 = c[5], x3 = c[6],
                y3 = c[7];
    // Maps the unit square's corners (0,0), (1,0), (1,1), (0,1) to the corners of c in that order.
    // sx and sy are zero for a parallelogram, giving g = h = 0 and an affine map. Checked at (1,
    // 0): x' = (x1 - x0 + g x1 + x0) / (g + 1) = x1.
    const float sx = x0 - x1 + x2 - x3;
    const float sy = y0 - y1 + y2 - y3;
    const float det = (y3 - y2) * (x1 - x2) - (x3 - x2) * (y1 - y2);
    const float g = (sx * (y3 - y2) - sy * (x3 - x2)) / det;
    const float h = (sy * (x1 - x2) - sx * (y1 - y2)) / det;
    // A 4 × 4 in row-vector form with z passed through (entry 10 = 1); the projective 3 × 3 part
    // sits in rows and columns 0, 1 and 3.
    const float m[16] = {x1 - x0 + g * x1,
                         y1 - y0 + g * y1,
                         0,
                         g,
                         x3 - x0 + h * x3,
                         y3 - y0 + h * y3,
                         0,
                         h,
                         0,
                         0,
                         1,
                         0,
                         x0,
                         y0,
                         0,
                         1};
    std::copy_n(m, 16, out);
}

void QuadToSquare(const float c[8], float out[16]) {
    float m[16];
    SquareToQuad(c, m);
    // The projective 3 x 3 part: rows and columns 0, 1 and 3.
    const int ix[3] = {0, 1, 3};
    float a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            a[r][k] = m[ix[r] * 4 + ix[k]];
    // Inverse by adjugate over determinant, so the result maps the quad c back onto the unit
    // square.
    const float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                      a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                      a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    float inv[3][3];
    inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    // Only the 3 × 3 part is inverted; the z row and column are set back to identity.
    std::fill_n(out, 16, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[ix[r] * 4 + ix[k]] = inv[r][k];
    out[10] = 1;
}

void ComputeHomography(double out[16]) {
    const float measured[8] = {1774, 1729, 30839, 1608, 1809, 30856, 30839, 30795};
    const float target[8] = {2048, 2032, 30720, 2032, 2048, 30720, 30704, 30704};
    // a maps the measured quad to the unit square and b maps the square to the target quad. In
    // row-vector form the product applies a first, so each measured corner lands on the target
    // corner of the same index. The product is computed in float and widened to double on store.
    float a[16];
    float b[16];
    QuadToSquare(measured, a);
    SquareToQuad(target, b);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            float sum = 0;
            for (int t = 0; t < 4; ++t)
                sum += a[r * 4 + t] * b[t * 4 + k];
            out[r * 4 + k] = sum;
        }
    }
}

}  // namespace yolusb::engines::detail
