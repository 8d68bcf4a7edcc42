#include <gtest/gtest.h>

#include <numeric>

#include "controller/usb_controller.h"
#include "controller_test_support.h"
#include "yol/device_config.h"
#include "yol/screen_property.h"

namespace sim {
namespace {

using test::Get;
using test::ReadReply;
using test::Send;
using test::Set;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

class ControllerProtocol : public ::testing::Test {
  protected:
    ManualClock clock;
    UsbController controller{ControllerFamily::Model84, clock};
};

// Every block of the code table answers its get with its bytes, echoing code and selector.
struct BlockCase {
    std::uint8_t getCode;
    std::uint8_t setCode;  // 0: read-only
    std::uint8_t selector;
    BlockId block;
    std::size_t size;
    bool bootArea;
};

constexpr BlockCase kBlockCases[] = {
    {0x07, 0x00, 0x80, BlockId::BootloaderVersion, 4, false},
    {0x0C, 0x0D, 0x84, BlockId::SubBoardSerial, 16, true},
    {0x0E, 0x0F, 0x84, BlockId::SensorBoardSerial, 16, true},
    {0x14, 0x15, 0, BlockId::KeyBlock0, 58, false},
    {0x14, 0x15, 1, BlockId::KeyLayout, 58, false},
    {0x17, 0x16, 0x84, BlockId::Barcode, 32, true},
    {0x18, 0x19, 0, BlockId::EncryptKey, 58, false},
    {0x1C, 0x1D, 0x84, BlockId::InterfaceType, 1, false},
    {0x1E, 0x1F, 0x84, BlockId::SerialPortParams, 2, false},
    {0x29, 0x2A, 0x80, BlockId::ExtendedBarcode, 58, false},
    {0x2B, 0x2C, 0x84, BlockId::CalibY, 58, false},
    {0x2D, 0x2E, 0x84, BlockId::CalibX, 58, false},
    {0x30, 0x31, 0, BlockId::ScreenProperty, 58, false},
    {0x30, 0x31, 1, BlockId::DeviceConfig, 58, false},
    {0x32, 0x00, 0x84, BlockId::FirmwareVersion, 4, false},
    {0x34, 0x35, 0, BlockId::ProductSerial, 20, true},
    {0x34, 0x35, 0x84, BlockId::ProductSerial, 16, true},
    {0x36, 0x37, 0x84, BlockId::MainBoardSerial, 20, true},
    {0x38, 0x39, 0x80, BlockId::ScanMode, 28, false},
    {0x3A, 0x00, 0x84, BlockId::ProductType, 2, false},
    {0x4C, 0x4D, 0x80, BlockId::DriverConfig, 58, false},
    {0x70, 0x71, 0x84, BlockId::ControllerMode, 1, false},
    {0x90, 0x91, 0x80, BlockId::StandardCalib, 16, false},
    {0x90, 0x91, 0x8F, BlockId::Win8Calib, 36, false},
    {0x92, 0x93, 0x84, BlockId::WorkMode, 1, false},
    {0xB2, 0x00, 0x84, BlockId::CpuId, 24, false},
};

TEST_F(ControllerProtocol, EachBlockCodeAnswersWithItsBlockAndSize) {
    for (const auto& c : kBlockCases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{c.getCode} << " selector 0x"
                                        << int{c.selector});
        const auto reply = Get(controller, c.getCode, c.selector);
        ASSERT_EQ(reply.status, ControlInStatus::Reply);
        ASSERT_TRUE(reply.parsed.ok());
        EXPECT_EQ(reply.parsed.type, 0x12);
        EXPECT_EQ(reply.parsed.code, c.getCode);
        EXPECT_EQ(reply.parsed.selector, c.selector);
        const auto block = controller.BlockBytes(c.block);
        EXPECT_EQ(reply.payload, std::vector<std::uint8_t>(block.begin(), block.begin() + c.size));
    }
}

TEST_F(ControllerProtocol, EachSetIsAcknowledgedAndReadBack) {
    Set(controller, 0x4E, 0x84,
        std::vector<std::uint8_t>{0});  // identity blocks need the boot area
    for (const auto& c : kBlockCases) {
        if (c.setCode == 0 || c.block == BlockId::ControllerMode) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{c.setCode});
        const auto written = Pattern(c.size, static_cast<std::uint8_t>(c.setCode));
        const auto ack = Set(controller, c.setCode, c.selector, written);
        ASSERT_TRUE(ack.parsed.ok());
        EXPECT_EQ(ack.parsed.type, 0x11);
        EXPECT_EQ(ack.parsed.code, c.setCode);
        EXPECT_EQ(ack.parsed.selector, c.selector);
        EXPECT_TRUE(ack.payload.empty());
        EXPECT_EQ(Get(controller, c.getCode, c.selector).payload, written);
    }
}

