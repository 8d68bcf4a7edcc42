// Parameter access inside the controller mode bracket, and the family choice of the
// first-generation functions: which commands reach the controller, in which order, and which
// blocks reach the driver instead.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "devicelib/catalogue/calib_para.h"
#include "devicelib/catalogue/first_generation.h"
#include "devicelib/catalogue/mode_bracket.h"
#include "devicelib/transport/protocol_processer.h"

namespace devicelib::catalogue::testing {
namespace {

using sim::Fault;
using sim::FaultKind;
using Codes_ = std::vector<std::uint8_t>;

// The controller holds parameter access to the bracket: an access outside it is refused and
// logged, so a missing bracket fails the call and shows in the controller's violations.
class ModeBracket : public CatalogueTest {
  protected:
    ModeBracket() { controller_.SetStrictConfigurationMode(true); }

    // The payload bytes of every mode command, in order.
    std::vector<std::uint8_t> ModesSent() {
        std::vector<std::uint8_t> modes;
        for (const auto& command : Commands()) {
            if (command.code == 0x71) {
                modes.push_back(command.payload.at(0));
            }
        }
        return modes;
    }
};

TEST_F(ModeBracket, ParameterReadIsBracketed) {
    FillBlock(sim::BlockId::DeviceConfig, 0x05);
    yol::DeviceConfig config{};
    ASSERT_TRUE(ReadDeviceConfig(tunnel_, config));
    EXPECT_EQ(Codes(), (Codes_{0x71, 0x30, 0x71}));
    EXPECT_EQ(ModesSent(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(Commands()[0].selector, 0x84) << "the product id's low byte";
    EXPECT_TRUE(controller_.BracketViolations().empty());
    EXPECT_EQ(controller_.ControllerMode(), 0);
}

TEST_F(ModeBracket, RawAccessWithoutTheBracketIsAViolation) {
    FillBlock(sim::BlockId::DeviceConfig, 0x05);
    yol::DeviceConfig config{};
    std::uint8_t length = 0;
    EXPECT_FALSE(ProtocolProcesser_GetCommand(tunnel_, 1, 0x30, nullptr, 0,
                                              reinterpret_cast<std::uint8_t*>(&config),
                                              sizeof config, &length, 0, 1));
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...GetFeature error!\n"), 1u);
    const auto violations = controller_.BracketViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].code, 0x30);
    EXPECT_EQ(violations[0].selector, 1);
    EXPECT_EQ(config.DeviceID, 0) << "nothing was copied";

    ASSERT_TRUE(ReadDeviceConfig(tunnel_, config)) << "the same read inside the bracket";
    EXPECT_EQ(controller_.BracketViolations().size(), 1u);
}

TEST_F(ModeBracket, CoordinateModeFollowsAFailedAccess) {
    controller_.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x31));
    const yol::DeviceConfig config{};
    EXPECT_FALSE(WriteDeviceConfig(tunnel_, config));
    EXPECT_EQ(Codes(), (Codes_{0x71, 0x31, 0x71}));
    EXPECT_EQ(ModesSent(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(Count("Set_Device_Config...ProtocolProcesser_SetCommand error.\n"), 1u);
    EXPECT_EQ(Count("SetDeviceConfig...Set_Device_Config error.\n"), 1u);
    EXPECT_EQ(controller_.ControllerMode(), 0);
}

TEST_F(ModeBracket, CoordinateModeFollowsAWriteTheControllerStalled) {
    controller_.InjectFault(Fault::Of(FaultKind::StallCommand, 1).ForCode(0x31));
    const yol::DeviceConfig config{};
    EXPECT_FALSE(WriteDeviceConfig(tunnel_, config));
    EXPECT_EQ(Codes(), (Codes_{0x71, 0x71})) << "the stalled write never reached the controller";
    EXPECT_EQ(Count("DataTransfer_SendCommand_HID...DataTransfer_Send_HID error.\n"), 1u);
    EXPECT_EQ(Count("SetDeviceConfig...Set_Device_Config error.\n"), 1u);
    EXPECT_EQ(controller_.ControllerMode(), 0);
}

TEST_F(ModeBracket, RefusedReturnToCoordinateModeKeepsTheResult) {
    FillBlock(sim::BlockId::DeviceConfig, 0x05);
    controller_.InjectFault(Fault::Of(FaultKind::StallCommand).ForCode(0x71).OnNth(2));
    yol::DeviceConfig config{};
    EXPECT_TRUE(ReadDeviceConfig(tunnel_, config));
    EXPECT_EQ(config.DeviceID, controller_.BlockBytes(sim::BlockId::DeviceConfig)[0]);
    EXPECT_EQ(Count("SetMode...Set_Mode error.\n"), 1u);
    EXPECT_EQ(Count("GetDeviceConfig...SetMode YOL_DEVICE_MODE_COORDINATE error.\n"), 1u);
    EXPECT_EQ(controller_.ControllerMode(), 1) << "left in configuration mode";
}

TEST_F(ModeBracket, NothingIsAccessedWhenConfigurationModeIsRefused) {
    controller_.InjectFault(Fault::Of(FaultKind::NoReply).ForCode(0x71));
    yol::DeviceConfig config{};
    EXPECT_FALSE(ReadDeviceConfig(tunnel_, config));
    EXPECT_EQ(Codes(), Codes_{0x71});
    EXPECT_EQ(Count("SetMode...Set_Mode error.\n"), 1u);
    EXPECT_EQ(Count("GetDeviceConfig...SetMode YOL_DEVICE_MODE_CONFIG error.\n"), 1u);
}

TEST_F(ModeBracket, UnsupportedProductIdsAreRefusedWithoutTraffic) {
    for (const std::uint16_t id : {0x8C, 0x8D, 0x91, 0x1234, 0x0099}) {
        SCOPED_TRACE(id);
        tunnel_.SetProductId(id);
        std::uint8_t mode = 0;
        yol::_YOL_CALIB_PARAS params{};
        std::array<char, kFirmwareTextSize> text{};
        EXPECT_FALSE(SetControllerMode(tunnel_, kModeConfig));
        EXPECT_FALSE(GetControllerMode(tunnel_, &mode));
        EXPECT_FALSE(ReadCalibParams(tunnel_, params));
        EXPECT_FALSE(WriteCalibParams(tunnel_, params));
        EXPECT_FALSE(ReadFirmwareVersion(tunnel_, 0x84, text, nullptr));
        EXPECT_FALSE(ResetScreenOf(tunnel_));
        EXPECT_FALSE(LeaveBootloader(tunnel_));
    }
    EXPECT_TRUE(controller_.Log().empty());
    EXPECT_TRUE(tunnel_.DriverWrites().empty());
}

TEST_F(ModeBracket, UnreadableAttributesRefuseTheModeChange) {
    tunnel_.FailAttributes(true);
    yol::ScreenProperty property{};
    EXPECT_FALSE(ReadScreenProperty(tunnel_, property));
    EXPECT_TRUE(controller_.Log().empty());
}

TEST_F(ModeBracket, GetModeReadsTheControllerMode) {
    const std::uint8_t upgrade = kModeUpgrade;
    controller_.SetBlock(sim::BlockId::ControllerMode, upgrade);
    std::uint8_t mode = 0xEE;
    ASSERT_TRUE(GetControllerMode(tunnel_, &mode));
    EXPECT_EQ(mode, kModeUpgrade);
    EXPECT_EQ(Codes(), Codes_{0x70});
}

// --- Calibration blocks by family ------------------------------------------------------------

struct CalibCase {
    std::uint16_t productId;
    Codes_ codes;           // what the controller receives for a read
    std::uint8_t selector;  // of the classic block commands
    bool classicBlocks;     // bytes 36..115 hold the per-axis blocks
    std::size_t leading;    // bytes 0.. written by the family's own form
};

class CalibByFamily : public ModeBracket, public ::testing::WithParamInterface<CalibCase> {
  protected:
    void SetUp() override {
        FillBlock(sim::BlockId::CalibX, 0x10);
        FillBlock(sim::BlockId::CalibY, 0x20);
        FillBlock(sim::BlockId::StandardCalib, 0x30);
        FillBlock(sim::BlockId::Win8Calib, 0x40);
        tunnel_.SetProductId(GetParam().productId);
    }
};

TEST_P(CalibByFamily, ReadTakesTheFamilysForms) {
    const CalibCase test = GetParam();
    yol::_YOL_CALIB_PARAS params;
    std::memset(&params, 0xEE, sizeof params);
    ASSERT_TRUE(ReadCalibParams(tunnel_, params));
    EXPECT_EQ(Codes(), test.codes);
    EXPECT_TRUE(controller_.BracketViolations().empty());

    const auto x = controller_.BlockBytes(sim::BlockId::CalibX);
    const auto y = controller_.BlockBytes(sim::BlockId::CalibY);
    if (test.classicBlocks) {
        EXPECT_EQ(Commands()[1].selector, test.selector);
        EXPECT_TRUE(std::equal(x.begin() + 36, x.end(), params.bytes + 36));
        EXPECT_TRUE(std::equal(y.begin(), y.end(), params.bytes + 58));
    } else {
        EXPECT_TRUE(std::all_of(params.bytes + test.leading, params.bytes + 116, [](auto b) {
            return b == 0xEE;
        })) << "only the family's own bytes are written";
    }
    if (test.leading == 16) {
        const auto standard = controller_.BlockBytes(sim::BlockId::StandardCalib);
        EXPECT_TRUE(std::equal(standard.begin(), standard.end(), params.bytes));
    } else if (test.leading == 36) {
        const auto win8 = controller_.BlockBytes(sim::BlockId::Win8Calib);
        EXPECT_TRUE(std::equal(win8.begin(), win8.end(), params.bytes));
    } else {
        EXPECT_TRUE(std::equal(x.begin(), x.end(), params.bytes));
    }
}

TEST_P(CalibByFamily, WriteSendsTheFamilysFormsAndApplyKeepsClassicBlocksInTheDriver) {
    const CalibCase test = GetParam();
    yol::_YOL_CALIB_PARAS params;
    for (std::size_t i = 0; i < sizeof params.bytes; ++i) {
        params.bytes[i] = static_cast<std::uint8_t>(0x80 + i);
    }
    ASSERT_TRUE(WriteCalibParams(tunnel_, params));
    Codes_ expected = test.codes;
    for (auto& code : expected) {
        code = code == 0x71 ? 0x71 : static_cast<std::uint8_t>(code + 1);
    }
    EXPECT_EQ(Codes(), expected);
    EXPECT_TRUE(tunnel_.DriverWrites().empty());

    controller_.ClearLog();
    ASSERT_TRUE(ApplyCalibParams(tunnel_, params));
    const auto& reports = tunnel_.DriverWrites();
    if (test.classicBlocks) {
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0][1], 46);
        EXPECT_EQ(reports[1][1], 44);
        EXPECT_TRUE(std::equal(params.bytes, params.bytes + 58, reports[0].begin() + 2));
        EXPECT_TRUE(std::equal(params.bytes + 58, params.bytes + 116, reports[1].begin() + 2));
    } else {
        EXPECT_TRUE(reports.empty());
    }
    // Whatever the driver keeps no copy of goes to the controller, as the write sends it.
    const Codes_ controllerPart(expected.begin() + (test.classicBlocks ? 4 : 0), expected.end());
    EXPECT_EQ(Codes(), controllerPart);
}

