// Engine B per frame: baseline upkeep, runs, the split of a merged run, stored widths, border
// extension, straight quads, then the decision of which candidates are real (engine_b_decision)
// and the tracking (engine_b_tracking).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_b_decision.h"
#include "yolusb/engines/engine_b_internal.h"

namespace yolusb::engines {

namespace {

using namespace bf;

// Converts the margins mX and mY from millimetres into light counts in Init, and is also reported
// as the pitch on both axes.
constexpr double kLightPitchMm = 6.35;
// A diagonal section's two runs are two shadows when the second starts more than this many lights
// past the end of the first.
constexpr int kDiagonalRunGap = 2;

// The first nX + nY entries are straight beams. Straight-beam bits set in the frame are added to
// the baseline, and this function never clears them.
void UpkeepBaseline(EngineStateHead& head) {
    const int straight = head.nX + head.nY;
    for (int i = 0; i < straight; ++i) {
        if (!(head.baseline[i] & kStraightBeamMask) && (head.frame[i] & kStraightBeamMask))
            head.baseline[i] |= kStraightBeamMask;
    }
}

// Inclusive width; a run from 3 to 5 is 3 wide.
int Width(const LightRun& run) {
    return run.last - run.first + 1;
}

// Two runs on one side and one on the other: the single run may be two shadows that merged.
// `merged` is the side with one run; its diagonal sections are s0 and s0 + 1.
void SplitMergedRun(EngineStateHead& head, EngineBArea& b, int mergedSide) {
    // Side 0 uses the X runs with diagonal sections 0 and 1; side 1 uses the Y runs with sections
    // 2 and 3.
    RunList& runs = mergedSide == 0 ? b.straightX : b.straightY;
    const std::uint8_t* stored = mergedSide == 0 ? b.storedWidthX : b.storedWidthY;
    const int s0 = mergedSide == 0 ? 0 : 2;
    const RunList& sectionA = b.diagonal[s0];
    const RunList& sectionB = b.diagonal[s0 + 1];
    const int start = runs.spans[0].first;
    const int end = runs.spans[0].last;
    const int merged = end - start + 1;

    // u holds when both stored widths are present and each is narrower than the merged run. For
    // example a merged width of 10 with stored 4 and 5 gives true.
    const bool u = stored[0] != 0 && stored[1] != 0 && stored[0] < merged && stored[1] < merged;
    // For example runs 3 to 5 and 9 to 12 give 9 minus 5, which is 4 and above kDiagonalRunGap, so
    // they count as separate.
    const auto gap = [](const RunList& s) {
        return s.spans[1].first - s.spans[0].last > kDiagonalRunGap;
    };
    const bool g = gap(sectionA) && gap(sectionB);
    const bool twoA = b.diagonalCount[s0] >= 2;
    const bool twoB = b.diagonalCount[s0 + 1] >= 2;

    int w0 = 0;
    int w1 = 0;
    // With no diagonal section showing two runs, only the stored widths can split the run.
    // StoreWidths is then blocked for this side, so the stored widths stay as they are.
    if (!twoA && !twoB) {
        if (!u)
            return;
        w0 = stored[0];
        w1 = stored[1];
        (mergedSide == 0 ? b.widthBlockedX : b.widthBlockedY) = 1;
    } else {
        if (g && !u)
            return;
        // Widths come from the first section of the pair that shows two runs.
        const RunList& source = twoA ? sectionA : sectionB;
        w0 = Width(source.spans[0]);
        w1 = Width(source.spans[1]);
    }
    // The first run starts at start and the second ends at end, both clamped inside the merged
    // run, so they may overlap. For example start 10, end 19, w0 4 and w1 3 give 10 to 13 and 17
    // to 19.
    const int firstEnd = std::min(start + w0 - 1, end);
    const int secondStart = std::max(end - w1 + 1, start);
    runs.spans[0] =
        LightRun{static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(firstEnd)};
    runs.spans[1] =
        LightRun{static_cast<std::uint16_t>(secondStart), static_cast<std::uint16_t>(end)};
    runs.count = 2;
    const LineEnds ends = EndsOf(head);
    for (int r = 0; r < 2; ++r)
        SetStraightRun(ends, mergedSide, runs, r, runs.spans[r].first, runs.spans[r].last);
}

// Widths are kept only when at least one side has two runs and neither has more. Otherwise they
// are zeroed, which makes u false in the next SplitMergedRun.
void StoreWidths(EngineBArea& b) {
    const int cx = b.straightX.count;
    const int cy = b.straightY.count;
    const bool kept = (cx == 1 && cy == 2) || (cx == 2 && cy == 1) || (cx == 2 && cy == 2);
    if (!kept) {
        b.storedWidthX[0] = b.storedWidthX[1] = 0;
        b.storedWidthY[0] = b.storedWidthY[1] = 0;
        return;
    }
    const auto store = [](const RunList& runs, std::uint8_t* widths) {
        for (int r = 0; r < 2; ++r)
            widths[r] = static_cast<std::uint8_t>(std::clamp(Width(runs.spans[r]), 0, 255));
    };
    if (!b.widthBlockedX)
        store(b.straightX, b.storedWidthX);
    if (!b.widthBlockedY)
        store(b.straightY, b.storedWidthY);
}

// Whole means 1x1 or 2x2 and merged means 2x1 or 1x2. The counter is set to 1 on a whole-to-merged
// change, counts down while the merge persists, and resets otherwise. For example 2x2 then 2x1
// gives 1, and a further 2x1 gives 0.
void UpdateMergeCounter(EngineBArea& b, int previousX, int previousY, int currentX, int currentY) {
    const bool wasWhole = (previousX == 1 && previousY == 1) || (previousX == 2 && previousY == 2);
    const bool nowMerged = (currentX == 2 && currentY == 1) || (currentX == 1 && currentY == 2);
    const bool wasMerged = (previousX == 2 && previousY == 1) || (previousX == 1 && previousY == 2);
    if (wasWhole && nowMerged) {
        if (b.mergeCounter == 0)
            b.mergeCounter = 1;
    } else if (wasMerged && nowMerged) {
        if (b.mergeCounter != 0)
            --b.mergeCounter;
    } else {
        b.mergeCounter = 0;
    }
}

}  // namespace

// On any false return ready stays 0, so ProcessFrame does nothing.
bool TouchEngineB_Init(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineBArea& b = *state.family.b;
    b.ready = 0;
    if (!PrepareSections(head, b.sectionOffset, b.sectionBeams))
        return false;
    // The division is in place, so mX and mY must hold millimetres each time Init is called.
    b.mX /= kLightPitchMm;
    b.mY /= kLightPitchMm;
    // The span counts the pitches from the first light to the last plus one margin on each side.
    // For example nX 64 and mX 1 give 65, and scaleX becomes 32767 / 65, about 504.1.
    const double spanX = (head.nX - 1) + 2 * b.mX;
    const double spanY = (head.nY - 1) + 2 * b.mY;
    // The margins come from signed intervals: a span of zero or less has no scale.
    if (!(spanX > 0) || !(spanY > 0))
        return false;
    head.pitchX = kLightPitchMm;
    head.pitchY = kLightPitchMm;
    head.scaleX = 32767.0 / spanX;
    head.scaleY = 32767.0 / spanY;
    std::memset(head.outX, 0, sizeof head.outX);
    std::memset(head.outY, 0, sizeof head.outY);
    std::memset(head.outState, 0, sizeof head.outState);
    b.scanMethod = 1;
    for (EngineBSlot& slot : b.slots)
        slot = EngineBSlot{};
    b.previousRunsX = b.previousRunsY = 0;
    b.pair[0] = 0;  // used when no frame has chosen a pair yet
    b.pair[1] = 3;
    b.kindCount = 0;
    b.frameKind = 2;
    b.trackingStarted = 0;
    b.previousCount = 0;
    b.crowdCounter = 0;
    b.mergeCounter = 0;
    b.largeFrames = b.largeForm = b.largePreviousForm = b.largeFollowsX = b.largeTouch = 0;
    b.constants = EngineBConstants{20.0, 15.0, 0.7, 1.0};
    b.ready = 1;
    return true;
}

void TouchEngineB_ProcessFrame(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineBArea& b = *state.family.b;
    if (!b.ready)
        return;
    // Per-frame flags are reset before the steps that may set them.
    b.resolvableX = b.resolvableY = 1;
    // Last frame's run counts are read before lines below overwrite them, because
    // UpdateMergeCounter needs them.
    const int previousX = b.previousRunsX;
    const int previousY = b.previousRunsY;
    b.widthBlockedX = b.widthBlockedY = 0;
    b.largeTouch = 0;
    b.skipFrame = 0;

    UpkeepBaseline(head);
    FindStraightRuns(head, 0, b.straightX);
    FindStraightRuns(head, 1, b.straightY);
    for (int s = 0; s < kEngineBSections; ++s) {
        FindDiagonalRuns(head, b.sectionOffset[s], s, 0, b.sectionBeams[s] - 1, b.diagonal[s]);
        // The count is capped at 2 because SplitMergedRun looks at no more than two spans per
        // section.
        b.diagonalCount[s] = std::min(b.diagonal[s].count, 2);
    }
    const int runsX = b.straightX.count;
    const int runsY = b.straightY.count;
    b.previousRunsX = runsX;
    b.previousRunsY = runsY;

    // Two X runs and one Y run mean the Y side is the merged one, so mergedSide is 1.
    if (runsX == 2 && runsY == 1)
        SplitMergedRun(head, b, 1);
    else if (runsX == 1 && runsY == 2)
        SplitMergedRun(head, b, 0);
    // Runs after the split, so it stores the split widths unless that side was blocked.
    StoreWidths(b);
    ExtendBorders(head, b.mX, b.mY, b.straightX, b.straightY);
    b.candidateCount = BuildStraightQuads(b.straightX, b.straightY, b.quads, b.candidates);

    DecideCandidatesB(state);
    // Compares this frame's raw run counts, taken before the split, with last frame's.
    UpdateMergeCounter(b, previousX, previousY, runsX, runsY);
    TrackTouchesB(state, b.chosenCount);
}

// The slot index is not range-checked here.
BeamPoint EngineBShownPosition(const EngineState& state, int slot) {
    return state.family.b->slots[slot].shown;
}

BeamPoint EngineBOutputMargin(const EngineState& state) {
    const EngineBArea& b = *state.family.b;
    // The margin is zero until Init succeeds; after Init it is measured in light pitches, not
    // millimetres.
    return b.ready ? BeamPoint{b.mX, b.mY} : BeamPoint{0, 0};
}

}  // namespace yolusb::engines
