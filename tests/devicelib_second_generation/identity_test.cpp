// Identity data: readers inside the mode bracket, writers inside the mode and boot-area brackets,
// on controllers that hold the host to the configuration-mode bracket.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "devicelib/second_generation/yol_exports.h"
#include "support/yolusb_machine.h"

namespace devicelib::testing {
namespace {

using sim::BlockId;
using sim::ControllerFamily;
using sim::Fault;
using sim::FaultKind;

// Byte i is seed+i, wrapping modulo 256. Distinct seeds keep the blocks written in one test apart.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    }
    return bytes;
}

// Takes the first count bytes; count must not exceed the vector's size.
std::vector<std::uint8_t> Head(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

class Identity : public YolUsbMachine {};

TEST_F(Identity, ProductSerialAsSixteenCharacters) {
    auto& controller = Attach(ControllerFamily::Model84, 0, /*strict=*/true).Controller();
    const auto serial = controller.BlockBytes(BlockId::ProductSerial);
    // The buffer is filled with 'x' so that a zero at index 16 proves the library terminated the
    // 16 serial bytes. GetProductSN returns 0 on success, unlike the setters.
    char text[17];
    std::memset(text, 'x', sizeof text);
    std::uint32_t length = 0;
    ASSERT_EQ(Yol_GetProductSN(handle_, text, &length), 0);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::memcmp(text, serial.data(), 16), 0);
    EXPECT_EQ(text[16], '\0');
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x34, 0x71}));
    // The 0x34 read carries selector 0x84, matching the product id the controller was attached
    // with.
    EXPECT_EQ(controller.ReceivedCommands()[1].selector, 0x84);
    EXPECT_EQ(Lines("Get_Product_SN_Infrared OK..."), 1u);
    EXPECT_EQ(Lines("ProductSN_IR_Verify OK..."), 1u);
    EXPECT_TRUE(controller.BracketViolations().empty());

    // The OEM variant also succeeds but does not log the infrared OK line again, so its count
    // stays 1.
    ASSERT_EQ(Yol_GetProductSN_OEM(handle_, text, &length), 0);
    EXPECT_EQ(Lines("Get_Product_SN_Infrared OK..."), 1u);

    // Once 0x34 goes unanswered the reader returns 1 and logs its error line, yet configuration
    // mode is still left.
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x34));
    EXPECT_EQ(Yol_GetProductSN(handle_, text, &length), 1);
    EXPECT_EQ(Lines("Get_Product_SN_Infrared error..."), 1u);
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Identity, IdentityWritesStayInsideBothBrackets) {
    auto& controller = Attach(ControllerFamily::Model84, 0, /*strict=*/true).Controller();
    const auto product = Pattern(16, 0x41);
    // 0x4E opens the boot area and 0xBB closes it, both inside the 0x71 pair. The write's selector
    // 0x84 is the low byte of the 0x184 passed in.
    ASSERT_EQ(Yol_SetProductSN(handle_, product.data(), 0x184), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4E, 0x35, 0xBB, 0x71}));
    EXPECT_EQ(controller.ReceivedCommands()[2].selector, 0x84);
    EXPECT_EQ(Head(controller.BlockBytes(BlockId::ProductSerial), 16), product);

    const auto board = Pattern(20, 0x10);
    ASSERT_EQ(Yol_SetMainBoardSN(handle_, board.data()), 1);
    std::array<std::uint8_t, 20> boardBack{};
    // Identity getters return 0 on success, while setters return 1.
    ASSERT_EQ(Yol_GetMainBoardSN(handle_, boardBack.data()), 0);
    EXPECT_TRUE(std::equal(boardBack.begin(), boardBack.end(), board.begin()));

    const auto sub = Pattern(16, 0x20);
    const auto sensor = Pattern(16, 0x30);
    const auto barcode = Pattern(32, 0x50);
    ASSERT_EQ(Yol_SetSubBoardSN(handle_, sub.data()), 1);
    ASSERT_EQ(Yol_SetSensorBoardSN(handle_, sensor.data()), 1);
    ASSERT_EQ(Yol_SetProductBarcodeSN(handle_, barcode.data()), 1);
    std::array<std::uint8_t, 16> subBack{};
    std::array<std::uint8_t, 16> sensorBack{};
    std::array<std::uint8_t, 32> barcodeBack{};
    ASSERT_EQ(Yol_GetSubBoardSN(handle_, subBack.data()), 0);
    ASSERT_EQ(Yol_GetSensorBoardSN(handle_, sensorBack.data()), 0);
    ASSERT_EQ(Yol_GetProductBarcodeSN(handle_, barcodeBack.data()), 0);
    EXPECT_TRUE(std::equal(subBack.begin(), subBack.end(), sub.begin()));
    EXPECT_TRUE(std::equal(sensorBack.begin(), sensorBack.end(), sensor.begin()));
    EXPECT_TRUE(std::equal(barcodeBack.begin(), barcodeBack.end(), barcode.begin()));

    yol::ScreenProperty property = controller.ScreenProperty();
    property.Width = 1234;
    ASSERT_EQ(Yol_SetScreenPhysicalParams(handle_, property), 1);
    yol::ScreenProperty back{};
    ASSERT_EQ(Yol_GetScreenPhysicalParams(handle_, &back), 1);
    EXPECT_EQ(std::uint32_t{back.Width}, 1234u);  // by value: the record is packed

    // The whole chain of writes leaves no bracket violations, a closed boot area and controller
    // mode 0.
    EXPECT_TRUE(controller.BracketViolations().empty());
    EXPECT_FALSE(controller.BootAreaOpen());
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Identity, FailedIdentityWriteStillClosesTheBootArea) {
    auto& controller = Attach(ControllerFamily::Model84, 0, /*strict=*/true).Controller();
    // A failed 0x0D write still sends 0xBB and the closing 0x71, and the call returns 0.
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x0D));
    const auto sub = Pattern(16, 0x20);
    EXPECT_EQ(Yol_SetSubBoardSN(handle_, sub.data()), 0);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4E, 0x0D, 0xBB, 0x71}));
    EXPECT_FALSE(controller.BootAreaOpen());
    EXPECT_EQ(controller.ControllerMode(), 0);

    // A refused opening skips the write and the closing.
    controller.ClearLog();
    controller.ClearFaults();
    // When 0x4E is refused, neither the write nor 0xBB is sent; only the outer 0x71 pair remains.
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x4E));
    EXPECT_EQ(Yol_SetSubBoardSN(handle_, sub.data()), 0);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4E, 0x71}));
}

