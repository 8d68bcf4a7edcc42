// What the system's own reader took from the touch collection in the scan end-to-end tests,
// grouped by frame, and the still scenes they play.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/hid/hid_class.h"
#include "player/scene_player.h"
#include "player/touch_script.h"

namespace pipeline_test {

struct Touch {
    int id;
    int x;
    int y;
    int width;
    int height;
};

// One frame's touch burst as the system read it: the frame it came from (a scan period apart
// from the start of play) and the contacts reported down.
struct ReadFrame {
    int frame = -1;
    std::vector<Touch> down;
    int reports = 0;
};

// The touch reports the system read, a burst per frame; play started at `startMs`.
inline std::vector<ReadFrame> TouchBursts(const platform::hid::HidClass& hid,
                                          std::uint64_t startMs) {
    std::vector<ReadFrame> frames;
    for (const auto& r : hid.SystemInput()) {
        if (r.usage != 0x04 || r.Bytes().size() < 12)
            continue;
        const auto* b = r.Bytes().data();
        if (b[11] != 0 || frames.empty()) {
            // The first report of a burst carries the count.
            frames.emplace_back();
            frames.back().frame =
                static_cast<int>((r.timeMs - startMs) / sim::player::kScanFramePeriodMs);
        }
        ++frames.back().reports;
        if (b[1] == 7)
            frames.back().down.push_back(Touch{b[2], b[3] | b[4] << 8, b[5] | b[6] << 8,
                                               b[7] | b[8] << 8, b[9] | b[10] << 8});
    }
    return frames;
}

// Frames that reported at least one contact down.
inline std::vector<ReadFrame> Touching(const std::vector<ReadFrame>& frames) {
    std::vector<ReadFrame> out;
    for (const auto& f : frames)
        if (!f.down.empty())
            out.push_back(f);
    return out;
}

// Fingers down from 60 to 300 ms at these screen positions (mm).
inline std::vector<sim::player::FingerStep> Still(
    const std::vector<std::pair<double, double>>& at) {
    using sim::player::FingerAction;
    std::vector<sim::player::FingerStep> steps;
    for (std::uint32_t i = 0; i < at.size(); ++i)
        steps.push_back({i, 60, at[i].first, at[i].second, FingerAction::Down});
    for (std::uint32_t i = 0; i < at.size(); ++i)
        steps.push_back({i, 300, 0, 0, FingerAction::Up});
    return steps;
}

}  // namespace pipeline_test
