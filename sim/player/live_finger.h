// A finger moved live, by a person's pointer on a presented monitor: while it is down the
// controller sends the frames of its own family for a disc under it, one every frame period,
// through the driver as any touch; when it lifts, the frames that show the lift.
#pragma once

#include <cstdint>
#include <mutex>

#include "controller/controller_family.h"
#include "controller/usb_controller.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "player/scan_frame_player.h"

namespace platform {
class Machine;
}

namespace sim::player {

class LiveFinger {
  public:
    // The controller outlives the finger.
    LiveFinger(platform::Machine& machine, UsbController& controller, ControllerFamily family,
               double radiusMm = kFingerRadiusMm);
    ~LiveFinger();  // lifts a finger still down, stops and joins
    LiveFinger(const LiveFinger&) = delete;
    LiveFinger& operator=(const LiveFinger&) = delete;

    // Where, as shares of the screen's active width and height (0 at the first light).
    void Down(double x, double y);
    void Move(double x, double y);
    void Up();

    std::uint64_t TransfersSent() const;

  private:
    struct State {
        bool down = false;
        bool lifting = false;  // lifted since the last frame: the lift is still to be shown
        double x = 0;
        double y = 0;
    };
    void Play();
    void SendFrame(const State& state);

    platform::Machine& machine_;
    UsbController& controller_;
    const ControllerFamily family_;
    const double radiusMm_;
    mutable std::mutex mutex_;
    State state_;
    std::uint64_t sent_ = 0;
    platform::Event changed_;
    bool stopping_ = false;  // under mutex_
    platform::Thread thread_;
};

}  // namespace sim::player
