/*
 * Wires one engine of the 0x84 family into a test rig. The constructor derives the scan geometry
 * from the screen block and the model, then runs the engine setup over the rig's two frame
 * buffers. Frames, handed in or synthesised from a scene, go through the per-frame adaptor into
 * the touch-point table. The contact and expected-coordinate helpers read back that table and
 * geometry.
 */
#include "model84_rig.h"

namespace enginetest {

using yolusb::engines::FrameOutcome;

yol::ScreenProperty ScreenWithLights(int lightsX, int lightsY, std::uint8_t maxPoints) {
    yol::ScreenProperty screen{};
    screen.SetOrigins(1, 2);
    screen.HorizontalLight = static_cast<std::int16_t>(lightsX);
    screen.VerticalLight = static_cast<std::int16_t>(lightsY);
    // Size spans the gaps between lights, truncated to whole millimetres: 40 lights give 39 × 6.35
    // = 247.65, stored as 247. Fewer than two lights give 0.
    screen.Width = static_cast<std::uint32_t>(lightsX > 1 ? (lightsX - 1) * 6.35 : 0);
    screen.Height = static_cast<std::uint32_t>(lightsY > 1 ? (lightsY - 1) * 6.35 : 0);
    screen.MaxPoints = maxPoints;
    screen.HorizontalLightInterval = yol::CentiFixed::FromParts(6, 35);
    screen.VerticalLightInterval = yol::CentiFixed::FromParts(6, 35);
    screen.HorizontalLeftInvalidInterval = yol::CentiFixed::FromParts(30, 0);
    screen.VerticalTopInvalidInterval = yol::CentiFixed::FromParts(26, 0);
    return screen;
}

Model84Rig::Model84Rig(const yol::ScreenProperty& screen, yolusb::engines::ControllerModel84 model,
                       std::uint8_t smoothWindow)
    : screen_(screen) {
    // Uses the model letter and both firmware characters. The geometry only drives the synthesiser
    // and the Expected helpers, not the engine.
    geometry_ = sim::scan::Model84ScanGeometry(screen_, model.modelLetter, model.firmware[0],
                                               model.firmware[1]);
    // The setup's expectedFrameLength is the length Feed later hands to the adaptor on every
    // frame.
    setup_ = yolusb::engines::SetupModel84Engine(*state_, screen_, model, frame_, second_);
    // Set after setup, so the rig's smoothing window is the one in force whatever setup left in
    // the head.
    state_->head.smoothWindow = smoothWindow;
}

FrameOutcome Model84Rig::Feed(std::span<const std::uint8_t> transfer) {
    // The screen's MaxPoints is the point limit, and results land in table_.
    return yolusb::engines::ProcessModel84Frame(*state_, screen_.MaxPoints,
                                                setup_.expectedFrameLength, transfer, table_);
}

FrameOutcome Model84Rig::FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs) {
    // A synthesiser failure is reported as a bad length, and the engine never sees the frame.
    if (!sim::scan::WriteScanFrame(geometry_, scene, timeMs, transfer_)) {
        return FrameOutcome::BadFrameLength;
    }
    // Only the geometry's frame size is fed, not the whole preallocated buffer.
    return Feed(std::span(transfer_).first(sim::scan::FrameBytes(geometry_)));
}

std::vector<Contact> Model84Rig::Contacts() const {
    std::vector<Contact> contacts;
    // Bounded by both the screen's point limit and the table size. Only slots with a nonzero state
    // count as contacts.
    for (int i = 0; i < screen_.MaxPoints && i < yol::kMaxTouchPoints; ++i) {
        if (table_[static_cast<std::size_t>(i)].state != 0) {
            contacts.push_back(Contact{i, table_[static_cast<std::size_t>(i)].x,
                                       table_[static_cast<std::size_t>(i)].y});
        }
    }
    return contacts;
}

double Model84Rig::ExpectedX(double xMm) const {
    const double v = xMm / geometry_.pitchX * PitchUnitsX();
    // Model84L mirrors the axis. With 40 lights one pitch is 32767/39 ≈ 840.2 units, so 6.35 mm
    // gives 840.2, reported as 31926.8.
    return geometry_.layout == sim::scan::FrameLayout::Model84L ? 32767.0 - v : v;
}

double Model84Rig::ExpectedY(double yMm) const {
    const double v = yMm / geometry_.pitchY * PitchUnitsY();
    return geometry_.layout == sim::scan::FrameLayout::Model84L ? 32767.0 - v : v;
}

}  // namespace enginetest
