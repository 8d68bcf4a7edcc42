#include <gtest/gtest.h>

#include <stdexcept>

#include "scenario.h"

namespace yolsim {
namespace {

TEST(Scenario, ParsesMachineDevicesAndScript) {
    const Scenario s = ParseScenario(R"({
        "name": "two screens",
        "machine": {"windows": "6.1.7601", "language": 2052,
                    "monitors": [{"width": 1280, "height": 1024},
                                 {"x": 1280, "width": 800, "height": 600, "orientation": 90}]},
        "devices": [{"product_id": "0x84", "screen_property": {"Width": 600},
                     "touches": [{"finger": 1, "t_ms": 50, "x_mm": 10.5, "y_mm": 20,
                                  "action": "down"},
                                 {"finger": 1, "t_ms": 90, "action": "up"}]},
                    {"bus": "serial", "product_id": 130, "replay": "frames.txt"}],
        "duration_ms": 2000})");
    EXPECT_EQ(s.name, "two screens");
    EXPECT_EQ(s.windows.major, 6u);
    EXPECT_EQ(s.windows.minor, 1u);
    EXPECT_EQ(s.windows.build, 7601u);
    EXPECT_EQ(s.languageId, 2052);
    ASSERT_EQ(s.monitors.size(), 2u);
    EXPECT_EQ(s.monitors[1].x, 1280);
    EXPECT_EQ(s.monitors[1].orientation, 90u);
    ASSERT_EQ(s.devices.size(), 2u);
    EXPECT_EQ(s.devices[0].productId, 0x84);
    EXPECT_EQ(s.devices[0].screenProperty["Width"], 600);
    ASSERT_EQ(s.devices[0].script.size(), 2u);
    EXPECT_EQ(s.devices[0].script[0].finger, 1u);
    EXPECT_DOUBLE_EQ(s.devices[0].script[0].xMm, 10.5);
    EXPECT_EQ(s.devices[0].script[1].action, TouchAction::Up);
    EXPECT_EQ(s.devices[1].bus, "serial");
    EXPECT_EQ(s.devices[1].productId, 0x82);
    EXPECT_EQ(s.devices[1].replayFile, "frames.txt");
    EXPECT_EQ(s.durationMs, 2000u);
}

TEST(Scenario, RejectsBadInputNamingTheField) {
    const struct {
        const char* json;
        const char* field;
    } cases[] = {
        {"[1, 2]", "file"},
        {"{", "file"},
        {R"({"machine": {"windows": 10}})", "machine.windows"},
        {R"({"machine": {"windows": "ten"}})", "machine.windows"},
        {R"({"machine": {"monitors": [{"width": 0}]}})", "machine.monitors[0].width"},
        {R"({"machine": {"monitors": [{"orientation": 45}]}})", "orientation"},
        {R"({"devices": [{"product_id": "0x10000"}]})", "devices[0].product_id"},
        {R"({"devices": [{"product_id": -1}]})", "devices[0].product_id"},
        {R"({"devices": [{"bus": "pci"}]})", "devices[0].bus"},
        {R"({"devices": [{"touches": [{"action": "hover"}]}]})", "touches[0].action"},
        {R"({"devices": [{"touches": [{"t_ms": -5}]}]})", "touches[0].t_ms"},
        {R"({"devices": [{"touches": [{"finger": "a"}]}]})", "touches[0].finger"},
        {R"({"devices": [{"replay": 5}]})", "file"},
        {R"({"devices": [{"replay": "a.txt", "touches": []}]})", "devices[0].replay"},
        {R"({"devices": [{"family": "99"}]})", "devices[0].family"},
        {R"({"devices": [{"firmware_version": "4.6"}]})", "devices[0].firmware_version"},
        {R"({"devices": [{"screen_property": {"Depth": 3}}]})", "screen_property.Depth"},
        {R"({"devices": [{"key_layout": {"edge": 9}}]})", "key_layout.edge"},
    };
    for (const auto& c : cases) {
        try {
            ParseScenario(c.json);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos)
                << c.json << " -> " << error.what();
        }
    }
}

TEST(Scenario, DefaultIsOneReadyPointTouchscreenWithTwoFingers) {
    const Scenario s = DefaultScenario();
    ASSERT_EQ(s.monitors.size(), 1u);
    EXPECT_EQ(s.monitors[0].width, 1920);
    EXPECT_EQ(s.monitors[0].height, 1080);
    ASSERT_EQ(s.devices.size(), 1u);
    EXPECT_EQ(s.devices[0].productId, 0x80);
    int downs = 0;
    for (const auto& e : s.devices[0].script)
        downs += e.action == TouchAction::Down;
    EXPECT_EQ(downs, 2);
}

}  // namespace
}  // namespace yolsim
