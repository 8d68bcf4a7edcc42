#include "player/scan86_player.h"

#include <utility>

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
      layouts_(layouts.empty() ? std::vector<int>{1} : std::move(layouts)),
      options_(std::move(options)),
      radiusMm_(radiusMm),
      ticks_(endMs, periodMs) {}

std::optional<std::uint32_t> Scan86Player::NextMs() const {
    return ticks_.Next();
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
        const scan::Scene scene =
            SceneOnLights(script_, *due, geometry, controller.ScreenProperty(), radiusMm_);
        scan::WriteTransfer86(geometry, layout, scene, 0, transfer_, options_);
    }
    if (!transfer_.empty())
        controller.PushDataTransfer(transfer_);
    ticks_.Advance(*due);
}

}  // namespace sim::player
