#include "player/legacy_packet_player.h"

#include <algorithm>
#include <cmath>

namespace sim::player {
namespace {

constexpr std::uint32_t kFallbackExtentMm = 1024;

}  // namespace

std::uint16_t ToLegacyRaw(double mm, std::uint32_t extentMm) {
    const double extent = extentMm != 0 ? extentMm : kFallbackExtentMm;
    return static_cast<std::uint16_t>(std::clamp(std::round(mm * 4095.0 / extent), 0.0, 4095.0));
}

LegacyPacketPlayer::LegacyPacketPlayer(TouchScript script, std::uint32_t periodMs)
    : script_(std::move(script)), periodMs_(std::max<std::uint32_t>(periodMs, 1)) {}

std::optional<std::size_t> LegacyPacketPlayer::Candidate() const {
    if (following_)
        return nextStroke_;
    for (std::size_t i = nextStroke_; i < script_.strokes.size(); ++i) {
        // A finger already down when the followed one lifted is not picked up later.
        if (script_.strokes[i].DownMs() >= lastUpMs_)
            return i;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> LegacyPacketPlayer::NextMs() const {
    const std::optional<std::size_t> i = Candidate();
    if (!i)
        return std::nullopt;
    if (following_)
        return nextTickMs_;
    return std::max(nextTickMs_, RoundUpToTick(script_.strokes[*i].DownMs(), periodMs_));
}

void LegacyPacketPlayer::SendNext(UsbController& controller) {
    const std::optional<std::uint32_t> due = NextMs();
    const std::optional<std::size_t> index = Candidate();
    if (!due || !index)
        return;
    const std::uint32_t t = *due;
    const Stroke& stroke = script_.strokes[*index];
    const yol::ScreenProperty screen = controller.ScreenProperty();

    std::uint8_t status = kLegacyStatusHeld;
    PositionMm at{};
    if (!following_) {
        following_ = true;
        nextStroke_ = *index;
        status = kLegacyStatusFirst;
        at = stroke.PositionAt(t);
    } else if (stroke.upMs <= t) {
        status = kLegacyStatusLifted;
        at = stroke.PositionAt(stroke.upMs);
        following_ = false;
        lastUpMs_ = stroke.upMs;
        nextStroke_ = *index + 1;
    } else {
        at = stroke.PositionAt(t);
    }
    controller.PushLegacyTouch(status, ToLegacyRaw(at.x, screen.Width),
                               ToLegacyRaw(at.y, screen.Height));
    nextTickMs_ = t + periodMs_;
}

}  // namespace sim::player
