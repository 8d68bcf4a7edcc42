// Plays a scene player over the machine's clock: a platform thread sleeps until each transfer's
// time and queues it on the controller's input pipe, from where the device sends it to the
// driver's continuous reader. Under the virtual clock the transfers come at exact times.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "player/scene_player.h"

namespace platform {
class Machine;
}

namespace sim::player {

class ClockedPlayer {
  public:
    // Starts at once: the player's times count from now on the machine's clock. The controller
    // outlives the player.
    ClockedPlayer(platform::Machine& machine, UsbController& controller,
                  std::unique_ptr<ScenePlayer> player);
    ~ClockedPlayer();  // stops and joins
    ClockedPlayer(const ClockedPlayer&) = delete;
    ClockedPlayer& operator=(const ClockedPlayer&) = delete;

    // Waits (on the machine's clock) until every transfer has been queued.
    void Join();
    // Stops before the next transfer; a transfer being queued completes first.
    void Stop();

    std::int64_t StartUs() const { return startUs_; }
    std::uint64_t TransfersSent() const { return sent_.load(); }

  private:
    void Play();

    platform::Machine& machine_;
    UsbController& controller_;
    std::unique_ptr<ScenePlayer> player_;
    const std::int64_t startUs_;
    platform::Event stop_;
    std::atomic<std::uint64_t> sent_{0};
    platform::Thread thread_;
};

}  // namespace sim::player
