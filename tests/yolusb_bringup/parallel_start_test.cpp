// Devices found together start together: the Plug and Play manager runs each device's start on
// the thread that found it, without holding other devices back, and a device pulled out while it
// starts is removed once its start has ended. Time is the machine's virtual time, which moves only
// while every thread waits: starts that overlap take as long together as the longest of them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/thread.h"
#include "platform/hid/hid_class.h"
#include "support/device_rig.h"
#include "yolusb/driver_context.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

// Plugs every device in from a thread of its own, all at once; returns the machine time taken.
std::uint64_t PlugInTogether(platform::Machine& machine,
                             const std::vector<sim::SimUsbDevice*>& devices) {
    const std::uint64_t start = machine.Clock().Now();
    std::vector<platform::Thread> threads;
    for (sim::SimUsbDevice* device : devices)
        threads.emplace_back("plug in", [device] { device->PlugIn(); });
    for (auto& thread : threads)
        thread.Join();
    return machine.Clock().Now() - start;
}

TEST(ParallelStart, DevicesPluggedInTogetherStartTogether) {
    constexpr sim::ControllerFamily kFamily = sim::ControllerFamily::Model84;
    std::uint64_t alone = 0;
    {
        DeviceRig f(OptionsFor(10, 0));
        alone = PlugInTogether(f.Machine(), {&f.Unplugged({.family = kFamily})});
    }
    ASSERT_GT(alone, 100u);  // bring-up waits on the controller

    DeviceRig f(OptionsFor(10, 0));
    std::vector<sim::SimUsbDevice*> devices;
    for (int i = 0; i < 4; ++i)
        devices.push_back(&f.Unplugged({.family = kFamily}));
    const std::uint64_t together = PlugInTogether(f.Machine(), devices);
    EXPECT_LT(together, alone + alone / 2) << "one device alone took " << alone << " ms";

    const auto nodes = f.Pnp().Devices();
    ASSERT_EQ(nodes.size(), 4u);
    for (const platform::pnp::DeviceNode* node : nodes) {
        EXPECT_EQ(node->State(), platform::pnp::DeviceState::Started);
        EXPECT_EQ(GetDeviceContext(node->Device())->frame.family.ready, 1);
    }
    EXPECT_EQ(f.Machine().Component<platform::hid::HidClass>().Devices().size(), 4u);
    EXPECT_EQ(f.Pnp().DriverLoadCount("YolUSB"), 1);
    for (sim::SimUsbDevice* device : devices)
        device->Unplug();
    EXPECT_TRUE(f.Pnp().Devices().empty());
    EXPECT_FALSE(f.Pnp().IsDriverLoaded("YolUSB"));
}

TEST(ParallelStart, ADevicePulledOutWhileItStartsIsRemovedWhenTheStartEnds) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice* steady = &f.Unplugged({.family = sim::ControllerFamily::PointFrame});
    // A 0x85 controller is left to settle for three seconds before bring-up asks it anything.
    sim::SimUsbDevice* leaving = &f.Unplugged({.family = sim::ControllerFamily::Model85});
    platform::Thread remover("remover", [&] {
        f.Machine().Clock().Sleep(1000);
        leaving->Unplug();
    });
    PlugInTogether(f.Machine(), {steady, leaving});
    remover.Join();

    const auto nodes = f.Pnp().Devices();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->InstanceId(), steady->Port()->InstanceId());
    EXPECT_EQ(nodes[0]->State(), platform::pnp::DeviceState::Started);
    EXPECT_EQ(f.Machine().Component<platform::hid::HidClass>().Devices().size(), 1u);
    EXPECT_FALSE(leaving->IsPlugged());
    steady->Unplug();
    EXPECT_TRUE(f.Pnp().Devices().empty());
}

}  // namespace
}  // namespace yolusb::testing
