// The exports end to end: a program's handle on the vendor collection, the HID class, the USB
// driver's feature handling and command tunnel, and the simulated USB controller.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/catalogue/catalogue_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "support/yolusb_machine.h"

namespace devicelib::catalogue::testing {
namespace {

using namespace platform::win32;
using Codes = std::vector<std::uint8_t>;

class ExportsOverYolUsb : public devicelib::testing::YolUsbMachine {
  protected:
    static yol::_YOL_CALIB_PARAS Params(std::uint8_t seed) {
        yol::_YOL_CALIB_PARAS params;
        for (std::size_t i = 0; i < sizeof params.bytes; ++i) {
            params.bytes[i] = static_cast<std::uint8_t>(seed + i);
        }
        return params;
    }
};

TEST_F(ExportsOverYolUsb, ClassicCalibrationReachesTheControllerInsideTheBracket) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    auto& controller = device.Controller();
    const auto params = Params(0x10);
    ASSERT_EQ(SetCalibPara(handle_, params), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x2E, 0x2C, 0x71}));
    const auto x = controller.BlockBytes(sim::BlockId::CalibX);
    EXPECT_TRUE(std::equal(x.begin(), x.end(), params.bytes));
    EXPECT_EQ(controller.ControllerMode(), 0);

    yol::_YOL_CALIB_PARAS back{};
    ASSERT_EQ(GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(back.bytes, params.bytes, sizeof params.bytes), 0);
}

TEST_F(ExportsOverYolUsb, TopNibbleSevenIdsWriteBothFormsAndTheMatrixWins) {
    auto& device = Attach(sim::ControllerFamily::Model84, 0x7123);
    auto& controller = device.Controller();
    const auto params = Params(0x20);
    ASSERT_EQ(SetCalibPara(handle_, params), 1);
    EXPECT_EQ(CodesOf(controller), (Codes{0x71, 0x2E, 0x2C, 0x71, 0x71, 0x91, 0x71}));
    EXPECT_EQ(controller.ReceivedCommands()[1].selector, 0x23);
    const auto matrix = controller.BlockBytes(sim::BlockId::Win8Calib);
    EXPECT_TRUE(std::equal(matrix.begin(), matrix.end(), params.bytes));

    // Reading back: the per-axis blocks first, then the matrix over bytes 0..35.
    controller.SetBlock(sim::BlockId::Win8Calib, std::array<std::uint8_t, 36>{0x77});
    yol::_YOL_CALIB_PARAS back{};
    ASSERT_EQ(GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(back.bytes[0], 0x77);
    EXPECT_EQ(back.bytes[36], params.bytes[36]);
    EXPECT_EQ(back.bytes[115], params.bytes[115]);
}

TEST_F(ExportsOverYolUsb, UnsupportedWindows8IdIsRefusedWithoutTraffic) {
    auto& device = Attach(sim::ControllerFamily::Model84, 0x8C);
    EXPECT_EQ(SetMode(handle_, 1), 0);
    yol::_YOL_CALIB_PARAS params{};
    EXPECT_EQ(GetCalibPara(handle_, &params), 0);
    EXPECT_EQ(SetCalibPara(handle_, params), 0);
    char text[64] = {};
    EXPECT_EQ(GetFirewareVersion(handle_, 0x8C, text, nullptr), 0);
    EXPECT_TRUE(device.Controller().ReceivedCommands().empty());
}

TEST_F(ExportsOverYolUsb, CalibrationToTheDriverStaysOutOfTheController) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    ASSERT_EQ(SetCalibParaToDriver(handle_, Params(0x30)), 1);
    EXPECT_TRUE(device.Controller().ReceivedCommands().empty());
    const auto x = device.Controller().BlockBytes(sim::BlockId::CalibX);
    EXPECT_NE(x[0], 0x30);
}

TEST_F(ExportsOverYolUsb, LegacyDeviceAnswersWithTheBlocksTheDriverTook) {
    // The legacy controller speaks no command protocol: the driver answers the calibration reads
    // from its own copies, so what the driver took is what comes back.
    Attach(sim::ControllerFamily::Legacy);
    const auto params = Params(0x50);
    ASSERT_EQ(SetCalibParaToDriver(handle_, params), 1);
    yol::_YOL_CALIB_PARAS back{};
    ASSERT_EQ(GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(back.bytes, params.bytes, sizeof params.bytes), 0);
    std::uint16_t version = 0xFFFF;
    ASSERT_EQ(GetUSBCableVersion(handle_, &version), 1);
    EXPECT_EQ(version, 0);
}

