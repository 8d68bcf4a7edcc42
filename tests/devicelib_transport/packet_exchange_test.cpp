// Exchanges in the CommandPacket form with the simulated controller core: golden requests,
// replies of several packets in order, faults on every poll, and the virtual time each form costs.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "controller/usb_controller.h"
#include "devicelib/transport/data_transfer.h"
#include "devicelib/transport/protocol_processer.h"
#include "platform/core/machine.h"
#include "tunnel_channel.h"
#include "yol/screen_property.h"

namespace devicelib {
namespace {

class PacketExchange : public ::testing::Test {
  protected:
    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    testing::MachineControllerClock clock_{machine_};
    sim::UsbController controller_{sim::ControllerFamily::Model84, clock_};
    testing::UsbControllerTunnel tunnel_{controller_};

    std::uint64_t Now() { return machine_.Clock().Now(); }
    std::size_t Count(const char* line) { return machine_.DebugOutput().CountExact(line); }
    std::vector<sim::TransferRecord> Transfers(sim::TransferKind kind) {
        std::vector<sim::TransferRecord> found;
        for (auto& record : controller_.Log()) {
            if (record.kind == kind) {
                found.push_back(record);
            }
        }
        return found;
    }
};

TEST_F(PacketExchange, GetSendsTheGoldenRequestAndReturnsTheBlock) {
    std::uint8_t out[58] = {};
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(
        ProtocolProcesser_GetCommand(tunnel_, 0, 0x30, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(Now() - start, 45u) << "40 ms after the write, 5 ms before the first poll";

    const auto writes = Transfers(sim::TransferKind::ControlOut);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, (std::vector<std::uint8_t>{0xAA, 0x02, 0x30, 0x01, 0x00, 0x32}));
    EXPECT_EQ(length, 58);
    const auto block = controller_.BlockBytes(sim::BlockId::ScreenProperty);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out));
}

TEST_F(PacketExchange, FastGetPollsEveryMillisecond) {
    std::uint8_t out[58];
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(
        ProtocolProcesser_GetCommand(tunnel_, 1, 0x30, nullptr, 0, out, sizeof out, &length, 1, 1));
    EXPECT_EQ(Now() - start, 1u);
}

TEST_F(PacketExchange, SetIsAcknowledged) {
    const std::uint8_t mode = 1;
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_SetCommand(tunnel_, 0x84, 0x71, &mode, 1, 0));
    EXPECT_EQ(Now() - start, 45u);
    EXPECT_EQ(controller_.ControllerMode(), 1);
    // Selector 0x82 travels as 0x80.
    ASSERT_TRUE(ProtocolProcesser_SetCommand(tunnel_, 0x82, 0x71, &mode, 1, 1));
    const auto writes = Transfers(sim::TransferKind::ControlOut);
    EXPECT_EQ(writes.back().bytes[4], 0x80);
}

TEST_F(PacketExchange, MultiPacketReplyIsAssembledInOrder) {
    std::vector<std::uint8_t> threshold(78);
    std::iota(threshold.begin(), threshold.end(), std::uint8_t{1});
    controller_.SetSpindleThreshold(threshold);
    std::uint8_t out[2 * 59] = {};
    std::uint8_t length = 0;
    ASSERT_TRUE(ProtocolProcesser_GetCommand(tunnel_, 0x80, 0x63, nullptr, 0, out, sizeof out,
                                             &length, 1, 2));
    EXPECT_EQ(length, 78);
    EXPECT_TRUE(std::equal(threshold.begin(), threshold.end(), out));
}

TEST_F(PacketExchange, FivePacketsBeyond255BytesNeedTheWideLength) {
    std::vector<std::uint8_t> threshold(5 * 58);
    std::iota(threshold.begin(), threshold.end(), std::uint8_t{0});
    controller_.SetSpindleThreshold(threshold);
    std::uint8_t out[5 * 59] = {};
    std::uint8_t length = 0;
    EXPECT_FALSE(ProtocolProcesser_GetCommand(tunnel_, 0x80, 0x63, nullptr, 0, out, sizeof out,
                                              &length, 1, 5));
    EXPECT_EQ(Count("ProtocolProcesser_GetCommand...Reply exceeds 255 bytes.\n"), 1u);

    std::size_t whole = 0;
    ASSERT_TRUE(ProtocolProcesser_GetCommand(tunnel_, 0x80, 0x63, nullptr, 0, out, sizeof out,
                                             &length, 1, 5, &whole));
    EXPECT_EQ(whole, 290u);
    EXPECT_TRUE(std::equal(threshold.begin(), threshold.end(), out));
}

