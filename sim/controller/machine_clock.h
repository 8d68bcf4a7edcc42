// The machine's clock as the controller's time source, for the USB device shell. Whoever includes
// this links the platform core too; the controller library itself does not.
#pragma once

#include "controller/controller_clock.h"
#include "platform/core/clock.h"

namespace sim {

class MachineControllerClock final : public ControllerClock {
  public:
    explicit MachineControllerClock(const platform::Clock& clock) : clock_(clock) {}
    std::int64_t NowUs() const override { return clock_.NowUs(); }

  private:
    const platform::Clock& clock_;
};

}  // namespace sim
