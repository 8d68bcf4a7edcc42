#include "player/touch_script.h"

#include <algorithm>
#include <map>

namespace sim::player {

PositionMm Stroke::PositionAt(std::uint32_t tMs) const {
    const auto next =
        std::upper_bound(path.begin(), path.end(), tMs,
                         [](std::uint32_t t, const Waypoint& w) { return t < w.tMs; });
    if (next == path.begin())
        return {path.front().xMm, path.front().yMm};
    const Waypoint& from = *(next - 1);
    if (next == path.end())
        return {from.xMm, from.yMm};
    const double f =
        static_cast<double>(tMs - from.tMs) / static_cast<double>(next->tMs - from.tMs);
    return {from.xMm + (next->xMm - from.xMm) * f, from.yMm + (next->yMm - from.yMm) * f};
}

std::uint32_t TouchScript::LastStepMs() const {
    std::uint32_t last = 0;
    for (const Stroke& s : strokes)
        last = std::max(last, s.upMs != kNeverUp ? s.upMs : s.path.back().tMs);
    return last;
}

ScriptBuild BuildTouchScript(std::span<const FingerStep> steps) {
    std::vector<FingerStep> ordered(steps.begin(), steps.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const FingerStep& a, const FingerStep& b) { return a.tMs < b.tMs; });

    ScriptBuild build;
    std::map<std::uint32_t, std::size_t> down;  // finger -> index of its open stroke
    auto fail = [&build](const FingerStep& step, const char* what) {
        build.script.strokes.clear();
        build.error = "finger " + std::to_string(step.finger) + " at " + std::to_string(step.tMs) +
                      " ms: " + what;
        return build;
    };
    for (const FingerStep& step : ordered) {
        const auto open = down.find(step.finger);
        switch (step.action) {
            case FingerAction::Down:
                if (open != down.end())
                    return fail(step, "goes down while already down");
                down[step.finger] = build.script.strokes.size();
                build.script.strokes.push_back(
                    Stroke{step.finger, {{step.tMs, step.xMm, step.yMm}}, kNeverUp});
                break;
            case FingerAction::Move:
                if (open == down.end())
                    return fail(step, "moves while not down");
                build.script.strokes[open->second].path.push_back({step.tMs, step.xMm, step.yMm});
                break;
            case FingerAction::Up:
                if (open == down.end())
                    return fail(step, "lifts while not down");
                build.script.strokes[open->second].upMs = step.tMs;
                down.erase(open);
                break;
        }
    }
    // Strokes were opened in time order; a stable sort by finger within one time keeps it
    // independent of how the steps were listed.
    std::stable_sort(build.script.strokes.begin(), build.script.strokes.end(),
                     [](const Stroke& a, const Stroke& b) {
                         return a.DownMs() != b.DownMs() ? a.DownMs() < b.DownMs()
                                                         : a.finger < b.finger;
                     });
    build.ok = true;
    return build;
}

}  // namespace sim::player
