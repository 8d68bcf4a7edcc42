#include "player/scan87_player.h"

#include <utility>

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
      options_(std::move(options)),
      radiusMm_(radiusMm),
      ticks_(endMs, periodMs) {}

std::optional<std::uint32_t> Scan87Player::NextMs() const {
    return ticks_.Next();
}

void Scan87Player::SendNext(UsbController& controller) {
    const std::optional<std::uint32_t> due = NextMs();
    if (!due)
        return;
    const scan::Geometry87 geometry = Model87GeometryOf(controller);
    const scan::Scene scene =
        SceneOnLights(script_, *due, geometry, controller.ScreenProperty(), radiusMm_);
    scan::WriteFrame87(geometry, scene, 0, frame_, options_);
    if (!frame_.empty())
        controller.PushDataTransfer(frame_);
    ticks_.Advance(*due);
}

}  // namespace sim::player
