// Linkfitter installed and started through the service control manager on a fresh machine: it
// clears the slot table's in-use marks, has the outside serial bus create one serial touch device
// per configured slot (the serial driver takes the slot's COM port and marks it in use), restarts
// the serial touchscreens on Windows 7 and later, and stops itself; its texts go to the system
// event log.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linkfitter/linkfitter.h"
#include "platform/pnp/pnp_manager.h"
#include "service_machine.h"
#include "support/serial_touch_rig.h"
#include "wirebus/slot_table.h"

namespace services::testing {
namespace {

using namespace platform::win32;
using platform::pnp::DeviceState;
using yol::testing::SerialTouchRig;

constexpr platform::WindowsVersion kVista{6, 0, 6002};
constexpr platform::WindowsVersion kWindows10{10, 0, 19045};
constexpr char kCreateFailed[] = "Create Device Failed ";
constexpr char kNotRegistered[] = "Error:Interface GUID_YOL is not registered\n";

platform::MachineOptions On(platform::WindowsVersion version) {
    platform::MachineOptions options;
    options.version = version;
    return options;
}

class LinkfitterTest : public ServiceMachine {
  protected:
    explicit LinkfitterTest(platform::WindowsVersion version = kWindows10)
        : ServiceMachine(On(version)), rig_(machine()) {
        Install(linkfitter::kServiceName, linkfitter::kImageName,
                [] { return linkfitter::main(); });
    }

    // Slots 1 (COM3) and 3 (COM5) configured, the bus present.
    void TwoConfiguredSlots() {
        rig_.AddSlot(1, 3);
        rig_.AddSlot(3, 5);
        rig_.AttachBus();
    }
    // Runs the service from its start until it reports stopped; the virtual time that took.
    std::uint64_t RunToTheEnd() {
        const std::uint64_t start = machine().Clock().Now();
        EXPECT_EQ(Start(linkfitter::kServiceName), ERROR_SUCCESS);
        for (int i = 0; i < 1000 && State(linkfitter::kServiceName) != SERVICE_STOPPED; ++i) {
            Sleep(100);
        }
        EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_STOPPED);
        return machine().Clock().Now() - start;
    }
    std::vector<std::string> Events() {
        std::vector<std::string> texts;
        for (const auto& e : machine().SystemEventLog().EntriesFrom(linkfitter::kServiceName)) {
            EXPECT_EQ(e.type, EVENTLOG_INFORMATION_TYPE);
            texts.push_back(e.strings.empty() ? std::string() : e.strings.front());
        }
        return texts;
    }
    std::optional<std::uint32_t> DeviceCount() { return sim::wirebus::DeviceCount(machine()); }

    SerialTouchRig rig_;
};

TEST_F(LinkfitterTest, CreatesTheConfiguredSlotsDevicesRestartsThemAndStops) {
    TwoConfiguredSlots();
    sim::wirebus::SetDeviceCount(machine(), 0x1F0005);  // in-use marks of the previous boot
    ASSERT_EQ(Start(linkfitter::kServiceName), ERROR_SUCCESS);
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_START_PENDING);
    Sleep(100);
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_RUNNING);
    Sleep(3200);
    // Slot 1's device is asked for first (COM3), marks its slot in use, and is restarted as
    // ordinal 0: off from 3 s to 6 s after its creation.
    ASSERT_EQ(rig_.States(), (std::vector{DeviceState::Started}));
    EXPECT_EQ(DeviceCount(), 0x10005u);  // the old in-use marks are gone
    EXPECT_TRUE(rig_.PortOpen(3));
    Sleep(4000);
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Disabled}));
    EXPECT_FALSE(rig_.PortOpen(3));
    Sleep(6000);
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Started}));
    EXPECT_TRUE(rig_.PortOpen(3));
    // Ordinal 1's turn passes without a device; then slot 3's device is asked for (COM5).
    Sleep(3000);
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Started, DeviceState::Started}));
    EXPECT_TRUE(rig_.PortOpen(5));
    EXPECT_EQ(DeviceCount(), 0x50005u);
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_RUNNING);  // ordinals 2 to 4 still wait

    for (int i = 0; i < 300 && State(linkfitter::kServiceName) != SERVICE_STOPPED; ++i) {
        Sleep(100);
    }
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_STOPPED);
    EXPECT_EQ(manager().ProcessOf(linkfitter::kServiceName)->Wait(1000),
              platform::WaitResult::Signaled);
    EXPECT_EQ(DeviceCount(), 0x50005u);
    EXPECT_TRUE(rig_.TouchReaches(3));
    EXPECT_TRUE(rig_.TouchReaches(5));
    EXPECT_TRUE(Events().empty());
}

