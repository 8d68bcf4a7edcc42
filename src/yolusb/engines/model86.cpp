#include "yolusb/engines/model86.h"

#include <cstring>

#include "yolusb/engines/engine_c.h"

namespace yolusb::engines {

namespace {

std::int16_t ToInt16(double v) {
    if (!(v == v)) {
        return 0;
    }
    if (v <= INT16_MIN) {
        return INT16_MIN;
    }
    return v >= INT16_MAX ? INT16_MAX : static_cast<std::int16_t>(v);
}

}  // namespace

FrameOutcome ProcessModel86Frame(EngineState& state, std::uint8_t maxPoints,
                                 std::uint32_t expectedFrameLength,
                                 std::span<const std::uint8_t> transfer,
                                 std::span<yol::TouchPoint> table) {
    EngineStateHead& head = state.head;
    if (maxPoints < 1 || maxPoints > yol::kMaxTouchPoints || table.size() < maxPoints) {
        return FrameOutcome::BadContactCount;
    }
    if (expectedFrameLength < 1 || expectedFrameLength > head.bufferBytes ||
        expectedFrameLength > kFrameBufferBytes || transfer.empty()) {
        return FrameOutcome::BadFrameLength;
    }
    if (!state.family.cd->c.ready) {
        return FrameOutcome::EngineNotReady;
    }
    const std::uint8_t layout = static_cast<std::uint8_t>(transfer[0] - 1);
    const std::size_t scanBytes = transfer.size() - 1;
    // Engine D reads five bytes per light: a frame of expected length only would leave it
    // reading what an earlier frame left in the buffer.
    const std::size_t copy =
        layout == 2 ? EngineDFrameBytes(head.nX, head.nY) : expectedFrameLength;
    if (copy == 0 || copy > head.bufferBytes || scanBytes < copy) {
        return FrameOutcome::BadFrameLength;
    }
    head.layout = layout;
    std::memcpy(head.frame, transfer.data() + 1, copy);
    if (layout == 0 || layout == 1) {
        TouchEngineC_PrepareFrame(state);
        TouchEngineC_ProcessFrame(state);
    } else if (layout == 2) {
        TouchEngineD_PrepareFrame(state);
        TouchEngineD_ProcessFrame(state);
    }
    const TrackerCD& tracker = state.family.cd->trackerC;
    for (int i = 0; i < maxPoints; ++i) {
        yol::TouchPoint& entry = table[static_cast<std::size_t>(i)];
        entry.x = head.outX[i];
        entry.y = head.outY[i];
        entry.state = head.outState[i];
        entry.width = 0;
        entry.height = 0;
        entry.engineX = ToInt16(tracker.smoothX[i]);
        entry.engineY = ToInt16(tracker.smoothY[i]);
    }
    return FrameOutcome::Processed;
}

}  // namespace yolusb::engines