TEST_F(ControllerProtocol, WriteIsCutAtTheBlockAndShortWriteKeepsTheRest) {
    const auto before = controller.BlockBytes(BlockId::ScanMode);
    Set(controller, 0x39, 0x85, Pattern(3, 0xA0));
    auto expected = before;
    std::copy_n(Pattern(3, 0xA0).begin(), 3, expected.begin());
    EXPECT_EQ(controller.BlockBytes(BlockId::ScanMode), expected);

    Set(controller, 0x1F, 0x84, Pattern(10, 0x40));
    EXPECT_EQ(controller.BlockBytes(BlockId::SerialPortParams),
              (std::vector<std::uint8_t>{0x40, 0x41}));
}

TEST_F(ControllerProtocol, SelectorNamingNoBlockGetsEmptyReplyAndChangesNothing) {
    const auto before = controller.BlockBytes(BlockId::ScreenProperty);
    EXPECT_TRUE(Set(controller, 0x31, 5, Pattern(58, 0)).parsed.ok());
    EXPECT_EQ(controller.BlockBytes(BlockId::ScreenProperty), before);
    const auto reply = Get(controller, 0x30, 5);
    ASSERT_TRUE(reply.parsed.ok());
    EXPECT_TRUE(reply.payload.empty());
}

TEST_F(ControllerProtocol, UnknownOrMalformedCommandGetsNoReply) {
    Send(controller, yol::kCommandTypeGet, 0xC7, 0x84);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);

    auto bytes = test::CommandBytes(yol::kCommandTypeGet, 0x30, 0);
    bytes.back() ^= 1;  // checksum
    controller.OnControlOut(bytes);
    const auto reply = ReadReply(controller);
    EXPECT_EQ(reply.status, ControlInStatus::Empty);
    EXPECT_EQ(reply.bytes, std::vector<std::uint8_t>(64, 0));

    // A request type other than get or set is not a request.
    Send(controller, 0x12, 0x30, 0);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);
    EXPECT_EQ(controller.ReceivedCommands().size(), 1u);  // only the unknown code was well-formed
}

TEST_F(ControllerProtocol, ReplyIsReadOnceAndANewCommandReplacesIt) {
    Send(controller, yol::kCommandTypeGet, 0x32, 0x84);
    Send(controller, yol::kCommandTypeGet, 0x3A, 0x84);
    EXPECT_EQ(ReadReply(controller).parsed.code, 0x3A);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);
}

TEST_F(ControllerProtocol, ShortControlInGetsTheFirstBytesOfThePacket) {
    Send(controller, yol::kCommandTypeGet, 0x30, 0);
    const auto in = controller.OnControlIn(8);
    EXPECT_EQ(in.status, ControlInStatus::Reply);
    ASSERT_EQ(in.bytes.size(), 8u);
    EXPECT_EQ(in.bytes[0], 0xAA);
    EXPECT_EQ(in.bytes[3], 59);
}

