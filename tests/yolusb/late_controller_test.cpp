// A controller that is slow to take the scan-mode command sent after a baseline: the reader that
// sent it goes on with the next frames at once, and the command completes on the bus's thread.
#include <gtest/gtest.h>

#include <vector>

#include "support/device_rig.h"
#include "yolusb/driver_context.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

constexpr std::uint8_t kSetScanMode = 0x39;
constexpr std::int64_t kControllerBusyUs = 500'000;

TEST(LateController, ScanModeAfterTheBaselineDoesNotHoldTheFramesBack) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Attach(sim::ControllerFamily::Model86);
    const DEVICE_CONTEXT& ctx = f.DriverRecord();
    ASSERT_EQ(ctx.frame.family.ready, 1);
    ASSERT_EQ(ctx.frame.buffers.baselineCaptured, 0);
    f.Machine().Clock().RunUntilIdle();
    const std::size_t commandsBefore = device.Controller().ReceivedCommands().size();
    device.Controller().InjectFault(sim::Fault::Of(sim::FaultKind::SlowCommand)
                                        .ForCode(kSetScanMode)
                                        .WithDelayUs(kControllerBusyUs));

    std::vector<std::uint8_t> baseline(1 + ctx.frame.family.expectedFrameLength, 0x40);
    baseline[0] = 0xFE;
    std::vector<std::uint8_t> frame(1 + ctx.frame.family.expectedFrameLength, 0x40);
    frame[0] = 1;  // layout 0
    const std::uint64_t start = f.Machine().Clock().Now();
    ASSERT_TRUE(device.SendRawTransfer(baseline));
    EXPECT_EQ(ctx.frame.buffers.baselineCaptured, 1);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(device.SendRawTransfer(frame));
    // Delivering the baseline and the frames after it took no time of the controller's.
    EXPECT_EQ(f.Machine().Clock().Now(), start);
    EXPECT_EQ(ctx.frame.lastTransferLength, static_cast<std::int32_t>(frame.size()));

    // The command itself completes once the controller has taken it.
    f.Machine().Clock().Sleep(600);
    const auto commands = device.Controller().ReceivedCommands();
    ASSERT_EQ(commands.size(), commandsBefore + 1);
    EXPECT_EQ(commands.back().code, kSetScanMode);
    EXPECT_EQ(device.Controller().ScanDataType(), 1);
}

}  // namespace
}  // namespace yolusb::testing
