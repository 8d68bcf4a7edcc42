// Point frames of a controller that computes its contacts itself (product id 0x80): while any
// finger is down, one frame every period with a record per finger down (contact identifiers
// 0..3, as many records as MaxPoints), then one frame with the lifted records; nothing while
// no finger is down. Positions in mm are mapped onto 0..32767 by the screen property's width and
// height.
#pragma once

#include <array>
#include <vector>

#include "player/scene_player.h"
#include "player/touch_script.h"

namespace sim::player {

// Contact identifiers a point frame can carry.
inline constexpr int kPointFrameContactIds = 4;
// Contact size the controller reports for a finger.
inline constexpr std::int16_t kFingerContactSize = 10;

// mm onto 0..32767 across `extentMm` (1024 mm wide, 768 high when the block says 0, as the
// driver assumes), rounded and clamped.
std::int16_t ToContactUnits(double mm, std::uint32_t extentMm, std::uint32_t fallbackMm);

class PointFramePlayer final : public ScenePlayer {
  public:
    explicit PointFramePlayer(TouchScript script, std::uint32_t periodMs = kPointFramePeriodMs);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

  private:
    enum class Phase : std::uint8_t { Waiting, Live, Done };
    struct Track {
        Phase phase = Phase::Waiting;
        int slot = -1;  // contact identifier while live; -1 when the controller had none free
    };

    TouchScript script_;
    const std::uint32_t periodMs_;
    std::vector<Track> tracks_;
    std::uint32_t nextTickMs_ = 0;
};

}  // namespace sim::player