TEST_F(ExportsOverYolUsb, DeviceConfigRoundTripInsideTheBracket) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    yol::DeviceConfig written{};
    written.DeviceID = 2;
    written.MonitorID = 3;
    written.CalibrateStatus = 0x01;
    ASSERT_EQ(SetDeviceConfig(handle_, written), 1);
    EXPECT_EQ(device.Controller().Block<yol::DeviceConfig>(sim::BlockId::DeviceConfig).MonitorID,
              3);
    yol::DeviceConfig config{};
    ASSERT_EQ(GetDeviceConfig(handle_, &config), 1);
    EXPECT_EQ(std::memcmp(&config, &written, sizeof config), 0);
    EXPECT_EQ(CodesOf(device.Controller()), (Codes{0x71, 0x31, 0x71, 0x71, 0x30, 0x71}));
    EXPECT_EQ(device.Controller().ControllerMode(), 0);
}

// Two programs read one touchscreen's configuration at the same time, each on its own handle, as
// the control panel and a service may: their brackets and polls interleave on the one controller.
TEST_F(ExportsOverYolUsb, TwoProgramsReadingOneDeviceConfigAtOnceEachGetIt) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    yol::DeviceConfig stored{};
    stored.DeviceID = 2;
    stored.MonitorID = 3;
    stored.CalibrateStatus = 0x01;
    stored.DefaultTouchArea.MaxX = 4095;
    device.Controller().SetBlock(sim::BlockId::DeviceConfig, stored);

    constexpr int kReads = 40;
    struct Tally {
        int good = 0;
        int wrong = 0;  // a success that is not the stored block
        int failed = 0;
    };
    Tally tallies[2];
    std::vector<std::shared_ptr<platform::Process>> programs;
    for (Tally& tally : tallies) {
        programs.push_back(machine_.StartProgram({"Reader.exe", {}}, [&, this] {
            HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                return 1;
            for (int i = 0; i < kReads; ++i) {
                yol::DeviceConfig config{};
                if (GetDeviceConfig(h, &config) != 1)
                    ++tally.failed;
                else if (std::memcmp(&config, &stored, sizeof config) != 0)
                    ++tally.wrong;
                else
                    ++tally.good;
            }
            CloseHandle(h);
            return 0;
        }));
    }
    for (auto& program : programs) {
        ASSERT_EQ(program->Wait(), platform::WaitResult::Signaled);
        EXPECT_EQ(program->ExitCode(), 0u);
    }
    for (const Tally& tally : tallies) {
        EXPECT_EQ(tally.wrong, 0) << "read as success with other bytes";
        EXPECT_EQ(tally.good, kReads) << tally.failed << " failed";
    }
    EXPECT_EQ(device.Controller().ControllerMode(), 0);
}

TEST_F(ExportsOverYolUsb, WorkModeThroughTheDriver) {
    Attach(sim::ControllerFamily::PointFrame);
    ASSERT_EQ(Set_WorkMode(handle_, 0xF4, 7), 1);
    std::uint8_t mode = 0;
    ASSERT_EQ(Get_WorkMode(handle_, &mode), 1);
    EXPECT_EQ(mode, 0xF4);
    EXPECT_EQ(Set_WorkMode(handle_, 0xF6, 0), 0);
    ASSERT_EQ(Get_WorkMode(handle_, &mode), 1);
    EXPECT_EQ(mode, 0xF4) << "0xF6 was never sent";
    EXPECT_EQ(Get_WorkMode(INVALID_HANDLE_VALUE, &mode), 0);
}

TEST_F(ExportsOverYolUsb, SettingsWrittenToTheDriverAreReadBackAndRegistered) {
    Attach(sim::ControllerFamily::PointFrame);
    yol::DriverConfig config{};
    ASSERT_EQ(Get_DriverConfig(handle_, &config), 1);
    config.Mode = 1;
    config.BeepFrequency = 3100;
    config.Reserved[0] = 0x5A;
    ASSERT_EQ(Set_DriverConfig(handle_, &config), 1);

    yol::DriverConfig back{};
    ASSERT_EQ(Get_DriverConfig(handle_, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &config, sizeof config), 0);

    // The driver saved the named settings; the library reads them from the registry.
    yol::DriverConfig registered{};
    ASSERT_EQ(GetDriverConfig_Default(&registered), 1);
    EXPECT_EQ(registered.Mode, 1);
    EXPECT_EQ(std::uint32_t{registered.BeepFrequency}, 3100u);
    EXPECT_EQ(registered.Reserved[0], 0);
}

TEST_F(ExportsOverYolUsb, FirmwareVersionText) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    const std::array<std::uint8_t, 4> version{0x12, 0x03, 0x39, 0x05};
    device.Controller().SetBlock(sim::BlockId::FirmwareVersion, version);
    char text[64];
    std::memset(text, '#', sizeof text);
    std::uint8_t length = 0;
    ASSERT_EQ(GetFirewareVersion(handle_, 0x84, text, &length), 1);
    EXPECT_STREQ(text, "3.12.1337");
    EXPECT_EQ(length, 9);
    EXPECT_EQ(CodesOf(device.Controller()), (Codes{0x71, 0x32, 0x71}));
}

