#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>

#include "drivershared/mapping/registry_values.h"

namespace yoldrv {
namespace {

// A registry key as the driver would see it: writes in order, later ones replace earlier ones.
struct FakeKey {
    std::map<std::string, std::uint32_t> values;

    void Write(const std::vector<DwordValue>& list) {
        for (const auto& v : list) {
            values[v.name] = v.value;
        }
    }
    DwordReader Reader() const {
        return [this](std::string_view name) -> std::optional<std::uint32_t> {
            const auto it = values.find(std::string(name));
            if (it == values.end()) {
                return std::nullopt;
            }
            return it->second;
        };
    }
};

std::vector<std::string> Names(const std::vector<DwordValue>& list) {
    std::vector<std::string> names;
    for (const auto& v : list) {
        names.push_back(v.name);
    }
    return names;
}

TEST(RegistryValues, WholeScreenFormNamesEachCoefficient) {
    yol::CalibAxisBlock block{};
    for (std::size_t i = 0; i < yol::kCubicTerms; ++i) {
        block.SetFloat(i, static_cast<float>(i) + 0.5f);
    }
    const auto values = CalibBlockValues(block, 1, ValueAxis::Y);
    EXPECT_EQ(Names(values),
              (std::vector<std::string>{"PTA00_Y", "PTA01_Y", "PTA02_Y", "PTA03_Y", "PTA10_Y",
                                        "PTA11_Y", "PTA12_Y", "PTA20_Y", "PTA21_Y", "PTA30_Y"}));
    EXPECT_EQ(values[0].value, std::bit_cast<std::uint32_t>(block.Float(yol::A00)));
    EXPECT_EQ(values[3].value, std::bit_cast<std::uint32_t>(block.Float(yol::A03)));
    EXPECT_EQ(values[9].value, std::bit_cast<std::uint32_t>(block.Float(yol::A30)));

    FakeKey key;
    key.Write(values);
    const auto back = CalibBlockFromValues(key.Reader(), 1, ValueAxis::Y);
    EXPECT_EQ(std::memcmp(back.bytes, block.bytes, 40), 0);
    for (std::size_t i = 40; i < 58; ++i) {
        EXPECT_EQ(back.bytes[i], 0);
    }
}

TEST(RegistryValues, AreaFormNamesFourLinearRecords) {
    yol::CalibAxisBlock block{};
    for (std::size_t i = 0; i < 12; ++i) {
        block.SetFloat(i, 10.0f + static_cast<float>(i));
    }
    const auto values = CalibBlockValues(block, 0x86, ValueAxis::X);
    ASSERT_EQ(values.size(), 12u);
    // PSkA01 = float 3k, PSkA10 = float 3k + 1, PSkA00 = float 3k + 2.
    for (int k = 0; k < 4; ++k) {
        const std::string prefix = "PS" + std::to_string(k);
        const auto at = [&](std::size_t i) { return values[static_cast<std::size_t>(3 * k) + i]; };
        EXPECT_EQ(at(0).name, prefix + "A00_X");
        EXPECT_EQ(at(0).value, std::bit_cast<std::uint32_t>(10.0f + 3 * k + 2));
        EXPECT_EQ(at(1).name, prefix + "A01_X");
        EXPECT_EQ(at(1).value, std::bit_cast<std::uint32_t>(10.0f + 3 * k));
        EXPECT_EQ(at(2).name, prefix + "A10_X");
        EXPECT_EQ(at(2).value, std::bit_cast<std::uint32_t>(10.0f + 3 * k + 1));
    }
    FakeKey key;
    key.Write(values);
    key.values.erase("PS2A10_X");  // a missing value reads as 0
    const auto back = CalibBlockFromValues(key.Reader(), 0x86, ValueAxis::X);
    EXPECT_EQ(back.Float(0), 10.0f);
    EXPECT_EQ(back.Float(7), 0.0f);
    EXPECT_EQ(back.Float(11), 21.0f);
}

TEST(RegistryValues, DriverConfigRoundTripsAndMissingValuesTakeDefaults) {
    yol::DriverConfig config = yol::DefaultDriverConfig();
    config.Mode = 0;
    config.Smoothness = 30;
    config.EnableAntishake = 0;
    const auto values = DriverConfigValues(config);
    ASSERT_EQ(values.size(), 18u);
    EXPECT_EQ(values.front(), (DwordValue{"Mode", 0}));
    EXPECT_EQ(values.back(), (DwordValue{"EnableAntishake", 0}));

    FakeKey key;
    key.Write(values);
    const auto back = DriverConfigFromValues(key.Reader());
    EXPECT_EQ(std::memcmp(&back, &config, sizeof config), 0);

    FakeKey partial;
    partial.values["Mode"] = 0x101;  // 8-bit fields take the low byte
    partial.values["BeepFrequency"] = 440;
    const auto loaded = DriverConfigFromValues(partial.Reader());
    EXPECT_EQ(loaded.Mode, 1);
    EXPECT_EQ(+loaded.BeepFrequency, 440u);
    EXPECT_EQ(+loaded.RightClickTime, 1000u);
    EXPECT_EQ(loaded.EnableAntishake, 1);
}

TEST(RegistryValues, DeviceConfigKeepsAllThreeExtendAreas) {
    yol::DeviceConfig config{};
    config.DeviceID = 2;
    config.MonitorID = 1;
    config.CalibrateStatus = 0x04;
    config.DefaultTouchArea = {1, 2, 300, 400};
    config.ExtendTouchArea[0] = {10, 11, 12, 13};
    config.ExtendTouchArea[1] = {20, 21, 22, 23};
    config.ExtendTouchArea[2] = {30, 31, 32, 33};
    const auto values = DeviceConfigValues(config);
    EXPECT_EQ(Names(values).front(), "CFGDID");
    EXPECT_EQ(values[3], (DwordValue{"CFGDFTMIN_X", 1}));
    EXPECT_EQ(values[6], (DwordValue{"CFGDFTMAX_Y", 400}));

    FakeKey key;
    key.Write(values);
    // The shared names end holding the third area.
    EXPECT_EQ(key.values.at("CFGEXTMIN_X"), 30u);
    EXPECT_EQ(key.values.at("CFGEXTMAX_Y"), 33u);
    const auto back = DeviceConfigFromValues(key.Reader());
    EXPECT_EQ(std::memcmp(&back, &config, sizeof config), 0);

    // A key written only under the shared names gives all three areas the stored values.
    for (int area = 1; area <= 3; ++area) {
        for (const char* field : {"MIN_X", "MIN_Y", "MAX_X", "MAX_Y"}) {
            key.values.erase("CFGEXT" + std::to_string(area) + field);
        }
    }
    const auto shared = DeviceConfigFromValues(key.Reader());
    for (const auto& area : shared.ExtendTouchArea) {
        EXPECT_EQ(+area.MinX, 30);
        EXPECT_EQ(+area.MaxY, 33);
    }
    EXPECT_EQ(DeviceConfigFromValues([](std::string_view) { return std::nullopt; }).CalibrateStatus,
              0);
}

}  // namespace
}  // namespace yoldrv
