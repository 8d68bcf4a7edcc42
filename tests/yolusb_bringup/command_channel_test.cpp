// The command channel against a simulated controller: what crosses the default pipe, how many
// transfers and how much virtual time each kind of bad reply costs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim_controller_port.h"
#include "yol/screen_property.h"
#include "yolusb/channel/command_channel.h"

namespace yolusb::testing {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::TransferKind;

constexpr std::uint8_t kGetConfig = 0x30;

struct ChannelCase {
    const char* name;
    Fault fault;
    bool succeeds;
    std::size_t sends;
    std::size_t reads;
    std::uint64_t elapsedMs;
};

class ExecuteCommandFaults : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ExecuteCommandFaults, CostsTheScheduledTransfersAndTime) {
    const ChannelCase& c = GetParam();
    SimControllerRig rig(sim::ControllerFamily::Model84);
    rig.controller.InjectFault(c.fault);

    yol::ScreenProperty screen{};
    std::size_t length = 99;
    const bool ok =
        channel::ExecuteCommand(rig.port, yol::kCommandTypeGet, kGetConfig, 0, {},
                                {reinterpret_cast<std::uint8_t*>(&screen), sizeof screen}, &length);

    EXPECT_EQ(ok, c.succeeds);
    EXPECT_EQ(rig.Count(TransferKind::ControlOut), c.sends);
    EXPECT_EQ(rig.Count(TransferKind::ControlIn), c.reads);
    EXPECT_EQ(rig.NowMs(), c.elapsedMs);
    if (c.succeeds) {
        EXPECT_EQ(length, sizeof screen);
        EXPECT_EQ(Value(screen.HorizontalLight), rig.controller.Preset().horizontalLights);
    } else {
        EXPECT_EQ(length, 0u);
    }
}

// Every attempt waits 20 ms before its send and 30 ms before its read.
INSTANTIATE_TEST_SUITE_P(
    Replies, ExecuteCommandFaults,
    ::testing::Values(
        ChannelCase{"Clean", Fault::Of(FaultKind::WrongCode).ForCode(0x99), true, 1, 1, 50},
        // Another code ends the cycle: one attempt per cycle, three cycles.
        ChannelCase{"WrongCodeAlways", Fault::Of(FaultKind::WrongCode), false, 3, 3, 150},
        ChannelCase{"WrongCodeOnce", Fault::Of(FaultKind::WrongCode, 1), true, 2, 2, 100},
        // A wrong selector costs an attempt: two per cycle.
        ChannelCase{"WrongSelectorAlways", Fault::Of(FaultKind::WrongSelector), false, 6, 6, 300},
        ChannelCase{"WrongSelectorOnce", Fault::Of(FaultKind::WrongSelector, 1), true, 2, 2, 100},
        ChannelCase{"WrongSelectorThrice", Fault::Of(FaultKind::WrongSelector, 3), true, 4, 4, 200},
        ChannelCase{"BadTypeNibble", Fault::Of(FaultKind::BadTypeNibble), false, 6, 6, 300},
        ChannelCase{"NoReply", Fault::Of(FaultKind::NoReply), false, 6, 6, 300},
        ChannelCase{"LengthPastReply", Fault::Of(FaultKind::LengthPastReply), false, 6, 6, 300},
        ChannelCase{"ZeroLength", Fault::Of(FaultKind::ZeroLength), false, 6, 6, 300},
        // The checksum of a reply is not checked.
        ChannelCase{"BadChecksum", Fault::Of(FaultKind::BadChecksum), true, 1, 1, 50},
        // A reply late by less than the read's 2 s time-out is waited for by the read itself.
        ChannelCase{"LateReply", Fault::Of(FaultKind::LateReply, 1).WithDelayUs(400'000), true, 1,
                    2, 420}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecuteCommand, CutsTheReplyAtTheCallersBuffer) {
    SimControllerRig rig(sim::ControllerFamily::Model84);
    std::array<std::uint8_t, 16> buffer{};
    buffer.fill(0xEE);
    std::size_t length = 0;
    ASSERT_TRUE(channel::ExecuteCommand(rig.port, yol::kCommandTypeGet, kGetConfig, 0, {},
                                        std::span(buffer).first(10), &length));
    EXPECT_EQ(length, 10u);
    const auto screen = rig.controller.ScreenProperty();
    EXPECT_EQ(std::memcmp(buffer.data(), &screen, 10), 0);
    for (std::size_t i = 10; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], 0xEE) << i;
    }
}

TEST(ExecuteCommand, RefusesAPayloadThatDoesNotFitAPacket) {
    SimControllerRig rig(sim::ControllerFamily::Model84);
    std::array<std::uint8_t, 59> payload{};
    EXPECT_FALSE(
        channel::ExecuteCommand(rig.port, yol::kCommandTypeSet, 0x31, 0, payload, {}, nullptr));
    EXPECT_EQ(rig.Count(TransferKind::ControlOut), 0u);
}

TEST(SendVendorCommand, RefusesALengthBeyondThePacket) {
    SimControllerRig rig(sim::ControllerFamily::Model84);
    std::array<std::uint8_t, 64> packet{};
    // A tunnelled packet's length byte of 0xFF asks for 260 bytes.
    EXPECT_EQ(channel::SendVendorCommand(rig.port, packet, 0xFF + 5),
              platform::kernel::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(rig.Count(TransferKind::ControlOut), 0u);
}

TEST(SetScanMode, SendsTheScanDataTypeWithoutWaiting) {
    SimControllerRig rig(sim::ControllerFamily::Model86);
    std::array<std::uint8_t, yol::kCommandPacketSize> last{};
    ASSERT_EQ(channel::SetScanMode(rig.port, 0x0086, 1, last), platform::kernel::STATUS_SUCCESS);

    EXPECT_EQ(rig.NowMs(), 0u);
    EXPECT_EQ(rig.port.asyncSends, 1);
    EXPECT_EQ(rig.controller.ScanDataType(), 1);
    const auto commands = rig.controller.ReceivedCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, yol::kCommandTypeSet);
    EXPECT_EQ(commands[0].code, 0x39);
    EXPECT_EQ(commands[0].selector, 0x86);
    std::vector<std::uint8_t> expected(28, 0);
    expected[5] = 1;
    EXPECT_EQ(commands[0].payload, expected);
    // The device keeps the packet it sent.
    EXPECT_EQ(last[2], 0x39);
    EXPECT_EQ(last[3], 29);
}

}  // namespace
}  // namespace yolusb::testing
