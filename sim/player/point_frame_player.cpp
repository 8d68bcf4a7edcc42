#include "player/point_frame_player.h"

#include <algorithm>
#include <cmath>

namespace sim::player {
namespace {

constexpr std::uint32_t kFallbackWidthMm = 1024;
constexpr std::uint32_t kFallbackHeightMm = 768;

}  // namespace

std::int16_t ToContactUnits(double mm, std::uint32_t extentMm, std::uint32_t fallbackMm) {
    const double extent = extentMm != 0 ? extentMm : fallbackMm;
    const double units = std::round(mm * 32767.0 / extent);
    return static_cast<std::int16_t>(std::clamp(units, 0.0, 32767.0));
}

PointFramePlayer::PointFramePlayer(TouchScript script, std::uint32_t periodMs)
    : script_(std::move(script)),
      periodMs_(std::max<std::uint32_t>(periodMs, 1)),
      tracks_(script_.strokes.size()) {}

std::optional<std::uint32_t> PointFramePlayer::NextMs() const {
    std::optional<std::uint32_t> next;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (tracks_[i].phase == Phase::Live)
            return nextTickMs_;  // a record to send, touching or lifted
        if (tracks_[i].phase == Phase::Waiting) {
            const std::uint32_t due =
                std::max(nextTickMs_, RoundUpToTick(script_.strokes[i].DownMs(), periodMs_));
            next = next ? std::min(*next, due) : due;
        }
    }
    return next;
}

void PointFramePlayer::SendNext(UsbController& controller) {
    const std::optional<std::uint32_t> due = NextMs();
    if (!due)
        return;
    const std::uint32_t t = *due;
    const yol::ScreenProperty screen = controller.ScreenProperty();
    const int ids = std::clamp<int>(screen.MaxPoints, 1, kPointFrameContactIds);

    std::array<bool, kPointFrameContactIds> taken{};
    for (const Track& track : tracks_)
        if (track.phase == Phase::Live && track.slot >= 0)
            taken[static_cast<std::size_t>(track.slot)] = true;

    std::vector<PointContact> contacts;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        Track& track = tracks_[i];
        const Stroke& stroke = script_.strokes[i];
        const bool arriving = track.phase == Phase::Waiting && stroke.DownMs() <= t;
        if (arriving) {
            // The lowest free identifier; a finger beyond the controller's capacity is not seen.
            const auto free = std::find(taken.begin(), taken.begin() + ids, false);
            track.phase = Phase::Live;
            track.slot = free != taken.begin() + ids ? static_cast<int>(free - taken.begin()) : -1;
            if (track.slot >= 0)
                taken[static_cast<std::size_t>(track.slot)] = true;
        }
        if (track.phase != Phase::Live)
            continue;
        // A finger that lifted since the last frame is reported lifted where it left; one that
        // came and went within a single period is still seen touching once.
        const bool lifted = !arriving && stroke.upMs <= t;
        const PositionMm at = stroke.PositionAt(lifted ? stroke.upMs : t);
        if (track.slot >= 0)
            contacts.push_back(PointContact{static_cast<std::uint8_t>(track.slot),
                                            ToContactUnits(at.x, screen.Width, kFallbackWidthMm),
                                            ToContactUnits(at.y, screen.Height, kFallbackHeightMm),
                                            kFingerContactSize, !lifted});
        if (lifted || (track.slot < 0 && stroke.upMs <= t))
            track.phase = Phase::Done;
    }
    std::sort(contacts.begin(), contacts.end(),
              [](const PointContact& a, const PointContact& b) { return a.id < b.id; });
    if (!contacts.empty())
        controller.PushPointFrame(contacts);
    nextTickMs_ = t + periodMs_;
}

}  // namespace sim::player
