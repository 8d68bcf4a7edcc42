// Exchanges with a memory-access controller (product id 0x89): read and write frames, the
// one-step get, acknowledged sets, faults, and the virtual time each costs.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "devicelib/transport/protocol_processer.h"
#include "memory_controller/memory_controller.h"
#include "platform/core/machine.h"
#include "sim_channels.h"

namespace devicelib {
namespace {

class MemoryExchange : public ::testing::Test {
  protected:
    platform::Machine machine_;
    platform::MachineScope scope_{machine_};
    sim::MemoryController controller_;
    testing::MemoryControllerChannel channel_{controller_};

    std::uint64_t Now() { return machine_.Clock().Now(); }
    std::size_t Count(const char* line) { return machine_.DebugOutput().CountExact(line); }
};

TEST_F(MemoryExchange, GetReadsThePageInOneFeatureRead) {
    std::vector<std::uint8_t> expected = controller_.Read(0, 64, 52);
    std::uint8_t out[58] = {};
    std::uint8_t length = 0;
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_GetCommand(channel_, 1, 0x30, nullptr, 0, out, sizeof out,
                                             &length, 0, 1));
    EXPECT_EQ(Now() - start, 0u) << "a one-step read that succeeds at once costs no time";
    EXPECT_EQ(length, 52);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out));

    const auto log = controller_.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, sim::MemoryTransferKind::GetFeature);
    // The request frame that travelled: read op, 52 bytes, offset 64, page 0.
    EXPECT_EQ(log[0].request[6], 0xC0);
    EXPECT_EQ(log[0].request[7], 52);
    EXPECT_EQ(log[0].request[8], 64);
    EXPECT_EQ(log[0].request[9], 0);
}

TEST_F(MemoryExchange, SetWritesTheFirst52BytesAndIsAcknowledged) {
    std::vector<std::uint8_t> block(58);
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    const std::vector<std::uint8_t> tailBefore = controller_.Read(3, 64 + 52, 6);
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_SetCommand(channel_, 0x89, 0x2E, block.data(), 58, 0));
    EXPECT_EQ(Now() - start, 45u) << "40 ms after the write, 5 ms before the first poll";

    EXPECT_EQ(controller_.Read(3, 64, 52),
              std::vector<std::uint8_t>(block.begin(), block.begin() + 52));
    EXPECT_EQ(controller_.Read(3, 64 + 52, 6), tailBefore) << "nothing past 52 bytes is written";

    const auto log = controller_.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, sim::MemoryTransferKind::SetFeature);
    EXPECT_EQ(log[0].request[6], 0xC1);
    EXPECT_EQ(log[0].request[7], 52);
    // The acknowledgement poll is a cleared frame: op 0, length 0, offset 0, page 0.
    EXPECT_EQ(log[1].kind, sim::MemoryTransferKind::GetFeature);
    EXPECT_EQ(std::vector<std::uint8_t>(log[1].request.begin() + 6, log[1].request.begin() + 11),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(log[1].reply[7] & 0xF0, 0x10);
}

TEST_F(MemoryExchange, FastSetPollsWithoutTheLongPause) {
    const std::uint8_t value = 1;
    const auto start = Now();
    ASSERT_TRUE(ProtocolProcesser_SetCommand(channel_, 0x84, 0x1D, &value, 1, 1));
    EXPECT_EQ(Now() - start, 1u);
    EXPECT_EQ(controller_.Read(2, 64, 1), std::vector<std::uint8_t>{1});
}

TEST_F(MemoryExchange, ChecksumFaultOnEveryReadFailsTheGet) {
    controller_.InjectFault(sim::MemoryFault::BadChecksum);
    std::uint8_t out[58] = {0xEE};
    std::uint8_t length = 0xEE;
    const auto start = Now();
    EXPECT_FALSE(ProtocolProcesser_GetCommand(channel_, 0, 0x30, nullptr, 0, out, sizeof out,
                                              &length, 0, 1));
    EXPECT_EQ(Now() - start, 80u) << "two one-step tries, 40 ms after each miss";
    EXPECT_EQ(Count("get para crc error\n"), 2u);
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...DataTransfer_Read_HID error.\n"), 2u);
    EXPECT_EQ(Count("ProtocolProcesser_GetCommand...DataTransfer_SendCommand error.\n"), 1u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(length, 0xEE);
}

TEST_F(MemoryExchange, OneBadReplyIsRetriedWithinTheTries) {
    controller_.InjectFault(sim::MemoryFault::ZeroLength, 1);
    std::uint8_t out[4] = {};
    std::uint8_t length = 0;
    ASSERT_TRUE(ProtocolProcesser_GetCommand(channel_, 0x89, 0x32, nullptr, 0, out, sizeof out,
                                             &length, 1, 1));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(out[0], 0x05);
    EXPECT_EQ(Count("get para crc error\n"), 0u) << "a bad length is refused without that line";
}

TEST_F(MemoryExchange, SilentControllerFailsTheSetAfterThreePolls) {
    controller_.InjectFault(sim::MemoryFault::Silent);
    const std::uint8_t value = 3;
    const auto start = Now();
    EXPECT_FALSE(ProtocolProcesser_SetCommand(channel_, 0x84, 0x1D, &value, 1, 0));
    EXPECT_EQ(Now() - start, 55u);
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...GetFeature error!\n"), 1u);
    EXPECT_EQ(Count("ProtocolProcesser_SetCommand...DataTransfer_SendCommand error.\n"), 1u);
}

TEST_F(MemoryExchange, OutBufferSmallerThanTheReplyTakesOnlyItsCapacity) {
    std::uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xEE);
    std::uint8_t guard[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    std::uint8_t length = 0;
    ASSERT_TRUE(ProtocolProcesser_GetCommand(channel_, 0, 0x30, nullptr, 0, out, 4, &length, 0, 1));
    EXPECT_EQ(length, 52) << "the reply's own length is reported";
    EXPECT_EQ(out[4], 0xEE);
    EXPECT_EQ(guard[0], 0xEE);
}

}  // namespace
}  // namespace devicelib
