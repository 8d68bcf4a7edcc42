#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>

#include "drivershared/mapping/registry_persistence.h"
#include "platform/core/registry.h"

namespace yoldrv {
namespace {

// A key of the machine's registry seen through the driver's DWORD interface.
class RegistryDwordKey final : public DwordKey {
  public:
    RegistryDwordKey(platform::Registry& registry, std::string_view path) {
        EXPECT_EQ(registry.Create(platform::RootKey::LocalMachine, path, key_), 0u);
    }
    DwordRead Read(std::string_view name) override {
        std::uint32_t value = 0;
        const auto error = key_.GetDword(name, value);
        if (error == platform::win32::ERROR_SUCCESS) {
            return {DwordReadStatus::Ok, value};
        }
        return {error == platform::win32::ERROR_FILE_NOT_FOUND ? DwordReadStatus::NotFound
                                                               : DwordReadStatus::Failed,
                0};
    }
    void Write(std::string_view name, std::uint32_t value) override { key_.SetDword(name, value); }

  private:
    platform::RegKey key_;
};

constexpr std::string_view kService =
    R"(SYSTEM\CurrentControlSet\Services\YolUSB\Parameters\DriverParameters)";
constexpr std::string_view kDefaultCalib =
    R"(SYSTEM\CurrentControlSet\Services\YolUSB\Parameters\DriverParameters\DefaultCalib)";
constexpr std::string_view kDevice =
    R"(SYSTEM\CurrentControlSet\Enum\USB\VID_7C19&PID_0001\1\Device Parameters\DriverParameters)";

yol::CalibAxisBlock Block(float seed) {
    yol::CalibAxisBlock block{};
    for (std::size_t i = 0; i < 12; ++i) {
        block.SetFloat(i, seed + static_cast<float>(i) * 0.25f);
    }
    return block;
}

// Everything the legacy controller keeps survives an export and an import into a fresh registry,
// the way a machine keeps its registry over a restart.
TEST(RegistryPersistence, SettingsAndLegacyBlocksSurviveARestart) {
    yol::DriverConfig settings = yol::DefaultDriverConfig();
    settings.Smoothness = 21;
    settings.Mode = 1;
    yol::DeviceConfig config{};
    config.DeviceID = 1;
    config.CalibrateStatus = 0x02;
    config.DefaultTouchArea = {0, 0, 512, 768};
    config.ExtendTouchArea[0] = {512, 0, 1024, 768};
    const auto x = Block(1.0f);
    const auto y = Block(-3.0f);

    std::string saved;
    {
        platform::Registry registry;
        RegistryDwordKey service(registry, kService);
        RegistryDwordKey device(registry, kDevice);
        RegistryDwordKey defaultCalib(registry, kDefaultCalib);
        SaveDriverConfigValues(settings, service);
        SaveDeviceConfig(config, device, defaultCalib);
        SaveCalibBlock(x, config.CalibrateStatus, ValueAxis::X, device, defaultCalib);
        SaveCalibBlock(y, config.CalibrateStatus, ValueAxis::Y, device, defaultCalib);
        saved = registry.ExportText();
    }
    platform::Registry registry;
    ASSERT_TRUE(registry.ImportText(saved).ok);
    RegistryDwordKey service(registry, kService);
    RegistryDwordKey device(registry, kDevice);
    RegistryDwordKey defaultCalib(registry, kDefaultCalib);

    const auto loadedSettings = LoadDriverConfigValues(service);
    EXPECT_EQ(std::memcmp(&loadedSettings, &settings, sizeof settings), 0);
    const auto loadedConfig = LoadDeviceConfig(device, defaultCalib);
    EXPECT_EQ(std::memcmp(&loadedConfig, &config, sizeof config), 0);
    const auto loadedX = LoadCalibBlock(loadedConfig.CalibrateStatus, ValueAxis::X, defaultCalib);
    const auto loadedY = LoadCalibBlock(loadedConfig.CalibrateStatus, ValueAxis::Y, defaultCalib);
    EXPECT_EQ(std::memcmp(loadedX.bytes, x.bytes, 48), 0);  // the four areas' records
    EXPECT_EQ(std::memcmp(loadedY.bytes, y.bytes, 48), 0);
}

TEST(RegistryPersistence, CalibrationComesFromDefaultCalibAndConfigurationFallsBackToIt) {
    platform::Registry registry;
    RegistryDwordKey device(registry, kDevice);
    RegistryDwordKey defaultCalib(registry, kDefaultCalib);
    SaveCalibBlock(Block(5.0f), 1, ValueAxis::X, device, defaultCalib);
    device.Write("PTA10_X", std::bit_cast<std::uint32_t>(99.0f));  // the device key is not read
    EXPECT_EQ(LoadCalibBlock(1, ValueAxis::X, defaultCalib).Float(yol::A10),
              Block(5.0f).Float(yol::A10));

    defaultCalib.Write("CFGDID", 7);
    defaultCalib.Write("CFGMID", 8);
    device.Write("CFGMID", 2);
    const auto config = LoadDeviceConfig(device, defaultCalib);
    EXPECT_EQ(config.DeviceID, 7);  // missing in the device key
    EXPECT_EQ(config.MonitorID, 2);
    EXPECT_EQ(config.CalibrateStatus, 0);  // missing everywhere
}

}  // namespace
}  // namespace yoldrv
