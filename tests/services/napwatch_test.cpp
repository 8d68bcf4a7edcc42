// Napwatch installed and started through the service control manager on a fresh machine: the
// machine's sleep disables the serial touchscreens (chosen by their hardware id), so that their
// driver closes its COM ports, and its wake enables those it disabled, through device setup and
// the Plug and Play manager; touches are reported again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "napwatch/com_port_list.h"
#include "napwatch/napwatch.h"
#include "napwatch/sleep_record.h"
#include "platform/core/win32_registry.h"
#include "platform/kernel/physical_device.h"
#include "platform/pnp/device_setup.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/power/machine_power.h"
#include "service_machine.h"
#include "support/serial_touch_rig.h"
#include "usb/sim_usb_device.h"

namespace services::testing {
namespace {

using namespace platform::win32;
using platform::pnp::DeviceState;
using yol::testing::SerialTouchRig;

constexpr char kDisableFailed[] = "Device Disable failed, you can do this yourself...";
constexpr char kEnableFailed[] = "Device Enable failed, you can do this yourself...";
constexpr char kNeedsRestart[] = "Device need to restart computer...";

const std::vector<DeviceState> kBothStarted{DeviceState::Started, DeviceState::Started};
const std::vector<DeviceState> kBothDisabled{DeviceState::Disabled, DeviceState::Disabled};

class NapwatchTest : public ServiceMachine {
  protected:
    NapwatchTest() : rig_(machine()) {
        Install(napwatch::kServiceName, napwatch::kImageName,
                [] { return napwatch::WinMain(nullptr, nullptr, nullptr, 0); });
    }
    ~NapwatchTest() override { UnplugAll(); }  // before the serial rig goes

    // Serial touchscreens on slots 1 (COM3) and 3 (COM5), created through the bus.
    void TwoSerialTouchscreens() {
        rig_.AddSlot(1, 3);
        rig_.AddSlot(3, 5);
        rig_.AttachBus();
        ASSERT_TRUE(rig_.CreateDevice(1));
        ASSERT_TRUE(rig_.CreateDevice(3));
        ASSERT_EQ(rig_.States(), kBothStarted);
    }
    void StartAndSettle() {
        ASSERT_EQ(Start(napwatch::kServiceName), ERROR_SUCCESS);
        Sleep(6100);
    }
    platform::power::MachinePower& power() {
        return machine().Component<platform::power::MachinePower>();
    }
    platform::pnp::DeviceSetup& setup() {
        return machine().Component<platform::pnp::DeviceSetup>();
    }
    const platform::pnp::DeviceNode* UsbNode() {
        for (const auto* node : machine().Component<platform::pnp::PnpManager>().Devices()) {
            if (node->InstanceId() == devices_.front()->Port()->InstanceId()) {
                return node;
            }
        }
        return nullptr;
    }

    // A device node of the Ports class with that friendly name and no driver.
    void AddPortsNode(const std::string& instanceId, const std::string& friendlyName) {
        struct NoBus {};
        auto pdo = std::make_shared<platform::kernel::PhysicalDevice>(
            instanceId, std::vector<std::string>{"ACPI\\PNP0400"}, std::make_shared<NoBus>());
        pdo->SetSetup({"Ports", "Port", friendlyName});
        ASSERT_NE(machine().Component<platform::pnp::PnpManager>().AddDevice(std::move(pdo)),
                  nullptr);
    }
    // The port the sleep record keeps for a device; empty when it keeps none.
    static std::string RecordedPort(const std::string& instanceId) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, napwatch::kSleepRecordKey, 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return {};
        }
        char port[32] = {};
        DWORD size = sizeof port - 1;
        const LSTATUS status = RegQueryValueExA(key, instanceId.c_str(), nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(port), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? port : "";
    }

