// The only time source of the simulated controller: late replies are due at a point of this clock.
// The USB device shell adapts the machine's clock to it; stand-alone tests use ManualClock.
#pragma once

#include <cstdint>

namespace sim {

class ControllerClock {
  public:
    virtual ~ControllerClock() = default;
    virtual std::int64_t NowUs() const = 0;  // microseconds since an arbitrary start
};

// A clock that moves only when told to.
class ManualClock final : public ControllerClock {
  public:
    std::int64_t NowUs() const override { return nowUs_; }
    void AdvanceMs(std::int64_t ms) { nowUs_ += ms * 1000; }
    void AdvanceUs(std::int64_t us) { nowUs_ += us; }

  private:
    std::int64_t nowUs_ = 0;
};

}  // namespace sim
