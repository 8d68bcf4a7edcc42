/*
 * Runs the engine of the 0x86 family over a rig-owned head. Baseline-typed transfers are kept once
 * outside the engine, and every other transfer goes through the per-frame adaptor into a
 * touch-point table. Scenes and baselines are synthesised into one reusable transfer vector.
 */
#include "model86_rig.h"

#include <cstring>

#include "yolusb/engines/engine_c.h"

namespace enginetest {

using yolusb::engines::FrameOutcome;

Model86Rig::Model86Rig(int lightsX, int lightsY, std::uint8_t smoothWindow, int group,
                       int baselineLayout)
    : baselineLayout_(baselineLayout) {
    // Both pitches are fixed at 6.35 mm.
    geometry_ = sim::scan::Geometry86{lightsX, lightsY, 6.35, 6.35, group};
    auto& head = state_->head;
    head.nX = lightsX;
    head.nY = lightsY;
    head.group = group;
    // Frame layout 2 is fixed in the head. The baseline layout is passed separately.
    head.layout = 2;
    head.smoothWindow = smoothWindow;
    head.frame = frame_.data();
    head.baseline = baseline_.data();
    head.bufferBytes = static_cast<std::uint32_t>(frame_.size());
    // The expected frame length depends only on the light counts, not on the group.
    expected_ = static_cast<std::uint32_t>(yolusb::engines::EngineCFrameBytes(lightsX, lightsY));
    ready_ = yolusb::engines::TouchEngineC_Init(*state_);
    transfer_.reserve(4096);
}

FrameOutcome Model86Rig::Feed(std::span<const std::uint8_t> transfer) {
    // Baseline transfers never reach the adaptor and always report Processed. They are copied only
    // the first time, when long enough, and when they fit the buffer. Otherwise they are dropped
    // silently.
    if (!transfer.empty() && transfer[0] == sim::scan::kBaselineType86) {
        if (!baselineHeld_ && transfer.size() - 1 >= expected_ && expected_ <= baseline_.size()) {
            std::memcpy(baseline_.data(), transfer.data() + 1, expected_);
            baselineHeld_ = true;
        }
        return FrameOutcome::Processed;
    }
    // The point limit of 10 is fixed.
    return yolusb::engines::ProcessModel86Frame(*state_, 10, expected_, transfer, table_);
}

FrameOutcome Model86Rig::FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs,
                                   int layout) {
    // Scene frames use the rig's options_, while SendBaseline uses the options passed to it and
    // the constructor's baseline layout.
    sim::scan::WriteTransfer86(geometry_, layout, scene, timeMs, transfer_, options_);
    return Feed(transfer_);
}

void Model86Rig::SendBaseline(const sim::scan::Frame86Options& options) {
    sim::scan::WriteBaseline86(geometry_, baselineLayout_, transfer_, options);
    // The outcome is discarded, so a dropped baseline goes unnoticed here.
    Feed(transfer_);
}

std::vector<Contact> Model86Rig::Contacts() const {
    std::vector<Contact> contacts;
    for (int i = 0; i < yol::kMaxTouchPoints; ++i) {
        const yol::TouchPoint& p = table_[static_cast<std::size_t>(i)];
        if (p.state != 0) {
            contacts.push_back(Contact{i, p.x, p.y});
        }
    }
    return contacts;
}

}  // namespace enginetest