INSTANTIATE_TEST_SUITE_P(
    Families, CalibByFamily,
    ::testing::Values(CalibCase{0x84, {0x71, 0x2D, 0x2B, 0x71}, 0x84, true, 58},
                      CalibCase{0x80, {0x71, 0x2D, 0x2B, 0x71}, 0x80, true, 58},
                      CalibCase{0x81, {0x71, 0x90, 0x71}, 0, false, 16},
                      CalibCase{0xA5, {0x71, 0x90, 0x71}, 0, false, 36},
                      CalibCase{0x8123, {0x71, 0x90, 0x71}, 0, false, 36},
                      // Both paths: the classic blocks, then the matrix over bytes 0..35.
                      CalibCase{
                          0x7123, {0x71, 0x2D, 0x2B, 0x71, 0x71, 0x90, 0x71}, 0x23, true, 36}),
    [](const auto& info) { return "Pid" + std::to_string(info.param.productId); });

TEST_F(ModeBracket, StandardAndWin8FormsTravelWithTheirSelectors) {
    tunnel_.SetProductId(0x81);
    yol::_YOL_CALIB_PARAS params{};
    ASSERT_TRUE(ReadCalibParams(tunnel_, params));
    EXPECT_EQ(Commands()[1].selector, 0x80);
    tunnel_.SetProductId(0xA5);
    controller_.ClearLog();
    ASSERT_TRUE(ReadCalibParams(tunnel_, params));
    EXPECT_EQ(Commands()[1].selector, 0x8F);
}

