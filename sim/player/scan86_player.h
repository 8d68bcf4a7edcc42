// Scan frames of a raw-scan controller with product id 0x86: one transfer every period from the
// start of play up to the end time. While the controller's scan data type is 0 (as bring-up
// leaves it) it sends its baseline frame, typed 0xFE; once the driver has kept it and asked for
// scan data type 1, it sends the scene of the fingers down at that moment, each frame in the
// layout the schedule gives it (cycled frame by frame). The geometry comes from the controller's
// screen property block at each frame.
#pragma once

#include <vector>

#include "player/scan_frame_player.h"
#include "player/scene_player.h"
#include "player/touch_script.h"
#include "scan/scan_frame86.h"

namespace sim::player {

// The 0x86 geometry a controller's blocks describe (scan interval 8 when 0).
scan::Geometry86 Model86GeometryOf(const UsbController& controller);

class Scan86Player final : public ScenePlayer {
  public:
    Scan86Player(TouchScript script, std::uint32_t endMs, std::vector<int> layouts = {1},
                 scan::Frame86Options options = {}, std::uint32_t periodMs = kScanFramePeriodMs,
                 double radiusMm = kFingerRadiusMm);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

    std::uint64_t BaselinesSent() const { return baselines_; }

  private:
    TouchScript script_;
    const std::vector<int> layouts_;
    const scan::Frame86Options options_;
    const double radiusMm_;
    FrameTicks ticks_;
    std::size_t sceneFrames_ = 0;
    std::uint64_t baselines_ = 0;
    std::vector<std::uint8_t> transfer_;  // reused from frame to frame
};

}  // namespace sim::player