TEST_F(ExportsOverYolUsb, IdentityFromTheHandleAndThePath) {
    Attach({.family = sim::ControllerFamily::Model84, .bcdDevice = 0x0213});
    std::uint16_t id = 0;
    ASSERT_EQ(GetProductID_H(handle_, &id, 0), 1);
    EXPECT_EQ(id, 0x84);
    ASSERT_EQ(GetProductID_H(handle_, &id, 1), 1);
    EXPECT_EQ(id, 0x7C19);
    ASSERT_EQ(GetProductID_P(path_.c_str(), &id), 1);
    EXPECT_EQ(id, 0x84);
    ASSERT_EQ(GetUSBCableVersion(handle_, &id), 1);
    EXPECT_EQ(id, 0x0213);
}

TEST_F(ExportsOverYolUsb, ScreenResetOnAPointFrameController) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    ASSERT_EQ(ResetScreen(handle_), 1);
    EXPECT_EQ(device.Controller().ScreenResets(), 1);
    EXPECT_EQ(CodesOf(device.Controller()), (Codes{0x71, 0x73}));
}

TEST_F(ExportsOverYolUsb, RawCatalogueExportsCarryNoModeTraffic) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    yol::KeyLayout layout{};
    layout.nLayoutIndex = 4;
    ASSERT_EQ(Set_KeyLayout_Config(handle_, &layout), 1);
    yol::KeyLayout back{};
    ASSERT_EQ(Get_KeyLayout_Config(handle_, &back), 1);
    EXPECT_EQ(back.nLayoutIndex, 4);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_EQ(Get_Image_Size(handle_, 0x84, &width, &height), 1);
    EXPECT_GT(width, 0u);
    EXPECT_EQ(CodesOf(device.Controller()), (Codes{0x15, 0x14, 0x52}));
    EXPECT_EQ(Get_Image_Size(handle_, 0x84, nullptr, &height), 0);
    EXPECT_EQ(Get_Calib_Para1(handle_), 0);
}

// A controller that holds parameter access to configuration mode: every first-generation export
// brackets what it sends, through the driver's tunnel, on each family's path.
class StrictExportsOverYolUsb : public ExportsOverYolUsb,
                                public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(StrictExportsOverYolUsb, EveryBracketingExportStaysInsideTheBracket) {
    auto& controller = Attach(sim::ControllerFamily::Model84, GetParam()).Controller();
    controller.SetStrictConfigurationMode(true);
    yol::ScreenProperty property{};
    EXPECT_EQ(GetScreenProperty(handle_, &property), 1);
    yol::DeviceConfig config{};
    EXPECT_EQ(GetDeviceConfig(handle_, &config), 1);
    EXPECT_EQ(SetDeviceConfig(handle_, config), 1);
    EXPECT_EQ(SetDeviceConfigToDriver(handle_, config), 1);
    const auto params = Params(0x40);
    EXPECT_EQ(SetCalibPara(handle_, params), 1);
    yol::_YOL_CALIB_PARAS back{};
    EXPECT_EQ(GetCalibPara(handle_, &back), 1);
    EXPECT_EQ(SetCalibParaToDriver(handle_, params), 1);
    char text[64] = {};
    EXPECT_EQ(GetFirewareVersion(handle_, 0x84, text, nullptr), 1);
    std::uint8_t mode = 0xEE;
    EXPECT_EQ(GetMode(handle_, &mode), 1);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(controller.ReceivedCommands().empty());
    EXPECT_TRUE(controller.BracketViolations().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, StrictExportsOverYolUsb,
                         ::testing::Values(std::uint16_t{0x84}, std::uint16_t{0x81},
                                           std::uint16_t{0xA5}, std::uint16_t{0x7123}),
                         [](const auto& info) { return "Pid" + std::to_string(info.param); });

TEST_F(ExportsOverYolUsb, RawExportWithoutTheBracketIsRefusedByAStrictController) {
    auto& controller = Attach(sim::ControllerFamily::Model84).Controller();
    controller.SetStrictConfigurationMode(true);
    yol::DeviceConfig config{};
    EXPECT_EQ(Get_Device_Config(handle_, &config), 0);
    const auto violations = controller.BracketViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].code, 0x30);
    EXPECT_EQ(violations[0].selector, 1);
    EXPECT_EQ(GetDeviceConfig(handle_, &config), 1) << "the bracketing export";
    EXPECT_EQ(controller.BracketViolations().size(), 1u);
}

}  // namespace
}  // namespace devicelib::catalogue::testing