TEST_F(ControllerProtocol, MultiPacketReplyComesInPacketsOf58) {
    controller.SetSpindleThreshold(Pattern(78, 0));
    Send(controller, yol::kCommandTypeGet, 0x63, 0x80, Pattern(58, 8));
    const auto first = ReadReply(controller);
    const auto second = ReadReply(controller);
    ASSERT_TRUE(first.parsed.ok());
    ASSERT_TRUE(second.parsed.ok());
    EXPECT_EQ(first.payload, Pattern(58, 0));
    EXPECT_EQ(second.payload, Pattern(20, 58));
    EXPECT_EQ(second.parsed.code, 0x63);
    EXPECT_EQ(second.parsed.selector, 0x80);
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);

    // Never more than five packets.
    controller.SetSpindleThreshold(Pattern(400, 0));
    Send(controller, yol::kCommandTypeGet, 0x63, 0x80);
    std::vector<std::uint8_t> assembled;
    for (int i = 0; i < 5; ++i) {
        const auto packet = ReadReply(controller);
        ASSERT_TRUE(packet.parsed.ok()) << i;
        assembled.insert(assembled.end(), packet.payload.begin(), packet.payload.end());
    }
    EXPECT_EQ(assembled, Pattern(290, 0));
    EXPECT_EQ(ReadReply(controller).status, ControlInStatus::Empty);
}

TEST_F(ControllerProtocol, ControllerModes) {
    EXPECT_EQ(controller.ControllerMode(), kModeCoordinate);
    for (std::uint8_t mode : {kModeConfiguration, kModeUpgrade, kModeCoordinate}) {
        EXPECT_TRUE(Set(controller, 0x71, 0x84, std::vector<std::uint8_t>{mode}).parsed.ok());
        EXPECT_EQ(controller.ControllerMode(), mode);
        EXPECT_EQ(Get(controller, 0x70, 0x84).payload, std::vector<std::uint8_t>{mode});
    }
    // An unknown mode is acknowledged and not taken.
    EXPECT_TRUE(Set(controller, 0x71, 0x84, std::vector<std::uint8_t>{7}).parsed.ok());
    EXPECT_EQ(controller.ControllerMode(), kModeCoordinate);

    // A screen reset restarts in coordinate mode with the boot area closed.
    Set(controller, 0x71, 0x84, std::vector<std::uint8_t>{kModeConfiguration});
    Set(controller, 0x4E, 0x84, std::vector<std::uint8_t>{0});
    Set(controller, 0x73, 0x84, std::vector<std::uint8_t>{0x54});  // not confirmed
    EXPECT_EQ(controller.ScreenResets(), 0);
    Set(controller, 0x73, 0x84, std::vector<std::uint8_t>{0x55});
    EXPECT_EQ(controller.ScreenResets(), 1);
    EXPECT_EQ(controller.ControllerMode(), kModeCoordinate);
    EXPECT_FALSE(controller.BootAreaOpen());
}

