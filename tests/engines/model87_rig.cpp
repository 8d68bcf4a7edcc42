#include "model87_rig.h"

#include <algorithm>
#include <cstring>

namespace enginetest {

Model87Rig::Model87Rig(const Model87Setup& setup) : setup_(setup) {
    geometry_.lightsX = setup.lightsX;
    geometry_.lightsY = setup.lightsY;
    geometry_.pitchX = geometry_.pitchY = setup.pitch;
    geometry_.edgeLeft = setup.edgeLeft;
    geometry_.edgeRight = setup.edgeRight;
    geometry_.edgeTop = setup.edgeTop;
    geometry_.edgeBottom = setup.edgeBottom;
    geometry_.frameLayout = setup.layout;
    geometry_.bankOrder = setup.bankOrder;
    geometry_.origin = setup.origin;
    auto& head = state_->head;
    head.nX = setup.lightsX;
    head.nY = setup.lightsY;
    head.pitchX = head.pitchY = setup.pitch;
    head.invalidTop = setup.edgeTop;
    head.layout = setup.origin;
    head.smoothWindow = setup.smoothWindow;
    head.frame = frame_.data();
    head.baseline = baseline_.data();
    head.bufferBytes = static_cast<std::uint32_t>(frame_.size());
    auto& e = *state_->family.e;
    e.frameLayout = static_cast<std::uint8_t>(setup.layout);
    e.bankOrder = static_cast<std::uint8_t>(setup.bankOrder);
    e.maxContacts = static_cast<std::uint8_t>(setup.maxContacts);
    e.activeAreaMode = setup.activeArea ? 1 : 0;
    e.edgeLeft = setup.edgeLeft;
    e.edgeRight = setup.edgeRight;
    e.edgeBottom = setup.edgeBottom;
    e.insetLeft = setup.insets[0];
    e.insetRight = setup.insets[1];
    e.insetTop = setup.insets[2];
    e.insetBottom = setup.insets[3];
    const std::size_t bytes =
        yolusb::engines::EngineEMemoryBytes(setup.layout, setup.lightsX, setup.lightsY);
    memory_.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    e.memory = reinterpret_cast<std::uint8_t*>(memory_.data());
    e.memoryBytes = bytes;
    ready_ = yolusb::engines::TouchEngineE_Init(*state_);
    transfer_.reserve(4096);
}

int Model87Rig::Feed(const std::vector<std::uint8_t>& frame) {
    const std::size_t bytes = 2 * static_cast<std::size_t>(setup_.lightsX + setup_.lightsY);
    if (!baselineHeld_) {
        std::memcpy(baseline_.data(), frame.data(), std::min(bytes, frame.size()));
        state_->family.e->rebuildRequest = 1;
        baselineHeld_ = true;
        return 0;
    }
    std::memcpy(frame_.data(), frame.data(), std::min(bytes, frame.size()));
    return yolusb::engines::TouchEngineE_ProcessFrame(*state_);
}

int Model87Rig::FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs) {
    sim::scan::WriteFrame87(geometry_, scene, timeMs, transfer_, options_);
    return Feed(transfer_);
}

int Model87Rig::FeedDiscs(const std::vector<sim::scan::DiscAt>& discs) {
    sim::scan::Scene scene;
    for (const auto& d : discs)
        scene.touches.push_back(sim::scan::TouchDisc{d.xMm, d.yMm, d.radiusMm});
    return FeedScene(scene, 0);
}

std::vector<Contact> Model87Rig::Contacts() const {
    std::vector<Contact> contacts;
    const auto& head = state_->head;
    for (int i = 0; i < setup_.maxContacts; ++i)
        if (head.outState[i] != 0)
            contacts.push_back(Contact{i, head.outX[i], head.outY[i]});
    return contacts;
}

}  // namespace enginetest
