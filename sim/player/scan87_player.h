// Scan frames of a raw-scan controller with product id 0x87: one frame every period from the
// start of play up to the end time, each the scene of the fingers down at that moment. The
// controller sends no baseline of its own: the driver keeps the first frame it reads, whatever
// it shows. The geometry comes from the controller's blocks at each frame.
#pragma once

#include <vector>

#include "player/scan_frame_player.h"
#include "player/scene_player.h"
#include "player/touch_script.h"
#include "scan/scan_frame87.h"

namespace sim::player {

// The 0x87 geometry a controller's blocks describe.
scan::Geometry87 Model87GeometryOf(const UsbController& controller);

class Scan87Player final : public ScenePlayer {
  public:
    Scan87Player(TouchScript script, std::uint32_t endMs, scan::Frame87Options options = {},
                 std::uint32_t periodMs = kScanFramePeriodMs, double radiusMm = kFingerRadiusMm);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

  private:
    TouchScript script_;
    const scan::Frame87Options options_;
    const double radiusMm_;
    FrameTicks ticks_;
    std::vector<std::uint8_t> frame_;  // reused from frame to frame
};

}  // namespace sim::player
