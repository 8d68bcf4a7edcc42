// The command channel's port bound to a simulated controller core, the way the USB target binds
// it in the driver: control-out transfers go to the controller, control-in transfers wait on the
// machine's clock while a reply is not ready, and asynchronous sends need no wait.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "platform/core/machine.h"
#include "platform/kernel/ntstatus.h"
#include "yolusb/channel/controller_port.h"

namespace yolusb::testing {

using platform::kernel::NTSTATUS;

// A field of a byte-packed record, read by value: test macros bind references, which a packed
// field cannot take.
template <class T>
T Value(T field) {
    return field;
}

class SimControllerPort final : public channel::ControllerPort {
  public:
    SimControllerPort(sim::UsbController& controller, platform::Clock& clock)
        : controller_(controller), clock_(clock) {}

    NTSTATUS ControlOut(std::span<const std::uint8_t> data, std::uint32_t) override {
        return controller_.OnControlOut(data) == sim::ControlOutStatus::Accepted
                   ? platform::kernel::STATUS_SUCCESS
                   : platform::kernel::STATUS_UNSUCCESSFUL;
    }

    NTSTATUS ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override {
        const std::int64_t deadlineUs =
            timeoutMs == 0 ? INT64_MAX : clock_.NowUs() + std::int64_t{timeoutMs} * 1000;
        for (;;) {
            const sim::ControlInResult result = controller_.OnControlIn(buffer.size());
            switch (result.status) {
                case sim::ControlInStatus::Reply:
                case sim::ControlInStatus::Empty:
                    result.CopyInto(buffer);
                    return platform::kernel::STATUS_SUCCESS;
                case sim::ControlInStatus::NotReady:
                    if (result.readyAtUs > deadlineUs) {
                        clock_.SleepUntilUs(deadlineUs);
                        return platform::kernel::STATUS_IO_TIMEOUT;
                    }
                    clock_.SleepUntilUs(result.readyAtUs);
                    continue;
                case sim::ControlInStatus::Stall:
                    return platform::kernel::STATUS_UNSUCCESSFUL;
            }
        }
    }

    NTSTATUS SendAsync(std::span<const std::uint8_t> data) override {
        ++asyncSends;
        return ControlOut(data, 0);
    }

    int asyncSends = 0;

  private:
    sim::UsbController& controller_;
    platform::Clock& clock_;
};

// A machine with its virtual clock bound to the test's thread and one simulated controller.
struct SimControllerRig {
    explicit SimControllerRig(sim::ControllerFamily family)
        : controllerClock(machine.Clock()),
          controller(family, controllerClock),
          port(controller, machine.Clock()) {}

    std::uint64_t NowMs() { return machine.Clock().Now(); }

    std::size_t Count(sim::TransferKind kind) const {
        const auto log = controller.Log();
        return static_cast<std::size_t>(std::count_if(
            log.begin(), log.end(), [kind](const auto& record) { return record.kind == kind; }));
    }

    platform::Machine machine;
    platform::MachineScope scope{machine};
    sim::MachineControllerClock controllerClock;
    sim::UsbController controller;
    SimControllerPort port;
};

}  // namespace yolusb::testing