TEST_F(ModeBracket, DeviceConfigGoesToTheDriverForClassicIds) {
    yol::DeviceConfig config{};
    config.DeviceID = 3;
    ASSERT_TRUE(ApplyDeviceConfig(tunnel_, config));
    ASSERT_EQ(tunnel_.DriverWrites().size(), 1u);
    EXPECT_EQ(tunnel_.DriverWrites()[0][1], 49);
    EXPECT_EQ(tunnel_.DriverWrites()[0][2], 3);
    EXPECT_TRUE(controller_.Log().empty());

    tunnel_.SetProductId(0x81);
    ASSERT_TRUE(ApplyDeviceConfig(tunnel_, config));
    EXPECT_EQ(Codes(), (Codes_{0x71, 0x31, 0x71}));
    EXPECT_EQ(controller_.Block<yol::DeviceConfig>(sim::BlockId::DeviceConfig).DeviceID, 3);
}

TEST_F(ModeBracket, ScreenPropertyIsSentOnlyForTheEmulatedIds) {
    // For the emulated ids the driver answers the unbracketed write itself; the controller behind
    // this tunnel stands in for that driver, so it takes the write in any mode.
    controller_.SetStrictConfigurationMode(false);
    yol::ScreenProperty property{};
    property.MaxPoints = 6;
    EXPECT_TRUE(WriteScreenPropertyFor(tunnel_, property, 0x84));
    EXPECT_TRUE(controller_.Log().empty());
    EXPECT_TRUE(WriteScreenPropertyFor(tunnel_, property, 0x83));
    EXPECT_EQ(Codes(), Codes_{0x31});
    EXPECT_EQ(Commands()[0].selector, 0);
    EXPECT_EQ(controller_.ScreenProperty().MaxPoints, 6);
}

