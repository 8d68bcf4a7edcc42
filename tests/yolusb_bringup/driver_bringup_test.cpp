// Bring-up end to end: the driver installed on a machine, a simulated controller of each family
// plugged into its USB bus, and the device record the driver fills while preparing the hardware.
#include <gtest/gtest.h>

#include "support/device_rig.h"
#include "yolusb/driver_context.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

struct DriverCase {
    sim::ControllerFamily family;
    std::uint16_t frameLength;
    std::size_t commands;  // with replies, and the scan mode sent without waiting
};

class DriverBringup : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverBringup, PreparingTheHardwareBringsTheDeviceUp) {
    const DriverCase& c = GetParam();
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Attach(c.family);
    f.Machine().Clock().RunUntilIdle();  // the scan mode completes on the bus's thread
    DEVICE_CONTEXT* ctx = &f.DriverRecord();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->frame.family.ready, 1);
    EXPECT_EQ(ctx->frame.family.expectedFrameLength, c.frameLength);
    const auto commands = device.Controller().ReceivedCommands();
    ASSERT_EQ(commands.size(), c.commands);
    EXPECT_EQ(commands[0].code, 0x71);  // configuration mode first
    EXPECT_EQ(commands[1].code, 0x93);  // then the controller's work mode
    EXPECT_EQ(device.Controller().ControllerMode(), 0);
    EXPECT_EQ(device.Controller().WorkMode(), 0xF4);
}

TEST(DriverBringup, AControllerThatNeverAnswersItsScreenPropertyStaysNotReady) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Unplugged({.family = sim::ControllerFamily::Model86});
    device.Controller().InjectFault(sim::Fault::Of(sim::FaultKind::NoReply).ForCode(0x30));
    device.PlugIn();

    DEVICE_CONTEXT* ctx = &f.DriverRecord();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->frame.family.ready, 0);
    EXPECT_EQ(std::uint32_t{ctx->frame.blocks.screen.Width}, 1024u);
    EXPECT_EQ(std::uint32_t{ctx->frame.blocks.screen.Height}, 768u);
    EXPECT_EQ(std::int32_t{ctx->frame.engineState.head.widthMm}, 1024);
    EXPECT_TRUE(f.Machine().DebugOutput().Contains("ReadControllerInfo...screen property failed"));
}

TEST(DriverBringup, ASilentControllerEndsBringUpWithinTheTimeOutsAndStaysNotReady) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Unplugged({.family = sim::ControllerFamily::Model84});
    // Every reply an hour late: for bring-up the controller never answers.
    device.Controller().InjectFault(
        sim::Fault::Of(sim::FaultKind::LateReply).WithDelayUs(3'600'000'000));
    device.PlugIn();

    DEVICE_CONTEXT* ctx = &f.DriverRecord();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->frame.family.ready, 0);
    // Each read gives up after 2 s; the whole bring-up stays within a few minutes.
    EXPECT_LT(f.Machine().Clock().Now(), 5u * 60 * 1000);
    EXPECT_TRUE(f.Machine().DebugOutput().Contains("ReceiveVendorReply...no reply within 2000 ms"));
}

TEST(DriverBringup, TheLegacyControllerIsNeverAsked) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Attach(sim::ControllerFamily::Legacy);
    DEVICE_CONTEXT* ctx = &f.DriverRecord();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->frame.family.ready, 1);
    EXPECT_EQ(std::uint32_t{ctx->frame.blocks.screen.Width}, 1024u);
    EXPECT_EQ(ctx->frame.blocks.screen.MaxPoints, 1);
    EXPECT_TRUE(device.Controller().Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, DriverBringup,
                         ::testing::Values(DriverCase{sim::ControllerFamily::PointFrame, 0, 10},
                                           DriverCase{sim::ControllerFamily::Model84, 456, 10},
                                           DriverCase{sim::ControllerFamily::Model85, 363, 11},
                                           DriverCase{sim::ControllerFamily::Model86, 291, 11},
                                           DriverCase{sim::ControllerFamily::Model87, 932, 10}));

}  // namespace
}  // namespace yolusb::testing
