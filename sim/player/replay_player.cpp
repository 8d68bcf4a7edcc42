#include "player/replay_player.h"

#include <algorithm>

namespace sim::player {

ReplayPlayer::ReplayPlayer(std::vector<scan::RecordedTransfer> transfers)
    : transfers_(std::move(transfers)) {
    // A clock does not go back: a list out of order is played in time order.
    std::stable_sort(transfers_.begin(), transfers_.end(),
                     [](const auto& a, const auto& b) { return a.timeMs < b.timeMs; });
}

std::optional<std::uint32_t> ReplayPlayer::NextMs() const {
    if (next_ >= transfers_.size())
        return std::nullopt;
    return transfers_[next_].timeMs;
}

void ReplayPlayer::SendNext(UsbController& controller) {
    if (next_ >= transfers_.size())
        return;
    controller.PushDataTransfer(transfers_[next_].bytes);
    ++next_;
}

}  // namespace sim::player