struct VersionCase {
    std::array<std::uint8_t, 4> bytes;
    std::string text;
};

class FirmwareVersion : public ModeBracket, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FirmwareVersion, FormatsInsideTheBracket) {
    controller_.SetBlock(sim::BlockId::FirmwareVersion, GetParam().bytes);
    std::array<char, kFirmwareTextSize> text{};
    text.fill('#');
    std::uint8_t length = 0;
    ASSERT_TRUE(ReadFirmwareVersion(tunnel_, 0x84, text, &length));
    EXPECT_EQ(std::string(text.data()), GetParam().text);
    EXPECT_EQ(length, GetParam().text.size());
    EXPECT_EQ(Codes(), (Codes_{0x71, 0x32, 0x71}));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FirmwareVersion,
    ::testing::Values(VersionCase{{0x12, 0x03, 0x39, 0x05}, "3.12.1337"},
                      VersionCase{{0x00, 0x01, 0x07, 0x00}, "1.00.0007"},
                      // Not BCD: each nibble still counts, the text stays short.
                      VersionCase{{0xFF, 0xFF, 0xFF, 0xFF}, "165.165.65535"}));

TEST_F(ModeBracket, ScreenResetByFamily) {
    for (const std::uint16_t id : {0x80, 0x81, 0x8123}) {
        tunnel_.SetProductId(id);
        controller_.ClearLog();
        EXPECT_TRUE(ResetScreenOf(tunnel_));
        EXPECT_EQ(Codes(), (Codes_{0x71, 0x73}));
        EXPECT_EQ(Commands()[0].selector, id == 0x8123 ? 0x23 : id);
    }
    tunnel_.SetProductId(0x84);
    controller_.ClearLog();
    EXPECT_FALSE(ResetScreenOf(tunnel_));
    EXPECT_TRUE(controller_.Log().empty());
}

TEST_F(ModeBracket, LeaveBootloaderSendsCloseWithSelectorZero) {
    ASSERT_TRUE(LeaveBootloader(tunnel_));
    ASSERT_EQ(Codes(), Codes_{0xBB});
    EXPECT_EQ(Commands()[0].selector, 0);
    EXPECT_EQ(Commands()[0].payload, std::vector<std::uint8_t>{0});
}

}  // namespace
}  // namespace devicelib::catalogue::testing
