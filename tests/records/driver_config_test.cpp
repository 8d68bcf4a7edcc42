#include <gtest/gtest.h>

#include <set>
#include <string>

#include "yol/driver_config.h"
#include "yol/work_mode.h"

namespace yol {
namespace {

TEST(DriverConfig, DefaultsLandInTheirFields) {
    const DriverConfig config = DefaultDriverConfig();
    EXPECT_EQ(+config.Mode, 2);
    EXPECT_EQ(+config.EnableTouch, 1);
    EXPECT_EQ(+config.CalibrateType, 1);
    EXPECT_EQ(+config.HideCursor, 0);
    EXPECT_EQ(+config.BeepFrequency, 2000u);
    EXPECT_EQ(+config.BeepDuration, 50u);
    EXPECT_EQ(+config.Smoothness, 12u);
    EXPECT_EQ(+config.RightClickTime, 1000u);
    EXPECT_EQ(+config.DoubleClickTime, 300u);
    EXPECT_EQ(+config.DoubleClickArea, 4u);
    EXPECT_EQ(+config.EnableAntishake, 1);
    EXPECT_EQ(SmoothingWindowFrames(config), 5u);
}

TEST(DriverConfig, FieldTableCoversEveryNamedByteOnce) {
    std::set<int> covered;
    std::set<std::string> names;
    for (const auto& field : kDriverConfigFields) {
        EXPECT_TRUE(names.insert(std::string(field.name)).second) << field.name;
        for (int i = 0; i < field.width; ++i) {
            EXPECT_TRUE(covered.insert(field.offset + i).second) << field.name;
        }
    }
    EXPECT_EQ(covered.size(), 39u);
    EXPECT_EQ(*covered.rbegin(), 38);
}

TEST(DriverConfig, ByteFieldsTakeTheLowByte) {
    DriverConfig config = DefaultDriverConfig();
    SetDriverConfigField(config, kDriverConfigFields[0], 0x1234);
    SetDriverConfigField(config, kDriverConfigFields[11], 0x12345678);
    EXPECT_EQ(+config.Mode, 0x34);
    EXPECT_EQ(GetDriverConfigField(config, kDriverConfigFields[11]), 0x12345678u);
}

TEST(WorkMode, UnknownValuesBehaveAsMouse) {
    EXPECT_EQ(EffectiveWorkMode(0xF4), WorkMode::Calibration);
    EXPECT_EQ(EffectiveWorkMode(0x00), WorkMode::Mouse);
    EXPECT_EQ(EffectiveWorkMode(0xF7), WorkMode::Mouse);
    EXPECT_EQ(WorkModeLabel(WorkMode::RawData), "Raw data");
}

}  // namespace
}  // namespace yol
