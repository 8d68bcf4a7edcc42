// Scan frames of a raw-scan controller of product id 0x84 (both frame layouts) or 0x85: one frame
// every period from the start of play up to the end time (the frame at the end included: it
// shows the lifts), idle or not, as the synthesiser writes it
// for the fingers down at that moment (discs of a finger's radius). The geometry comes from the
// controller's blocks at each frame, so overrides of its screen property take effect. A position
// in mm is scaled from the screen's width and height onto the span from the first light to the
// last (from the far end in the second layout, which counts its lights from the opposite corner),
// so that the same script lands at the same place on every kind of controller. A 0x85 controller
// leads each frame with its type byte: 0xFE (a baseline) while the driver asks for scan data type
// 0, and 0x01 once it has asked for type 1.
#pragma once

#include <vector>

#include "player/scene_player.h"
#include "player/touch_script.h"
#include "scan/scan_frame.h"

namespace sim::player {

// A fingertip pressed on the glass shades about 15 mm: two to three beams of a 6.35 mm pitch on
// each axis, which is what the engine takes for a touch.
inline constexpr double kFingerRadiusMm = 7.5;

// The scan geometry a 0x84 controller's blocks describe.
scan::ScanGeometry Model84GeometryOf(const UsbController& controller);
// The scan geometry of a raw-scan controller of either product id.
scan::ScanGeometry ScanGeometryOf(const UsbController& controller);

inline constexpr std::uint8_t kBaselineFrameType = 0xFE;
inline constexpr std::uint8_t kScanDataFrameType = 0x01;
// The type byte a 0x85 controller puts before its frame, by the scan data type asked for.
std::uint8_t Model85FrameType(const UsbController& controller);

// The scene of the fingers down at `tMs`, in the synthesiser's coordinates for this geometry.
scan::Scene SceneAt(const TouchScript& script, std::uint32_t tMs,
                    const scan::ScanGeometry& geometry, const yol::ScreenProperty& screen,
                    double radiusMm = kFingerRadiusMm);

// SceneAt for a geometry of lights and pitches alone (the 0x86 and 0x87 layouts): the scene in the
// synthesiser's millimetres from light 0 of each side.
template <class LightGeometry>
scan::Scene SceneOnLights(const TouchScript& script, std::uint32_t tMs,
                          const LightGeometry& geometry, const yol::ScreenProperty& screen,
                          double radiusMm) {
    scan::ScanGeometry placement;
    placement.lightsX = geometry.lightsX;
    placement.lightsY = geometry.lightsY;
    placement.pitchX = geometry.pitchX;
    placement.pitchY = geometry.pitchY;
    return SceneAt(script, tMs, placement, screen, radiusMm);
}

class ScanFramePlayer final : public ScenePlayer {
  public:
    ScanFramePlayer(TouchScript script, std::uint32_t endMs,
                    std::uint32_t periodMs = kScanFramePeriodMs, double radiusMm = kFingerRadiusMm);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

  private:
    TouchScript script_;
    const std::uint32_t endMs_;
    const std::uint32_t periodMs_;
    const double radiusMm_;
    std::uint64_t nextTickMs_ = 0;
    std::vector<std::uint8_t> frame_;  // reused from frame to frame
};

}  // namespace sim::player
