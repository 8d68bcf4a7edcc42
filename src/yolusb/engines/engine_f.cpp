// Engine F: straight runs only, every quad centre a candidate, one slot that follows the
// candidate nearest its prediction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "yolusb/engines/engine_b.h"
#include "yolusb/engines/engine_b_internal.h"

namespace yolusb::engines {

namespace {

using namespace bf;

// 4.2 mm and 3.14 mm in lights of 6.35 mm, whatever the controller's blocks say.
constexpr double kMarginX = 0.6614173228346457;
constexpr double kMarginY = 0.494488188976378;
constexpr double kEdgeLights = 3;

// True when the point lies within kEdgeLights of the low side or past n - 4 on the high side; with
// nX = 32 that is x < 3 or x > 28.
bool NearSide(const EngineStateHead& head, const BeamPoint& p) {
    return p.x < kEdgeLights || p.x > head.nX - 4 || p.y < kEdgeLights || p.y > head.nY - 4;
}

}  // namespace

bool TouchEngineF_Init(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineFArea& f = *state.family.f;
    f.ready = 0;
    std::int32_t beams[kEngineBSections];
    // On failure ready stays 0, so ProcessFrame ignores every frame.
    if (!PrepareSections(head, f.sectionOffset, beams))
        return false;
    f.scanMethod = 1;
    f.mX = kMarginX;
    f.mY = kMarginY;
    // Maps light index plus margins onto 0..32767; with nX = 32 the span is 31 + 1.32 lights,
    // giving about 1013.7 per light.
    head.scaleX = 32767.0 / (head.nX - 1 + 2 * kMarginX);
    head.scaleY = 32767.0 / (head.nY - 1 + 2 * kMarginY);
    std::memset(head.outX, 0, sizeof head.outX);
    std::memset(head.outY, 0, sizeof head.outY);
    std::memset(head.outState, 0, sizeof head.outState);
    f.active = f.previousActive = f.started = f.tracked = f.moving = 0;
    // In field order: mergeDistance 3, holdDistance 1, maxStep 50, blend 0.7, velocityLength 15.
    f.constants = EngineFConstants{3.0, 1.0, 50.0, 0.7, 15.0};
    std::memset(f.quads, 0, sizeof f.quads);
    f.ready = 1;
    return true;
}

void TouchEngineF_ProcessFrame(EngineState& state) {
    EngineStateHead& head = state.head;
    EngineFArea& f = *state.family.f;
    if (!f.ready)
        return;
    FindStraightRuns(head, 0, f.straightX);
    FindStraightRuns(head, 1, f.straightY);
    // Borders must be extended after both sides' runs are found, because the quads are built from
    // the extended runs.
    ExtendBorders(head, f.mX, f.mY, f.straightX, f.straightY);
    f.candidateCount = BuildStraightQuads(f.straightX, f.straightY, f.quads, f.candidates);
    TrackTouchF(state, f.candidateCount);
}

void TrackTouchF(EngineState& state, int candidateCount) {
    EngineStateHead& head = state.head;
    EngineFArea& f = *state.family.f;
    const EngineFConstants& k = f.constants;
    int q = candidateCount;
    TouchCandidate* c = f.candidates;
    // Two candidates closer than mergeDistance on both axes count as one touch at their midpoint;
    // (10,10) and (12,11) become (11,10.5) with q = 1.
    if (q == 2 && std::fabs(c[0].x - c[1].x) < k.mergeDistance &&
        std::fabs(c[0].y - c[1].y) < k.mergeDistance) {
        c[0].x = (c[0].x + c[1].x) / 2;
        c[0].y = (c[0].y + c[1].y) / 2;
        q = 1;
    }
    // previous is valid only when the touch was already active on an earlier frame.
    f.previousActive = 0;
    if (f.tracked && f.active) {
        f.previous = f.position;
        f.previousActive = 1;
    }
    if (q > 0) {
        // A fresh touch takes the first candidate as it stands.
        if (!f.started) {
            f.position = BeamPoint{c[0].x, c[0].y};
            f.active = 1;
            f.started = 1;
        } else if (f.active) {
            // The prediction is last position plus velocity; the nearest candidate wins, and ties
            // keep the lower index.
            const BeamPoint p{f.position.x + f.velocity.x, f.position.y + f.velocity.y};
            int best = 0;
            for (int i = 1; i < q; ++i)
                if (Distance(c[i], p) < Distance(c[best], p))
                    best = i;
            f.position = BeamPoint{c[best].x, c[best].y};
        }
    } else {
        f.started = 0;
        f.active = 0;
    }
    f.tracked = 1;

    // A newly active touch starts with zero velocity and snaps both filter stages to itself.
    if (f.active && !f.previousActive) {
        f.velocity = BeamPoint{0, 0};
        f.output = f.position;
        f.blended = f.position;
    } else if (f.active) {
        // A jump beyond maxStep drops the touch; the next frame restarts from the first candidate,
        // because started is cleared below.
        if (Distance(f.position, f.previous) > k.maxStep) {
            f.active = 0;
        } else {
            const double n = k.velocityLength;
            // Running average over n frames: with n = 15, velocity becomes (14 * old + step) / 15.
            f.velocity.x = ((n - 1) * f.velocity.x + (f.position.x - f.previous.x)) / n;
            f.velocity.y = ((n - 1) * f.velocity.y + (f.position.y - f.previous.y)) / n;
            // 0.7 of the predicted point plus 0.3 of the measured one.
            f.blended.x = k.blend * (f.previous.x + f.velocity.x) + (1 - k.blend) * f.position.x;
            f.blended.y = k.blend * (f.previous.y + f.velocity.y) + (1 - k.blend) * f.position.y;
            // The slot's points are packed: clamp copies, never references into them.
            const double bx = f.blended.x;
            const double by = f.blended.y;
            // Keeps the point inside the range that scaleX and scaleY cover.
            f.blended.x = std::clamp(bx, -f.mX, head.nX - 1 + f.mX);
            f.blended.y = std::clamp(by, -f.mY, head.nY - 1 + f.mY);
            // Output holds still until blended moves more than holdDistance, unless it is already
            // moving or sits near a side; once moving, it stays moving until the touch drops.
            if (Distance(f.blended, f.output) > k.holdDistance || f.moving ||
                NearSide(head, f.output)) {
                // Each frame closes 1/frames of the gap; a window of 4 moves a quarter of the way.
                const int frames = head.smoothWindow == 0 ? 1 : head.smoothWindow;
                f.output.x += (f.blended.x - f.output.x) / frames;
                f.output.y += (f.blended.y - f.output.y) / frames;
                f.moving = 1;
            }
        }
    }
    if (!f.active)
        f.moving = 0;

    if (f.active) {
        head.outState[0] = 1;
        head.outX[0] = ToOutput(f.output.x, f.mX, head.scaleX);
        head.outY[0] = ToOutput(f.output.y, f.mY, head.scaleY);
    } else {
        head.outState[0] = 0;
        f.started = 0;
    }
}

BeamPoint EngineFShownPosition(const EngineState& state) {
    return state.family.f->output;
}

// Zero margins until Init has succeeded.
BeamPoint EngineFOutputMargin(const EngineState& state) {
    const EngineFArea& f = *state.family.f;
    return f.ready ? BeamPoint{f.mX, f.mY} : BeamPoint{0, 0};
}

}  // namespace yolusb::engines