TEST_F(Identity, BootAreaConfigurationWritesEachBlockInTurn) {
    auto& controller = Attach(ControllerFamily::Model84, 0, /*strict=*/true).Controller();
    BootAreaConfigParas paras{};
    const auto bytes = Pattern(sizeof paras, 0x01);
    std::memcpy(&paras, bytes.data(), sizeof paras);
    ASSERT_EQ(Yol_SetBootAreaConfigParas(handle_, &paras), 1);
    // The four block writes go out in a fixed order inside one boot-area bracket. Traced offsets:
    // bytes 0..15 land in the product serial, 64..95 in the barcode, 96..111 in the sensor board
    // serial, and 112 to the end in the screen property.
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4E, 0x35, 0x16, 0x0F, 0x31, 0xBB, 0x71}));
    EXPECT_EQ(Head(controller.BlockBytes(BlockId::ProductSerial), 16), Head(bytes, 16));
    EXPECT_EQ(controller.BlockBytes(BlockId::Barcode),
              std::vector<std::uint8_t>(bytes.begin() + 64, bytes.begin() + 96));
    EXPECT_EQ(Head(controller.BlockBytes(BlockId::SensorBoardSerial), 16),
              std::vector<std::uint8_t>(bytes.begin() + 96, bytes.begin() + 112));
    EXPECT_EQ(controller.BlockBytes(BlockId::ScreenProperty),
              std::vector<std::uint8_t>(bytes.begin() + 112, bytes.end()));

    controller.ClearLog();
    ASSERT_EQ(Yol_SetBootAreaConfigParasEx(handle_, &paras), 1);
    // The Ex variant first sends 0x2A inside the mode bracket but before 0x4E, carrying the 58
    // bytes at offsets 64..121.
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x2A, 0x4E, 0x35, 0x16, 0x0F, 0x31, 0xBB, 0x71}));
    EXPECT_EQ(controller.ReceivedCommands()[1].payload,
              std::vector<std::uint8_t>(bytes.begin() + 64, bytes.begin() + 122));
    EXPECT_TRUE(controller.BracketViolations().empty());

    // A failed block skips the rest but closes the boot area.
    controller.ClearLog();
    // An unanswered 0x16 stops the remaining writes, 0x0F and 0x31, but 0xBB and 0x71 still close
    // both brackets.
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x16));
    EXPECT_EQ(Yol_SetBootAreaConfigParas(handle_, &paras), 0);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x4E, 0x35, 0x16, 0xBB, 0x71}));
    EXPECT_FALSE(controller.BootAreaOpen());
}

