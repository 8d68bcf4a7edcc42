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

struct StrictCase {
    sim::ControllerFamily family;
    std::uint16_t frameLength;
};

std::string NameOf(sim::ControllerFamily family) {
    std::string name(sim::PresetOf(family).name);
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return "Family_" + name;
}

// Unplugs the device before the fixture's machine goes away.
struct PluggedDevice {
    ~PluggedDevice() {
        if (device) {
            device->Unplug();
        }
    }
    std::shared_ptr<sim::SimUsbDevice> device;
};

class StrictBracketBringup : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictBracketBringup, BringsTheDeviceUpWithoutParameterAccessOutsideTheBracket) {
    const StrictCase& c = GetParam();
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDeviceOptions options;
    options.family = c.family;
    options.strictConfigurationMode = true;
    PluggedDevice plugged{sim::SimUsbDevice::Attach(f.Machine(), options)};
    const sim::UsbController& controller = plugged.device->Controller();
    ASSERT_TRUE(controller.StrictConfigurationMode());

    DEVICE_CONTEXT* ctx = &f.DriverRecord();
    ASSERT_NE(ctx, nullptr);
    for (const auto& v : controller.BracketViolations()) {
        ADD_FAILURE() << "refused outside configuration mode: type " << int{v.type} << " code 0x"
                      << std::hex << int{v.code} << " selector 0x" << int{v.selector};
    }
    EXPECT_FALSE(controller.ReceivedCommands().empty());
    EXPECT_EQ(ctx->family.ready, 1);
    EXPECT_EQ(ctx->family.expectedFrameLength, c.frameLength);
    EXPECT_EQ(controller.ControllerMode(), 0);
    EXPECT_EQ(controller.WorkMode(), 0xF4);
}

INSTANTIATE_TEST_SUITE_P(Families, StrictBracketBringup,
                         ::testing::Values(StrictCase{sim::ControllerFamily::PointFrame, 0},
                                           StrictCase{sim::ControllerFamily::Model84, 456},
                                           StrictCase{sim::ControllerFamily::Model84L, 2032},
                                           StrictCase{sim::ControllerFamily::Model85, 363},
                                           StrictCase{sim::ControllerFamily::Model85Alt, 334},
                                           StrictCase{sim::ControllerFamily::Model86, 291},
                                           StrictCase{sim::ControllerFamily::Model87, 932}),
                         [](const auto& info) { return NameOf(info.param.family); });

}  // namespace
}  // namespace yolusb::testing