TEST_F(ControllerProtocol, IdentityWritesTakeEffectOnlyInsideTheBootArea) {
    const auto before = controller.BlockBytes(BlockId::Barcode);
    const auto barcode = Pattern(32, 0x30);
    EXPECT_TRUE(Set(controller, 0x16, 0x84, barcode).parsed.ok());
    EXPECT_EQ(controller.BlockBytes(BlockId::Barcode), before);

    Set(controller, 0x4E, 0x84, std::vector<std::uint8_t>{0});
    EXPECT_TRUE(controller.BootAreaOpen());
    Set(controller, 0x16, 0x84, barcode);
    Set(controller, 0xBB, 0x84, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(controller.BootAreaOpen());
    EXPECT_EQ(controller.BlockBytes(BlockId::Barcode), barcode);
    EXPECT_FALSE(controller.InBootloader());

    // Selector 0 enters and leaves the bootloader instead.
    Set(controller, 0x4E, 0, std::vector<std::uint8_t>{0x20});
    EXPECT_TRUE(controller.InBootloader());
    EXPECT_FALSE(controller.BootAreaOpen());
    Set(controller, 0xBB, 0, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(controller.InBootloader());
}

TEST_F(ControllerProtocol, ImageCaptureServesBlocksAndLines) {
    const auto count = Get(controller, 0x50, 0x84).payload;
    const auto size = Get(controller, 0x52, 0x84).payload;
    ASSERT_EQ(count.size(), 2u);
    ASSERT_EQ(size.size(), 4u);
    const int blocks = count[0] | count[1] << 8;
    const int width = size[0] | size[1] << 8;
    const int height = size[2] | size[3] << 8;
    EXPECT_EQ(blocks * 32, width * height);

    const std::vector<std::uint8_t> last{static_cast<std::uint8_t>(blocks - 1),
                                         static_cast<std::uint8_t>((blocks - 1) >> 8)};
    EXPECT_EQ(Get(controller, 0x60, 0x84, last).payload.size(), 32u);
    const std::vector<std::uint8_t> past{static_cast<std::uint8_t>(blocks),
                                         static_cast<std::uint8_t>(blocks >> 8)};
    EXPECT_TRUE(Get(controller, 0x60, 0x84, past).payload.empty());

    for (std::uint8_t code : {0x64, 0x66, 0x68}) {
        EXPECT_EQ(Get(controller, code, 0x84, std::vector<std::uint8_t>{0}).payload.size(), 32u);
        EXPECT_TRUE(Get(controller, code, 0x84,
                        std::vector<std::uint8_t>{static_cast<std::uint8_t>(height)})
                        .payload.empty());
    }

    Set(controller, 0x61, 0x84, std::vector<std::uint8_t>{0x34, 0x12});
    EXPECT_EQ(Get(controller, 0x62, 0x84).payload, (std::vector<std::uint8_t>{0x34, 0x12}));
}

TEST_F(ControllerProtocol, SensorMaskComesInChunksOf56AndScreenStatusInFourBytes) {
    std::vector<std::uint8_t> mask(200);
    std::iota(mask.begin(), mask.end(), 0);
    controller.SetSensorMask(mask);
    std::vector<std::uint8_t> assembled;
    for (int request = 0; request < 200 / 56 + 1; ++request) {
        const auto reply = Get(controller, 0x66, 0x80);
        ASSERT_GE(reply.payload.size(), 2u);
        EXPECT_EQ(reply.payload[0], request);
        EXPECT_EQ(reply.payload[1], reply.payload.size() - 2);
        assembled.insert(assembled.end(), reply.payload.begin() + 2, reply.payload.end());
    }
    EXPECT_EQ(assembled, mask);

    controller.SetScreenStatus(0x01020304);
    EXPECT_EQ(Get(controller, 0x68, 0x80).payload, (std::vector<std::uint8_t>{4, 3, 2, 1}));
}

TEST_F(ControllerProtocol, LogHoldsEveryTransferInOrder) {
    clock.AdvanceMs(5);
    Send(controller, yol::kCommandTypeSet, 0x71, 0x84, std::vector<std::uint8_t>{1});
    clock.AdvanceMs(30);
    ReadReply(controller);
    ReadReply(controller);
    controller.PushLegacyTouch(0x81, 1, 2);
    controller.TakeDataTransfer();

    const auto log = controller.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, TransferKind::ControlOut);
    EXPECT_EQ(log[0].outcome, TransferOutcome::Accepted);
    EXPECT_EQ(log[0].timeUs, 5000);
    EXPECT_EQ(log[0].bytes, test::CommandBytes(1, 0x71, 0x84, std::vector<std::uint8_t>{1}));
    EXPECT_EQ(log[1].outcome, TransferOutcome::Reply);
    EXPECT_EQ(log[1].timeUs, 35000);
    EXPECT_EQ(log[2].outcome, TransferOutcome::Empty);
    EXPECT_EQ(log[3].kind, TransferKind::DataIn);
    EXPECT_EQ(log[3].bytes.size(), 6u);

    const auto commands = controller.ReceivedCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, 0x71);
    EXPECT_EQ(commands[0].payload, std::vector<std::uint8_t>{1});

    controller.ClearLog();
    EXPECT_TRUE(controller.Log().empty());
}

}  // namespace
}  // namespace sim
