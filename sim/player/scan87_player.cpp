#include "player/scan87_player.h"

#include <algorithm>

namespace sim::player {

scan::Geometry87 Model87GeometryOf(const UsbController& controller) {
    const std::vector<std::uint8_t> serial = controller.BlockBytes(BlockId::ProductSerial);
    const char f0 = serial.size() > 9 ? static_cast<char>(serial[8]) : '\0';
    const char f1 = serial.size() > 9 ? static_cast<char>(serial[9]) : '\0';
    return scan::Model87Geometry(controller.ScreenProperty(), f0, f1);
}

Scan87Player::Scan87Player(TouchScript script, std::uint32_t endMs, scan::Frame87Options options,
                           std::uint32_t periodMs, double radiusMm)
    : script_(std::move(script)),
      endMs_(endMs),
      options_(std::move(options)),
      periodMs_(std::max<std::uint32_t>(periodMs, 1)),
      radiusMm_(radiusMm) {}

std::optional<std::uint32_t> Scan87Player::NextMs() const {
    if (nextTickMs_ >= endMs_)
        return std::nullopt;
    return static_cast<std::uint32_t>(nextTickMs_);
}

void Scan87Player::SendNext(UsbController& controller) {
    const std::optional<std::uint32_t> due = NextMs();
    if (!due)
        return;
    const scan::Geometry87 geometry = Model87GeometryOf(controller);
    // The scene in the synthesiser's millimetres from light 0 of each side.
    scan::ScanGeometry placement;
    placement.lightsX = geometry.lightsX;
    placement.lightsY = geometry.lightsY;
    placement.pitchX = geometry.pitchX;
    placement.pitchY = geometry.pitchY;
    const scan::Scene scene =
        SceneAt(script_, *due, placement, controller.ScreenProperty(), radiusMm_);
    scan::WriteFrame87(geometry, scene, 0, frame_, options_);
    if (!frame_.empty())
        controller.PushDataTransfer(frame_);
    nextTickMs_ = static_cast<std::uint64_t>(*due) + periodMs_;
}

}  // namespace sim::player
