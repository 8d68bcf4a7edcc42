// The machine's sleep and wake: before sleep every top-level window of every program is told
// (WM_POWERBROADCAST, PBT_APMSUSPEND) and answers, then the devices still started leave their
// working state (D0); on wake they enter it again and the windows are told
// (PBT_APMRESUMEAUTOMATIC).
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {
class Machine;
}

namespace platform::power {

// How long each window may take to answer a power broadcast.
inline constexpr std::uint32_t kBroadcastAnswerMs = 20000;

class MachinePower {
  public:
    explicit MachinePower(Machine& machine);

    // Each returns once the windows have answered and the devices have changed state; a second
    // call in the same state does nothing.
    void Suspend();
    void Resume();
    bool IsSuspended() const { return suspended_.load(); }

  private:
    void Broadcast(std::uintptr_t event);

    Machine& machine_;
    std::atomic<bool> suspended_{false};
};

}  // namespace platform::power
