#pragma once
// One-shot and periodic timers; each callback runs on the timer's own platform thread at its time
// on the machine clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class Machine;

class Timer {
  public:
    Timer(Machine& machine, std::string name, std::function<void()> callback);
    ~Timer();  // cancels and ends the timer's thread (after a running callback returns)
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // (Re)arms: first call dueMs from now, then every periodMs (0: once). Returns whether the
    // timer was pending before.
    bool Start(std::uint32_t dueMs, std::uint32_t periodMs = 0);
    bool StartUs(std::int64_t dueUs, std::int64_t periodUs = 0);
    // Returns whether it was pending. A callback already running completes.
    bool Cancel();
    bool IsPending() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform
