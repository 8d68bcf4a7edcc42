#include "player/scan86_player.h"

#include <algorithm>

namespace sim::player {

scan::Geometry86 Model86GeometryOf(const UsbController& controller) {
    const yol::ScreenProperty screen = controller.ScreenProperty();
    scan::Geometry86 g;
    g.lightsX = screen.HorizontalLight;
    g.lightsY = screen.VerticalLight;
    g.pitchX = screen.HorizontalLightInterval.SignedOr(6.35);
    g.pitchY = screen.VerticalLightInterval.SignedOr(6.35);
    g.diagonalStep = screen.ScanInterval != 0 ? screen.ScanInterval : 8;
    return g;
}

Scan86Player::Scan86Player(TouchScript script, std::uint32_t endMs, std::vector<int> layouts,
                           scan::Frame86Options options, std::uint32_t periodMs, double radiusMm)
    : script_(std::move(script)),
      endMs_(endMs),
      layouts_(layouts.empty() ? std::vector<int>{1} : std::move(layouts)),
      options_(std::move(options)),
      periodMs_(std::max<std::uint32_t>(periodMs, 1)),
      radiusMm_(radiusMm) {}

std::optional<std::uint32_t> Scan86Player::NextMs() const {
    if (nextTickMs_ >= endMs_)
        return std::nullopt;
    return static_cast<std::uint32_t>(nextTickMs_);
}

void Scan86Player::SendNext(UsbController& controller) {
    const std::optional<std::uint32_t> due = NextMs();
    if (!due)
        return;
    const scan::Geometry86 geometry = Model86GeometryOf(controller);
    if (controller.ScanDataType() == 0) {
        // Layouts 0 and 1 share the baseline's beams; a layout-2 stream still sends it in them.
        const int layout = layouts_.front() == 2 ? 1 : layouts_.front();
        scan::WriteBaseline86(geometry, layout, transfer_, options_);
        ++baselines_;
    } else {
        const int layout = layouts_[sceneFrames_++ % layouts_.size()];
        // The scene in the synthesiser's millimetres from light 0 of each side.
        scan::ScanGeometry placement;
        placement.lightsX = geometry.lightsX;
        placement.lightsY = geometry.lightsY;
        placement.pitchX = geometry.pitchX;
        placement.pitchY = geometry.pitchY;
        const scan::Scene scene =
            SceneAt(script_, *due, placement, controller.ScreenProperty(), radiusMm_);
        scan::WriteTransfer86(geometry, layout, scene, 0, transfer_, options_);
    }
    if (!transfer_.empty())
        controller.PushDataTransfer(transfer_);
    nextTickMs_ = static_cast<std::uint64_t>(*due) + periodMs_;
}

}  // namespace sim::player
