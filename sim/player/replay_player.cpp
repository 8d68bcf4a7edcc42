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

RecordingFilePlayer::RecordingFilePlayer(const std::filesystem::path& path)
    : in_(path, std::ios::binary), reader_(in_) {
    ReadAhead();
}

void RecordingFilePlayer::ReadAhead() {
    hasNext_ = in_.is_open() && reader_.Next(next_);
}

std::optional<std::uint32_t> RecordingFilePlayer::NextMs() const {
    if (!hasNext_)
        return std::nullopt;
    return next_.timeMs;
}

void RecordingFilePlayer::SendNext(UsbController& controller) {
    if (!hasNext_)
        return;
    controller.PushDataTransfer(next_.bytes);
    ReadAhead();
}

}  // namespace sim::player
