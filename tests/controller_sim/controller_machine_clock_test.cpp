#include <gtest/gtest.h>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "controller_test_support.h"
#include "platform/core/machine.h"

namespace sim {
namespace {

// A host that waits for a late reply on the machine's virtual clock, as the USB shell does.
TEST(ControllerOnMachineClock, LateReplyCostsVirtualTimeOnly) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    MachineControllerClock clock(machine.Clock());
    UsbController controller(ControllerFamily::Model87, clock);
    controller.InjectFault(Fault::Of(FaultKind::LateReply, 1).WithDelayUs(2'000'000));

    const std::int64_t start = machine.Clock().NowUs();
    test::Send(controller, yol::kCommandTypeGet, 0x30, 1);
    auto in = controller.OnControlIn(64);
    ASSERT_EQ(in.status, ControlInStatus::NotReady);
    machine.Clock().SleepUntilUs(in.readyAtUs);
    in = controller.OnControlIn(64);
    EXPECT_EQ(in.status, ControlInStatus::Reply);
    EXPECT_EQ(machine.Clock().NowUs() - start, 2'000'000);
    EXPECT_EQ(controller.Log().back().timeUs, start + 2'000'000);
}

}  // namespace
}  // namespace sim
