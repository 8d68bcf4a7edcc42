// The scan mode the read completion sends after a baseline goes out on the one request bring-up
// made for it: while the controller has not taken the last one, no baseline is taken and the
// request's packet is left alone; the next baseline frame after it finished is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "bus_device_rig.h"
#include "controller/controller_faults.h"
#include "yolusb/channel/command_channel.h"

namespace pipeline_test {
namespace {

constexpr std::uint8_t kBaselineType = 0xFE;

TEST(BaselineRequest, ABaselineWaitsUntilTheControllerTookTheLastScanMode) {
    BusDeviceRig rig(sim::ControllerFamily::Model86);
    auto& controller = rig.device_->Controller();
    controller.ClearLog();
    controller.InjectFault(sim::Fault::Of(sim::FaultKind::SlowCommand)
                               .ForCode(yolusb::channel::kCommandSetScanMode)
                               .WithDelayUs(1'000'000));
    // The controller's first frame, a baseline, comes three times.
    auto player = sim::player::MakeFamilyPlayer(sim::ControllerFamily::Model86, {}, 1000, 7.5);
    auto baseline = rig.NextTransfer(*player).value_or(std::vector<std::uint8_t>{});
    ASSERT_FALSE(baseline.empty());
    ASSERT_EQ(baseline[0], kBaselineType);
    rig.CompleteOnly(baseline);
    EXPECT_EQ(rig.ctx_->frame.buffers.baselineCaptured, 1);
    // The bus's thread hands it to the controller, which then takes a second over it.
    while (controller.ReceivedCommands().empty())
        std::this_thread::yield();
    // The device leaves D0 and comes back while the controller still takes its time.
    rig.ctx_->frame.buffers.baselineCaptured = 0;
    std::fill(std::begin(rig.ctx_->frame.lastAsyncCommand),
              std::end(rig.ctx_->frame.lastAsyncCommand), 0x5A);
    rig.CompleteOnly(baseline);
    EXPECT_EQ(rig.ctx_->frame.buffers.baselineCaptured, 0);
    EXPECT_EQ(rig.ctx_->frame.lastAsyncCommand[0], 0x5A) << "the packet in flight was rewritten";

    rig.AdvanceMs(1000);
    rig.port_->WaitForAsync();
    rig.CompleteOnly(baseline);
    rig.port_->WaitForAsync();
    EXPECT_EQ(rig.ctx_->frame.buffers.baselineCaptured, 1);
    const auto commands = controller.ReceivedCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].code, yolusb::channel::kCommandSetScanMode);
    EXPECT_EQ(commands[1].payload[5], 1);
}

}  // namespace
}  // namespace pipeline_test
