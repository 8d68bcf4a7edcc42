// Single-point packets of the legacy controller (product id 1): it follows one finger at a time,
// one packet every period while it is down (status 0x81 for the first, 0x82 for the rest) and one
// lift packet (status 0x80) after it lifts; a finger that comes down while another is followed is
// not seen. Positions in mm become raw 0..4095 by the screen property's width and height.
#pragma once

#include <vector>

#include "player/scene_player.h"
#include "player/touch_script.h"

namespace sim::player {

inline constexpr std::uint8_t kLegacyStatusFirst = 0x81;
inline constexpr std::uint8_t kLegacyStatusHeld = 0x82;
inline constexpr std::uint8_t kLegacyStatusLifted = 0x80;

// mm onto the raw 0..4095 range across `extentMm`, rounded and clamped.
std::uint16_t ToLegacyRaw(double mm, std::uint32_t extentMm);

class LegacyPacketPlayer final : public ScenePlayer {
  public:
    explicit LegacyPacketPlayer(TouchScript script, std::uint32_t periodMs = kLegacyPacketPeriodMs);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

  private:
    // The stroke followed now, or the next one that can be; strokes that overlap the one
    // followed are skipped.
    std::optional<std::size_t> Candidate() const;

    TouchScript script_;
    const std::uint32_t periodMs_;
    std::size_t nextStroke_ = 0;  // strokes before this one are finished or skipped
    bool following_ = false;      // script_.strokes[nextStroke_] is down and reported
    std::uint32_t lastUpMs_ = 0;  // when the last followed finger lifted
    std::uint32_t nextTickMs_ = 0;
};

}  // namespace sim::player
