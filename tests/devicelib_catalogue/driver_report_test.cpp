// Feature report 0x55 as the library builds it, the product id read from a device path, and the
// driver settings read from the driver's registry key.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "devicelib/catalogue/device_identity.h"
#include "devicelib/catalogue/driver_report.h"
#include "platform/core/win32_registry.h"

namespace devicelib::catalogue::testing {
namespace {

class DriverReport : public CatalogueTest {};

TEST_F(DriverReport, WorkModeIsSentOnlyForTheSettableModes) {
    for (int mode = 0xF0; mode <= 0xF7; ++mode) {
        SCOPED_TRACE(mode);
        const bool settable = mode >= 0xF1 && mode <= 0xF5;
        const std::size_t before = tunnel_.DriverWrites().size();
        EXPECT_EQ(SetDriverWorkMode(tunnel_, static_cast<std::uint8_t>(mode), 0), settable);
        EXPECT_EQ(tunnel_.DriverWrites().size(), before + (settable ? 1 : 0));
    }
}

TEST_F(DriverReport, CalibrationModeReportBytes) {
    ASSERT_TRUE(SetDriverWorkMode(tunnel_, 0xF4, 0));
    Report expected{};
    expected[0] = 0x55;
    expected[1] = 0x01;
    expected[2] = 0xF4;
    EXPECT_EQ(tunnel_.DriverWrites().back(), expected);
    std::uint8_t mode = 0;
    ASSERT_TRUE(GetDriverWorkMode(tunnel_, mode));
    EXPECT_EQ(mode, 0xF4);
    EXPECT_EQ(tunnel_.DriverReads().back()[1], 1) << "the request carries its code";
    EXPECT_TRUE(controller_.Log().empty()) << "driver reports never reach the controller";
}

TEST_F(DriverReport, SettingsReadFromByteZeroAndLeftAloneOnFailure) {
    yol::DriverConfig inDriver{};
    inDriver.Mode = 1;
    inDriver.Smoothness = 9;
    tunnel_.SetDriverConfig(inDriver);
    yol::DriverConfig config{};
    ASSERT_TRUE(ReadDriverConfig(tunnel_, config));
    EXPECT_EQ(config.Mode, 1);
    EXPECT_EQ(std::uint32_t{config.Smoothness}, 9u);
    EXPECT_EQ(tunnel_.DriverReads().back()[1], 18);

    tunnel_.FailDriverReads(true);
    yol::DriverConfig untouched{};
    untouched.BeepFrequency = 1234;
    EXPECT_FALSE(ReadDriverConfig(tunnel_, untouched));
    EXPECT_EQ(std::uint32_t{untouched.BeepFrequency}, 1234u);
    EXPECT_EQ(untouched.Mode, 0);
}

TEST_F(DriverReport, BlocksStartAtByteTwo) {
    std::array<std::uint8_t, 58> block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i + 1);
    }
    ASSERT_TRUE(SendDriverReport(tunnel_, 19, block));
    const Report& report = tunnel_.DriverWrites().back();
    EXPECT_EQ(report[1], 19);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), report.begin() + 2));
    EXPECT_EQ(report[60], 0);
    const std::vector<std::uint8_t> tooLong(63);
    EXPECT_FALSE(SendDriverReport(tunnel_, 19, tooLong));
}

struct PathCase {
    std::string path;
    std::optional<std::uint16_t> productId;
};

class ProductIdPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ProductIdPath, ReadsFourHexDigitsAfterTheVendorPattern) {
    EXPECT_EQ(ProductIdFromPath(GetParam().path.c_str()), GetParam().productId);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProductIdPath,
    ::testing::Values(PathCase{"\\\\?\\hid#vid_7c19&pid_0084&col04#7&1a2b3c4d&0&0003#{4d1e55b2}",
                               0x84},
                      PathCase{"\\\\?\\HID#VID_5D8E&PID_A5B3&COL01#x", 0xA5B3},
                      PathCase{"\\\\?\\hid#vid_1234&pid_0084&col04#x", std::nullopt},
                      PathCase{"\\\\?\\hid#vid_7c19&pid_", std::nullopt},
                      PathCase{"\\\\?\\hid#vid_7c19&pid_8x", 0x8},
                      // Only the first 260 characters are looked at.
                      PathCase{std::string(260, 'a') + "hid#vid_7c19&pid_0084", std::nullopt}));

class RegisteredSettings : public CatalogueTest {
  protected:
    static constexpr char kKey[] =
        "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters\\DriverParameters";

    void SetDword(platform::win32::HKEY key, const char* name, std::uint32_t value) {
        using namespace platform::win32;
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                 sizeof value),
                  static_cast<LSTATUS>(ERROR_SUCCESS));
    }
};

TEST_F(RegisteredSettings, ReadsTheNamedValuesAndDefaultsTheRest) {
    using namespace platform::win32;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    SetDword(key, "Mode", 0x101);  // an 8-bit field takes the low byte
    SetDword(key, "BeepFrequency", 4400);
    SetDword(key, "Smoothness", 21);
    const char text[] = "7";
    ASSERT_EQ(RegSetValueExA(key, "RightClickTime", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof text),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    RegCloseKey(key);

    yol::DriverConfig config{};
    config.Antijamming = 9;
    config.EnableAntishake = 7;
    ASSERT_TRUE(ReadRegisteredDriverConfig(config));
    EXPECT_EQ(config.Mode, 1);
    EXPECT_EQ(std::uint32_t{config.BeepFrequency}, 4400u);
    EXPECT_EQ(std::uint32_t{config.Smoothness}, 21u);
    EXPECT_EQ(std::uint32_t{config.RightClickTime}, 1000u)
        << "not a REG_DWORD: the driver's default";
    EXPECT_EQ(config.EnableTouch, 1) << "missing: the driver's default";
    EXPECT_EQ(config.Antijamming, 9) << "not one of the registered settings";
    EXPECT_EQ(config.EnableAntishake, 7);
}

TEST_F(RegisteredSettings, MissingKeyFails) {
    yol::DriverConfig config{};
    EXPECT_FALSE(ReadRegisteredDriverConfig(config));
}

}  // namespace
}  // namespace devicelib::catalogue::testing