    SerialTouchRig rig_;
};

TEST_F(NapwatchTest, RunsAfter100MsAndEndsWhenStopped) {
    ASSERT_EQ(Start(napwatch::kServiceName), ERROR_SUCCESS);
    EXPECT_EQ(State(napwatch::kServiceName), SERVICE_START_PENDING);
    Sleep(100);
    EXPECT_EQ(State(napwatch::kServiceName), SERVICE_RUNNING);
    Sleep(6000);
    ASSERT_EQ(Stop(napwatch::kServiceName), ERROR_SUCCESS);
    EXPECT_EQ(manager().ProcessOf(napwatch::kServiceName)->Wait(1000),
              platform::WaitResult::Signaled);
    EXPECT_EQ(State(napwatch::kServiceName), SERVICE_STOPPED);
}

TEST_F(NapwatchTest, SleepClosesTheSerialTouchscreensPortsAndWakeBringsTheirTouchesBack) {
    TwoSerialTouchscreens();
    Attach();
    StartAndSettle();
    ASSERT_TRUE(rig_.TouchReaches(3));

    power().Suspend();
    EXPECT_EQ(rig_.States(), kBothDisabled);
    EXPECT_FALSE(rig_.PortOpen(3));
    EXPECT_FALSE(rig_.PortOpen(5));
    EXPECT_FALSE(rig_.TouchReaches(3));
    // The USB touchscreen is no serial one: the machine only takes it out of D0.
    EXPECT_EQ(UsbNode()->State(), DeviceState::Started);
    EXPECT_FALSE(UsbNode()->Device()->IsInD0());

    power().Resume();
    EXPECT_EQ(rig_.States(), kBothStarted);
    EXPECT_TRUE(rig_.PortOpen(3));
    EXPECT_TRUE(rig_.PortOpen(5));
    EXPECT_TRUE(rig_.TouchReaches(3));
    EXPECT_TRUE(rig_.TouchReaches(5));
    EXPECT_TRUE(UsbNode()->Device()->IsInD0());
    EXPECT_FALSE(debug().Contains("Device "));
}

TEST_F(NapwatchTest, AWakeAfterTheServiceRestartedEnablesWhatTheSleepDisabled) {
    TwoSerialTouchscreens();
    StartAndSettle();
    power().Suspend();
    ASSERT_EQ(rig_.States(), kBothDisabled);
    // Each device is recorded with the port its driver opened.
    EXPECT_EQ(RecordedPort(rig_.Devices()[0]->InstanceId()), "COM3");
    EXPECT_EQ(RecordedPort(rig_.Devices()[1]->InstanceId()), "COM5");

    ASSERT_EQ(Stop(napwatch::kServiceName), ERROR_SUCCESS);
    ASSERT_EQ(manager().ProcessOf(napwatch::kServiceName)->Wait(1000),
              platform::WaitResult::Signaled);
    StartAndSettle();
    power().Resume();
    EXPECT_EQ(rig_.States(), kBothStarted);
    EXPECT_TRUE(rig_.TouchReaches(3));
    EXPECT_TRUE(rig_.TouchReaches(5));
    EXPECT_TRUE(napwatch::RecordedDisabled().empty());

    // The next sleep still finds both (on whichever port each now stands).
    power().Suspend();
    EXPECT_EQ(rig_.States(), kBothDisabled);
    power().Resume();
    EXPECT_EQ(rig_.States(), kBothStarted);
}

TEST_F(NapwatchTest, OnlyPortsNamedComInTheirFriendlyNameAreListed) {
    rig_.AddPort(3);
    AddPortsNode("ACPI\\PNP0400\\1", "Printer Port (LPT1)");
    AddPortsNode("ACPI\\PNP0501\\X", "Communications Port");
    AddPortsNode("USB\\VID_1234\\1", "Modem (com7) on USB (COM8)");
    AddPortsNode("USB\\VID_1234\\2", "Virtual (COM1234567890)");
    napwatch::ComPortNames names{};
    napwatch::ComPortIndexes indexes{};
    int count = -1;
    ASSERT_EQ(napwatch::ListComPorts(names, indexes, count), 3);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0].data(), "COM3");
    EXPECT_STREQ(names[1].data(), "COM7");       // the first parenthesised part, upper case
    EXPECT_STREQ(names[2].data(), "COM123456");  // cut to nine characters
    // Their places in the Ports enumeration: the printer and nameless ports are skipped over.
    EXPECT_EQ(indexes[0], 0u);
    EXPECT_EQ(indexes[1], 3u);
    EXPECT_EQ(indexes[2], 4u);
}

TEST_F(NapwatchTest, ATouchscreenTheUserDisabledStaysOffAfterWake) {
    TwoSerialTouchscreens();
    StartAndSettle();
    ASSERT_EQ(setup().Disable(rig_.Devices()[1]->InstanceId()).error, 0u);
    power().Suspend();
    power().Resume();
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Started, DeviceState::Disabled}));
    EXPECT_FALSE(rig_.PortOpen(5));
}

TEST_F(NapwatchTest, WakeWithNoSerialTouchscreenChangesNothing) {
    Attach();
    StartAndSettle();
    power().Suspend();
    power().Resume();
    EXPECT_EQ(UsbNode()->State(), DeviceState::Started);
    EXPECT_TRUE(UsbNode()->Device()->IsInD0());
    EXPECT_FALSE(debug().Contains("Device "));
}

TEST_F(NapwatchTest, AFailedStateChangeWritesItsDebugTextAndTheOthersAreStillHandled) {
    TwoSerialTouchscreens();
    StartAndSettle();
    setup().RefuseStateChanges(true);
    power().Suspend();
    EXPECT_EQ(debug().CountExact(kDisableFailed), 2u);
    EXPECT_EQ(rig_.States(), kBothStarted);
    power().Resume();  // nothing was disabled by the service: nothing to enable
    EXPECT_EQ(debug().CountExact(kEnableFailed), 0u);

    setup().RefuseStateChanges(false);
    power().Suspend();
    setup().RefuseStateChanges(true);
    power().Resume();
    EXPECT_EQ(debug().CountExact(kEnableFailed), 2u);

    setup().RefuseStateChanges(false);
    setup().RequireRestart(true);
    power().Suspend();
    power().Resume();
    // The failed enables left both off and recorded: the next wake enables them.
    EXPECT_EQ(debug().CountExact(kNeedsRestart), 2u);
    EXPECT_EQ(rig_.States(), kBothStarted);
}

TEST_F(NapwatchTest, AnEnableThatAsksForARestartSaysSo) {
    TwoSerialTouchscreens();
    StartAndSettle();
    power().Suspend();
    setup().RequireRestart(true);
    power().Resume();
    EXPECT_EQ(debug().CountExact(kNeedsRestart), 2u);
    EXPECT_EQ(rig_.States(), kBothStarted);
}

}  // namespace
}  // namespace services::testing
