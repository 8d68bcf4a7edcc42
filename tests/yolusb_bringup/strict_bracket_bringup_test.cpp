// The driver's bring-up against controllers that refuse parameter access outside configuration
// mode from the moment they are plugged in: every family must come up ready without one refusal.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "support/device_rig.h"
#include "yolusb/driver_context.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

namespace devices = yol::testing::devices;

// Pairs a simulated device with the frame length that bring-up is expected to record for it. The
// point-frame controller expects 0.
struct StrictCase {
    yol::testing::TestDevice device;
    std::uint16_t frameLength;
};

class StrictBracketBringup : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictBracketBringup, BringsTheDeviceUpWithoutParameterAccessOutsideTheBracket) {
    const StrictCase& c = GetParam();
    DeviceRig f(OptionsFor(10, 0));
    // The controller is put in strict configuration mode from the moment it is attached. Every
    // parameter access made before bring-up enters configuration mode is then logged as a
    // violation.
    const sim::UsbController& controller = f.Attach({.family = c.device.family,
                                                     .productId = c.device.productId,
                                                     .strictConfigurationMode = true})
                                               .Controller();
    // Without strict mode, the violation list would be empty whatever bring-up did, and the test
    // would prove nothing.
    ASSERT_TRUE(controller.StrictConfigurationMode());

    DEVICE_CONTEXT* ctx = &f.DriverRecord();
    ASSERT_NE(ctx, nullptr);
    // Each refusal is reported as its own failure. std::hex stays set on the stream, so the code
    // and the selector both print in hex.
    for (const auto& v : controller.BracketViolations()) {
        ADD_FAILURE() << "refused outside configuration mode: type " << int{v.type} << " code 0x"
                      << std::hex << int{v.code} << " selector 0x" << int{v.selector};
    }
    // An empty violation list also holds when nothing was sent, so the test checks that commands
    // did reach the controller.
    EXPECT_FALSE(controller.ReceivedCommands().empty());
    EXPECT_EQ(ctx->frame.family.ready, 1);
    EXPECT_EQ(ctx->frame.family.expectedFrameLength, c.frameLength);
    EXPECT_EQ(controller.ControllerMode(), 0);
    EXPECT_EQ(controller.WorkMode(), 0xF4);
}

// Each instance takes its device's name, so the test name shows which family failed. The names
// must differ for gtest to accept them.
INSTANTIATE_TEST_SUITE_P(
    Families, StrictBracketBringup,
    ::testing::Values(StrictCase{devices::kPointFrame, 0}, StrictCase{devices::kModel84, 456},
                      StrictCase{devices::kModel84L, 2032}, StrictCase{devices::kModel85, 363},
                      StrictCase{devices::kModel85Alt, 334}, StrictCase{devices::kModel86, 291},
                      StrictCase{devices::kModel87, 932}),
    [](const auto& info) { return std::string(info.param.device.name); });

}  // namespace
}  // namespace yolusb::testing