TEST_F(PacketExchange, SixPacketsFailBeforeAnyTransfer) {
    CommandHead request{};
    request.Type = kHeadTypeGet;
    request.Code = 0x63;
    request.Selector = 0x80;
    CommandHead reply{};
    EXPECT_FALSE(DataTransfer_SendCommand_HID(tunnel_, request, reply, 1, 0, 1, 3, 1, false, 6));
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...Packet maximum value is five."), 1u);
    EXPECT_TRUE(controller_.Log().empty());
}

TEST_F(PacketExchange, ChecksumFaultOnEveryPollFailsTheGet) {
    sim::Fault fault;
    fault.kind = sim::FaultKind::BadChecksum;
    controller_.InjectFault(fault);
    std::uint8_t out[58];
    std::fill(std::begin(out), std::end(out), 0xEE);
    std::uint8_t length = 0xEE;
    const auto start = Now();
    EXPECT_FALSE(
        ProtocolProcesser_GetCommand(tunnel_, 0, 0x30, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(Now() - start, 55u) << "40 ms, then three polls 5 ms apart";
    EXPECT_EQ(Transfers(sim::TransferKind::ControlIn).size(), 3u);
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...GetFeature error!\n"), 1u);
    EXPECT_EQ(Count("ProtocolProcesser_GetCommand...DataTransfer_SendCommand error.\n"), 1u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(length, 0xEE);
}

TEST_F(PacketExchange, LateReplyIsCaughtByALaterPoll) {
    sim::Fault fault;
    fault.kind = sim::FaultKind::LateReply;
    fault.count = 1;
    fault.delayUs = 48000;
    controller_.InjectFault(fault);
    std::uint8_t out[58];
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(
        ProtocolProcesser_GetCommand(tunnel_, 1, 0x30, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(Now() - start, 50u) << "the first poll is early, the second meets the reply";
}

TEST_F(PacketExchange, ReplyWithoutReplyNibbleIsPolledAgainThenFails) {
    sim::Fault fault;
    fault.kind = sim::FaultKind::BadTypeNibble;
    controller_.InjectFault(fault);
    const std::uint8_t mode = 0;
    EXPECT_FALSE(ProtocolProcesser_SetCommand(tunnel_, 0x84, 0x71, &mode, 1, 1));
    EXPECT_EQ(Transfers(sim::TransferKind::ControlIn).size(), 3u);
    EXPECT_EQ(Count("ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n"), 1u);
}

// The controller keeps one reply for whoever polls first; a reply to another command (another
// program's, or a late one) found by a poll is not this command's answer, and an empty one must
// not pass for a block read.
TEST_F(PacketExchange, AReplyToAnotherCommandIsNotTaken) {
    controller_.InjectFault(sim::Fault::Of(sim::FaultKind::WrongCode));
    std::uint8_t out[58] = {};
    std::uint8_t length = 0;
    EXPECT_FALSE(
        ProtocolProcesser_GetCommand(tunnel_, 1, 0x30, nullptr, 0, out, sizeof out, &length, 0, 1));
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...GetFeature error!\n"), 1u);
    const std::uint8_t mode = 1;
    EXPECT_FALSE(ProtocolProcesser_SetCommand(tunnel_, 0x84, 0x71, &mode, 1, 0));
    EXPECT_EQ(Count("ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n"), 1u);
}

TEST_F(PacketExchange, OversizedRequestPayloadIsRefusedBeforeTheWire) {
    std::vector<std::uint8_t> block(59, 1);
    EXPECT_FALSE(ProtocolProcesser_SetCommand(tunnel_, 1, 0x31, block.data(), 59, 0));
    EXPECT_TRUE(controller_.Log().empty());
    EXPECT_FALSE(ProtocolProcesser_GetCommand(tunnel_, 1, 0x30, block.data(), 300, nullptr, 0,
                                              nullptr, 0, 1));
    EXPECT_FALSE(ProtocolProcesser_GetCommand(tunnel_, 1, 0x30, block.data(), -1, nullptr, 0,
                                              nullptr, 0, 1));
    EXPECT_TRUE(controller_.Log().empty());
}

}  // namespace
}  // namespace devicelib
