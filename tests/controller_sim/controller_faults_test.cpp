#include <gtest/gtest.h>

#include "controller/usb_controller.h"
#include "controller_test_support.h"
#include "yol/device_config.h"

namespace sim {
namespace {

using test::Get;
using test::ReadReply;
using test::Send;
using test::Set;

class ControllerFaults : public ::testing::Test {
  protected:
    ManualClock clock;
    UsbController controller{ControllerFamily::Model86, clock};
};

TEST_F(ControllerFaults, DamagedRepliesAreObservable) {
    struct Case {
        FaultKind kind;
        bool framingHolds;
        yol::PacketError error;  // when the framing breaks
    };
    const Case cases[] = {
        {FaultKind::WrongCode, true, {}},
        {FaultKind::WrongSelector, true, {}},
        {FaultKind::BadTypeNibble, true, {}},
        {FaultKind::BadChecksum, false, yol::PacketError::BadChecksum},
        {FaultKind::LengthPastReply, false, yol::PacketError::BadLength},
        {FaultKind::ZeroLength, false, yol::PacketError::BadLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        controller.InjectFault(Fault::Of(c.kind, 1));
        const auto reply = Get(controller, 0x32, 0x86);
        ASSERT_EQ(reply.status, ControlInStatus::Reply);
        ASSERT_EQ(reply.parsed.ok(), c.framingHolds);
        if (!c.framingHolds) {
            EXPECT_EQ(reply.parsed.error, c.error);
            continue;
        }
        const bool codeRight = reply.parsed.code == 0x32;
        const bool selectorRight = reply.parsed.selector == 0x86;
        const bool isReply = yol::IsReplyType(reply.parsed.type);
        EXPECT_EQ(codeRight, c.kind != FaultKind::WrongCode);
        EXPECT_EQ(selectorRight, c.kind != FaultKind::WrongSelector);
        EXPECT_EQ(isReply, c.kind != FaultKind::BadTypeNibble);
        // The fault was used up: the next reply is sound.
        const auto next = Get(controller, 0x32, 0x86);
        EXPECT_TRUE(next.parsed.ok() && next.parsed.code == 0x32 && next.parsed.selector == 0x86 &&
                    yol::IsReplyType(next.parsed.type));
    }
}

TEST_F(ControllerFaults, NoReplyStallsButTheCommandTakesEffect) {
    controller.InjectFault(Fault::Of(FaultKind::NoReply, 1));
    Send(controller, yol::kCommandTypeSet, 0x71, 0x86, std::vector<std::uint8_t>{1});
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Stall);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Stall);
    EXPECT_EQ(controller.ControllerMode(), kModeConfiguration);
    EXPECT_EQ(controller.Log().back().outcome, TransferOutcome::Stall);
    EXPECT_TRUE(Get(controller, 0x70, 0x86).parsed.ok());
}

TEST_F(ControllerFaults, LateReplyIsNotReadyUntilItsTime) {
    controller.InjectFault(Fault::Of(FaultKind::LateReply, 1).WithDelayUs(80'000));
    clock.AdvanceMs(100);
    Send(controller, yol::kCommandTypeGet, 0x30, 0);
    clock.AdvanceMs(79);
    const auto early = controller.OnControlIn(64);
    EXPECT_EQ(early.status, ControlInStatus::NotReady);
    EXPECT_EQ(early.readyAtUs, 180'000);
    EXPECT_TRUE(early.bytes.empty());
    clock.AdvanceMs(1);
    EXPECT_TRUE(ReadReply(controller).parsed.ok());
}

TEST_F(ControllerFaults, CountAndCodeLimitWhichRepliesAreHit) {
    controller.InjectFault(Fault::Of(FaultKind::BadChecksum, 2).ForCode(0x30));
    EXPECT_TRUE(Get(controller, 0x32, 0x86).parsed.ok());  // other code: untouched
    EXPECT_FALSE(Get(controller, 0x30, 0).parsed.ok());
    EXPECT_FALSE(Get(controller, 0x30, 1).parsed.ok());
    EXPECT_TRUE(Get(controller, 0x30, 0).parsed.ok());

    controller.InjectFault(Fault::Of(FaultKind::WrongCode));  // every time, until cleared
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Get(controller, 0x30, 0).parsed.code, 0x31);
    }
    controller.ClearFaults();
    EXPECT_EQ(Get(controller, 0x30, 0).parsed.code, 0x30);
}

TEST_F(ControllerFaults, DeviceConfigurationWithIdentifiersAbove0x40) {
    controller.InjectFault(Fault::Of(FaultKind::DeviceConfigIds, 2).WithValue(0x41));
    EXPECT_EQ(Get(controller, 0x30, 0).payload[0],
              controller.BlockBytes(BlockId::ScreenProperty)[0]);
    for (int read = 0; read < 2; ++read) {
        const auto reply = Get(controller, 0x30, 1);
        ASSERT_TRUE(reply.parsed.ok());
        EXPECT_EQ(reply.payload[0], 0x41);
        EXPECT_EQ(reply.payload[1], 0x41);
    }
    EXPECT_EQ(Get(controller, 0x30, 1).payload[0], 0);
    // The stored block itself is untouched.
    EXPECT_EQ(controller.Block<yol::DeviceConfig>(BlockId::DeviceConfig).DeviceID, 0);
}

TEST_F(ControllerFaults, ShortAndLongFramesOnTheDataPipe) {
    const std::vector<std::uint8_t> frame(100, 7);
    controller.InjectFault(Fault::Of(FaultKind::ShortFrame, 1).WithBytes(3));
    controller.InjectFault(Fault::Of(FaultKind::LongFrame, 1).WithBytes(500));
    controller.PushDataTransfer(frame);  // both apply to the first transfer
    controller.PushDataTransfer(frame);
    EXPECT_EQ(controller.TakeDataTransfer()->size(), 597u);
    EXPECT_EQ(controller.TakeDataTransfer()->size(), 100u);
    EXPECT_FALSE(controller.TakeDataTransfer());

    controller.InjectFault(Fault::Of(FaultKind::ShortFrame, 1).WithBytes(1000));
    controller.PushDataTransfer(frame);
    EXPECT_TRUE(controller.TakeDataTransfer()->empty());
}

TEST_F(ControllerFaults, ShortReplyKeepsItsFramingSound) {
    struct Case {
        std::uint8_t code;
        std::uint8_t selector;
        int cut;
        std::size_t packets;  // reply packets once shortened
        std::size_t total;    // payload bytes once shortened
    };
    controller.SetSpindleThreshold(std::vector<std::uint8_t>(78, 9));
    const Case cases[] = {
        {0x30, 0, 5, 1, 53},
        {0x32, 0x86, 100, 1, 0},  // more than the payload: an empty reply
        {0x63, 0x80, 25, 1, 53},  // a two-packet reply shrinks to one
        {0x63, 0x80, 10, 2, 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        controller.InjectFault(
            Fault::Of(FaultKind::ShortReply, 1).ForCode(c.code).WithBytes(c.cut));
        Send(controller, yol::kCommandTypeGet, c.code, c.selector);
        std::size_t total = 0;
        for (std::size_t i = 0; i < c.packets; ++i) {
            const auto reply = ReadReply(controller);
            ASSERT_TRUE(reply.parsed.ok()) << "length byte and checksum match";
            EXPECT_EQ(reply.parsed.code, c.code);
            total += reply.payload.size();
        }
        EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);
        EXPECT_EQ(total, c.total);
    }
    EXPECT_EQ(Get(controller, 0x30, 0).payload.size(), 58u) << "used up";
}

TEST_F(ControllerFaults, StalledCommandIsNeverRead) {
    Send(controller, yol::kCommandTypeGet, 0x32, 0x86);
    controller.InjectFault(Fault::Of(FaultKind::StallCommand, 1).ForCode(0x71));
    const std::uint8_t config[] = {kModeConfiguration};
    EXPECT_EQ(controller.OnControlOut(test::CommandBytes(yol::kCommandTypeSet, 0x71, 0x86, config)),
              ControlOutStatus::Stall);
    EXPECT_EQ(controller.Log().back().outcome, TransferOutcome::Stall);
    EXPECT_EQ(controller.ControllerMode(), kModeCoordinate);
    EXPECT_EQ(controller.ReceivedCommands().size(), 1u);
    EXPECT_EQ(ReadReply(controller).parsed.code, 0x32) << "the earlier reply is still there";

    EXPECT_EQ(controller.OnControlOut(test::CommandBytes(yol::kCommandTypeSet, 0x71, 0x86, config)),
              ControlOutStatus::Accepted);
    EXPECT_EQ(controller.ControllerMode(), kModeConfiguration);
}

TEST_F(ControllerFaults, NthCommandOfACode) {
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x71).OnNth(2));
    const std::uint8_t mode[] = {0};
    EXPECT_EQ(Set(controller, 0x71, 0x86, mode).status, ControlInStatus::Reply);
    EXPECT_EQ(Get(controller, 0x30, 0).status, ControlInStatus::Reply)
        << "other codes do not count";
    EXPECT_EQ(Set(controller, 0x71, 0x86, mode).status, ControlInStatus::Stall);
    EXPECT_EQ(Set(controller, 0x71, 0x86, mode).status, ControlInStatus::Reply);

