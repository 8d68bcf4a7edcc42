// A scene player: what a controller sends on its input pipe, and when. The clocked player asks
// for the time of the next transfer, waits for it on the machine's clock and has the player put
// the transfer on the controller's pipe.
#pragma once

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

}  // namespace sim::player
