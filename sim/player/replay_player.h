// Replays recorded transfers on the controller's input pipe, each at its time.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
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

// Replays a recording file as it reads it, one transfer ahead, so that a recording of any length
// plays in bounded memory. A line that has gone bad since the file was checked ends the replay;
// Error() says which.
class RecordingFilePlayer final : public ScenePlayer {
  public:
    explicit RecordingFilePlayer(const std::filesystem::path& path);

    std::optional<std::uint32_t> NextMs() const override;
    void SendNext(UsbController& controller) override;

    std::string Error() const { return reader_.Error(); }

  private:
    void ReadAhead();

    std::ifstream in_;
    scan::RecordingReader reader_;
    scan::RecordedTransfer next_;
    bool hasNext_ = false;
};

}  // namespace sim::player