TEST_F(LinkfitterTest, FiveRestartsTakeThirtySecondsOnWindows7AndLater) {
    TwoConfiguredSlots();
    const std::uint64_t took = RunToTheEnd();
    // 100 ms, 3 s, five restarts of 6 s each, 3 s, and the 10 ms pauses of the device walks.
    EXPECT_GE(took, 36100u);
    EXPECT_LE(took, 36600u);
    RecordProperty("virtual_ms", std::to_string(took));
}

class LinkfitterOnVista : public LinkfitterTest {
  protected:
    LinkfitterOnVista() : LinkfitterTest(kVista) {}
};

TEST_F(LinkfitterOnVista, CreatesTheDevicesWithoutRestarts) {
    TwoConfiguredSlots();
    const std::uint64_t took = RunToTheEnd();
    EXPECT_GE(took, 6100u);
    EXPECT_LE(took, 6300u);
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Started, DeviceState::Started}));
    EXPECT_EQ(DeviceCount(), 0x50005u);
}

struct DeviceCountCase {
    const char* what;
    std::optional<std::uint32_t> before;  // missing when empty
    std::size_t devices;
    std::uint32_t after;
    bool createFailed;
};

class LinkfitterDeviceCount : public LinkfitterTest,
                              public ::testing::WithParamInterface<DeviceCountCase> {};

TEST_P(LinkfitterDeviceCount, OnlyTheLowFiveBitsAskForDevices) {
    const DeviceCountCase& c = GetParam();
    rig_.AddSlot(1, 3);
    rig_.AttachBus();
    platform::RegKey key;
    ASSERT_EQ(machine().Registry().Open(platform::RootKey::LocalMachine,
                                        sim::wirebus::kSlotTableKey, key, KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    if (c.before) {
        key.SetDword(sim::wirebus::kDeviceCountValue, *c.before);
    } else {
        key.DeleteValue(sim::wirebus::kDeviceCountValue);
    }
    RunToTheEnd();
    EXPECT_EQ(rig_.Devices().size(), c.devices);
    EXPECT_EQ(DeviceCount(), c.after);
    EXPECT_EQ(Events(), c.createFailed ? std::vector<std::string>{kCreateFailed}
                                       : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkfitterDeviceCount,
                         ::testing::Values(DeviceCountCase{"slot 1 and bits 5 to 7", 0x0000'00E1u,
                                                           1, 0x0001'00E1u, false},
                                           DeviceCountCase{"only bits above the slots",
                                                           0x00E1'00E0u, 0, 0x0000'00E0u, true},
                                           DeviceCountCase{"missing: created as 0", std::nullopt, 0,
                                                           0u, true}));

TEST_F(LinkfitterTest, AMachineWithoutTheBusLogsWhyAndStillStops) {
    const std::uint64_t took = RunToTheEnd();
    EXPECT_EQ(Events(), (std::vector<std::string>{kNotRegistered, kCreateFailed}));
    // Without the bus the slot table is not reached, and nothing is restarted.
    EXPECT_EQ(DeviceCount(), std::nullopt);
    EXPECT_GE(took, 6100u);
    EXPECT_LE(took, 6300u);
}

TEST_F(LinkfitterTest, AStopDuringTheSequenceOnlyReportsStopPending) {
    TwoConfiguredSlots();
    ASSERT_EQ(Start(linkfitter::kServiceName), ERROR_SUCCESS);
    Sleep(5000);
    ASSERT_EQ(Stop(linkfitter::kServiceName), ERROR_SUCCESS);
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_STOP_PENDING);
    Sleep(2000);
    // The restarts go on: slot 1's device is off from 6.1 s to 9.1 s.
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Disabled}));
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_STOP_PENDING);
    for (int i = 0; i < 400 && State(linkfitter::kServiceName) != SERVICE_STOPPED; ++i) {
        Sleep(100);
    }
    EXPECT_EQ(State(linkfitter::kServiceName), SERVICE_STOPPED);
    EXPECT_EQ(manager().ProcessOf(linkfitter::kServiceName)->Wait(1000),
              platform::WaitResult::Signaled);
    EXPECT_EQ(rig_.States(), (std::vector{DeviceState::Started, DeviceState::Started}));
}

}  // namespace
}  // namespace services::testing