    // Without a code the nth command of any code is hit.
    controller.InjectFault(Fault::Of(FaultKind::StallCommand).OnNth(3));
    std::vector<ControlOutStatus> writes;
    for (int i = 0; i < 4; ++i) {
        writes.push_back(
            controller.OnControlOut(test::CommandBytes(yol::kCommandTypeGet, 0x30, 0)));
    }
    EXPECT_EQ(writes,
              (std::vector<ControlOutStatus>{ControlOutStatus::Accepted, ControlOutStatus::Accepted,
                                             ControlOutStatus::Stall, ControlOutStatus::Accepted}));
}

TEST_F(ControllerFaults, NthFaultIsSpentOnItsCommandEvenWhenItHadNothingToHit) {
    controller.SetStrictConfigurationMode(true);
    controller.InjectFault(Fault::Of(FaultKind::BadChecksum).ForCode(0x30).OnNth(1));
    EXPECT_EQ(Get(controller, 0x30, 0).status, ControlInStatus::Empty) << "refused, no reply";
    const std::uint8_t config[] = {kModeConfiguration};
    ASSERT_EQ(Set(controller, 0x71, 0x86, config).status, ControlInStatus::Reply);
    EXPECT_TRUE(Get(controller, 0x30, 0).parsed.ok());
}

TEST_F(ControllerFaults, NthTransferOnTheDataPipe) {
    controller.InjectFault(Fault::Of(FaultKind::ShortFrame).WithBytes(10).OnNth(2));
    // Commands, well-formed or not, are no transfers of the data pipe.
    Get(controller, 0x30, 0);
    controller.OnControlOut(std::vector<std::uint8_t>{0xAA, 0x02});
    const std::vector<std::uint8_t> frame(100, 7);
    for (int i = 0; i < 3; ++i) {
        controller.PushDataTransfer(frame);
    }
    EXPECT_EQ(controller.TakeDataTransfer()->size(), 100u);
    EXPECT_EQ(controller.TakeDataTransfer()->size(), 90u);
    EXPECT_EQ(controller.TakeDataTransfer()->size(), 100u);
}

}  // namespace
}  // namespace sim