TEST_F(Identity, ReadersRefuseNullOutsAndUnservedIdsWithoutTraffic) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    std::uint32_t length = 0;
    // Each function keeps its own failure value: these serial readers fail with 1, while the
    // screen, CPU-id, key and setter calls below fail with 0. None of them sends a command.
    EXPECT_EQ(Yol_GetProductSN(handle_, nullptr, &length), 1);
    EXPECT_EQ(Yol_GetMainBoardSN(handle_, nullptr), 1);
    EXPECT_EQ(Yol_GetSubBoardSN(handle_, nullptr), 1);
    EXPECT_EQ(Yol_GetProductBarcodeSN(handle_, nullptr), 1);
    EXPECT_EQ(Yol_GetProductBarcodeSNEx(handle_, nullptr), 1);
    EXPECT_EQ(Yol_GetProductInterfaceType(handle_, nullptr), 1);
    EXPECT_EQ(Yol_GetProductSerialPara(handle_, nullptr), 1);
    EXPECT_EQ(Yol_GetScreenPhysicalParams(handle_, nullptr), 0);
    EXPECT_EQ(Yol_GetDeviceCpuID(handle_, nullptr), 0);
    EXPECT_EQ(Yol_GetEncryptKey(handle_, nullptr), 0);
    EXPECT_EQ(Yol_SetProductSN(handle_, nullptr, 0x84), 0);
    EXPECT_EQ(Yol_SetBootAreaConfigParas(handle_, nullptr), 0);
    EXPECT_TRUE(controller.ReceivedCommands().empty());

    // A Model84 attached with id 0x8C gets the same failures from the serial, PCB and CPU-id
    // calls, and no command reaches it.
    auto& unserved = Attach(ControllerFamily::Model84, 0x8C).Controller();
    char text[17];
    std::array<std::uint8_t, 24> cpu{};
    EXPECT_EQ(Yol_GetProductSN(handle_, text, &length), 1);
    EXPECT_EQ(Yol_GetProductPcbSN(handle_), 1);
    EXPECT_EQ(Yol_GetDeviceCpuID(handle_, cpu.data()), 0);
    EXPECT_TRUE(unserved.ReceivedCommands().empty());
}

TEST_F(Identity, BarcodeReaderNamesItsFailedStep) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    // When 0x29 goes unanswered the Ex barcode reader returns 1, logs the step that failed, and
    // still leaves configuration mode.
    controller.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x29));
    std::array<std::uint8_t, 58> out{};
    EXPECT_EQ(Yol_GetProductBarcodeSNEx(handle_, out.data()), 1);
    EXPECT_EQ(Lines("Yol_GetProductBarcodeSNEx...Get_Product_BarcodeSNEx error.\n"), 1u);
    EXPECT_EQ(controller.ControllerMode(), 0);
}

TEST_F(Identity, PcbSerialIsAnEmptyBracket) {
    auto& controller = Attach(ControllerFamily::Model84).Controller();
    // The getter returns 0 and the setter returns 1. Each sends only an open-and-close 0x71 pair
    // with nothing between them.
    EXPECT_EQ(Yol_GetProductPcbSN(handle_), 0);
    EXPECT_EQ(Yol_SetProductPcbSN(handle_), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x71, 0x71, 0x71}));
}

}  // namespace
}  // namespace devicelib::testing
