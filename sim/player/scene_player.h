// A scene player: what a controller sends on its input pipe, and when. The clocked player asks
// for the time of the next transfer, waits for it on the machine's clock and has the player put
// the transfer on the controller's pipe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "controller/usb_controller.h"

namespace sim::player {

class ScenePlayer {
  public:
    virtual ~ScenePlayer() = default;

    // Time of the next transfer in ms from the start of play; nothing once the player is done.
    virtual std::optional<std::uint32_t> NextMs() const = 0;
    // Queues the transfer due at NextMs() on the controller's input pipe and moves on.
    virtual void SendNext(UsbController& controller) = 0;
};

// How often each kind of controller sends while it has something to say.
inline constexpr std::uint32_t kPointFramePeriodMs = 10;
inline constexpr std::uint32_t kLegacyPacketPeriodMs = 10;
inline constexpr std::uint32_t kScanFramePeriodMs = 10;

// A transfer every period (at least 1 ms) from the start of play, up to but not including the end.
class FrameTicks {
  public:
    FrameTicks(std::uint32_t endMs, std::uint32_t periodMs)
        : endMs_(endMs), periodMs_(std::max<std::uint32_t>(periodMs, 1)) {}

    // The next tick; nothing once play has reached the end.
    std::optional<std::uint32_t> Next() const {
        if (nextMs_ >= endMs_)
            return std::nullopt;
        return static_cast<std::uint32_t>(nextMs_);
    }
    // The tick at `dueMs` is done: the next is a period later.
    void Advance(std::uint32_t dueMs) { nextMs_ = static_cast<std::uint64_t>(dueMs) + periodMs_; }

  private:
    std::uint32_t endMs_;
    std::uint32_t periodMs_;
    std::uint64_t nextMs_ = 0;
};

}  // namespace sim::player
