#include "player/scan_frame_player.h"

#include <algorithm>

namespace sim::player {
namespace {

// From the screen's mm onto the span of the lights along one side. The second layout counts its
// lights from the opposite corner, so a point is placed from the far end there.
double ToSceneMm(double mm, std::uint32_t extentMm, int lights, double pitchMm, bool fromFarEnd) {
    if (extentMm == 0 || lights < 2)
        return mm;
    const double span = (lights - 1) * pitchMm;
    const double scaled = mm * span / extentMm;
    return fromFarEnd ? span - scaled : scaled;
}

}  // namespace

scan::ScanGeometry Model84GeometryOf(const UsbController& controller) {
    const std::vector<std::uint8_t> serial = controller.BlockBytes(BlockId::ProductSerial);
    auto at = [&serial](std::size_t i) {
        return i < serial.size() ? static_cast<char>(serial[i]) : '\0';
    };
    // Product serial: byte 1 the model letter, bytes 8 and 9 the firmware characters.
    return scan::Model84ScanGeometry(controller.ScreenProperty(), at(1), at(8), at(9));
}

scan::ScanGeometry ScanGeometryOf(const UsbController& controller) {
    if (controller.ProductId() != 0x85)
        return Model84GeometryOf(controller);
    const std::vector<std::uint8_t> serial = controller.BlockBytes(BlockId::ProductSerial);
    const char model = serial.size() > 1 ? static_cast<char>(serial[1]) : '\0';
    return scan::Model85ScanGeometry(controller.ScreenProperty(), model);
}

std::uint8_t Model85FrameType(const UsbController& controller) {
    return controller.ScanDataType() == 0 ? kBaselineFrameType : kScanDataFrameType;
}

scan::Scene SceneAt(const TouchScript& script, std::uint32_t tMs,
                    const scan::ScanGeometry& geometry, const yol::ScreenProperty& screen,
                    double radiusMm) {
    scan::Scene scene;
    for (const Stroke& stroke : script.strokes) {
        if (!stroke.IsDownAt(tMs))
            continue;
        const PositionMm at = stroke.PositionAt(tMs);
        scan::TouchDisc disc;
        const bool fromFarEnd = geometry.layout == scan::FrameLayout::Model84L;
        disc.xMm = ToSceneMm(at.x, screen.Width, geometry.lightsX, geometry.pitchX, fromFarEnd);
        disc.yMm = ToSceneMm(at.y, screen.Height, geometry.lightsY, geometry.pitchY, fromFarEnd);
        disc.radiusMm = radiusMm;
        scene.touches.push_back(disc);  // still, down from 0 on: the frame is of this moment
    }
    return scene;
}

ScanFramePlayer::ScanFramePlayer(TouchScript script, std::uint32_t endMs, std::uint32_t periodMs,
                                 double radiusMm)
    : script_(std::move(script)),
      endMs_(endMs),
      periodMs_(std::max<std::uint32_t>(periodMs, 1)),
      radiusMm_(radiusMm) {}

std::optional<std::uint32_t> ScanFramePlayer::NextMs() const {
    if (nextTickMs_ > endMs_)
        return std::nullopt;
    return static_cast<std::uint32_t>(nextTickMs_);
}

void ScanFramePlayer::SendNext(UsbController& controller) {
    const std::optional<std::uint32_t> due = NextMs();
    if (!due)
        return;
    const scan::ScanGeometry geometry = ScanGeometryOf(controller);
    const scan::Scene scene =
        SceneAt(script_, *due, geometry, controller.ScreenProperty(), radiusMm_);
    const bool typed = geometry.layout == scan::FrameLayout::Model85;
    const std::size_t lead = typed ? 1 : 0;
    frame_.resize(lead + scan::FrameBytes(geometry));
    if (typed)
        frame_[0] = Model85FrameType(controller);
    if (scan::WriteScanFrame(geometry, scene, 0, std::span(frame_).subspan(lead)))
        controller.PushDataTransfer(frame_);
    nextTickMs_ = static_cast<std::uint64_t>(*due) + periodMs_;
}

}  // namespace sim::player
