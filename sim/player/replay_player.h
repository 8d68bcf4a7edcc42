// Replays recorded transfers on the controller's input pipe, each at its time.
#pragma once

#include <vector>

#include "player/scene_player.h"
#include "scan/transfer_recording.h"

namespace sim::player {

class ReplayPlayer final : public ScenePlayer {
  public:
    // The transfers in time order, as ParseRecording gives them.
    explicit ReplayPlayer(std::vector<scan::RecordedTransfer> transfers);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

  private:
    std::vector<scan::RecordedTransfer> transfers_;
    std::size_t next_ = 0;
};

}  // namespace sim::player
