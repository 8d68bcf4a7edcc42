#include <gtest/gtest.h>

#include <stdexcept>

#include "block_overrides.h"
#include "help_text.h"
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
                    {"bus": "serial", "controller": "alternate", "com": 4, "port": "/dev/ttyS0"},
                    {"bus": "hid"}],
        "duration_ms": 2000})");
    EXPECT_EQ(s.name, "two screens");
    EXPECT_EQ(s.windows.major, 6u);
    EXPECT_EQ(s.windows.minor, 1u);
    EXPECT_EQ(s.windows.build, 7601u);
    EXPECT_EQ(s.languageId, 2052);
    ASSERT_EQ(s.monitors.size(), 2u);
    EXPECT_EQ(s.monitors[1].x, 1280);
    EXPECT_EQ(s.monitors[1].orientation, 90u);
    ASSERT_EQ(s.devices.size(), 3u);
    EXPECT_EQ(s.devices[0].productId, 0x84);
    EXPECT_EQ(s.devices[0].screenProperty["Width"], 600);
    ASSERT_EQ(s.devices[0].script.size(), 2u);
    EXPECT_EQ(s.devices[0].script[0].finger, 1u);
    EXPECT_DOUBLE_EQ(s.devices[0].script[0].xMm, 10.5);
    EXPECT_EQ(s.devices[0].script[1].action, TouchAction::Up);
    EXPECT_EQ(s.devices[1].bus, "serial");
    EXPECT_EQ(s.devices[1].productId, 0x82);
    EXPECT_EQ(s.devices[1].controller, "alternate");
    EXPECT_EQ(s.devices[1].com, 4);
    EXPECT_TRUE(s.devices[1].OnHostTerminal());
    EXPECT_EQ(s.devices[0].port, "pty");
    EXPECT_TRUE(s.devices[2].IsFirmwareHid());
    EXPECT_EQ(s.devices[2].productId, 0x81);
    EXPECT_EQ(s.durationMs, 2000u);
}

// Every mistake is refused with the place it is at: the key's path, or the line and column of a
// syntax error; the library's own text (which may quote raw bytes) never shows.
TEST(Scenario, RejectsBadInputNamingThePlace) {
    const struct {
        std::string json;
        const char* place;
    } cases[] = {
        {"[1, 2]", "file: not an object but array"},
        {"{", "line 1, column 2: JSON syntax error"},
        {"{\n  \"name\": \"x\",\n  \"devices\": [}\n", "line 3, column 15: JSON syntax error"},
        {"{\"name\": \"a\"\n \"devices\": []}", "line 2, column 10"},
        // Bytes of a bad line are shown escaped.
        {"{\"name\": \x1b[31m}", "column 10: JSON syntax error near \"{\"name\": \\x1B[31m}\""},
        {"{\"name\": \"\xff\xfe\"}", "line 1, column 11"},
        {R"({"machine": {"windows": 10}})", "machine.windows"},
        {R"({"machine": {"windows": "ten"}})", "machine.windows"},
        {R"({"machine": {"windows": "-1.0"}})", "machine.windows"},
        {R"({"machine": {"monitors": [{"width": 0}]}})", "machine.monitors[0].width: out of range"},
        {R"({"machine": {"monitors": [{"orientation": 45}]}})", "orientation"},
        {R"({"machine": {"monitors": []}})", "machine.monitors: 0 monitors"},
        {R"({"machine": {"monitors": {"width": 5}}})", "machine.monitors: not an array but object"},
        {R"({"machine": "win7"})", "machine: not an object but string"},
        {R"({"devices": [{"product_id": "0x10000"}]})", "devices[0].product_id"},
        {R"({"devices": [{"product_id": -1}]})", "devices[0].product_id"},
        {R"({"devices": [{"bus": "pci"}]})", "devices[0].bus"},
        {R"({"devices": [{"com": 2}]})", "devices[0].com: only a serial device has it"},
        {R"({"devices": [{"bus": "serial", "com": 257}]})", "devices[0].com: out of range"},
        {R"({"devices": [{"bus": "serial", "controller": "fast"}]})", "devices[0].controller"},
        {R"({"devices": [{"bus": "serial", "port": "ttyS0"}]})", "devices[0].port"},
        {R"({"devices": [{"bus": "serial", "replay": "a.txt"}]})", "devices[0].replay"},
        {R"({"devices": [{"bus": "serial", "port": "/dev/ttyS0", "touches": []}]})",
         "devices[0].touches: the outside program"},
        {R"({"devices": [{"bus": "hid", "product_id": "0x84"}]})",
         "devices[0].product_id: a hid device is product 0x81 or of the Windows 8 family"},
        {R"({"devices": [{"bus": "hid", "product_id": "0x9000"}]})", "devices[0].product_id"},
        {R"({"devices": [{"bus": "hid", "family": "84"}]})", "devices[0].family"},
        {R"({"devices": [{"bus": "hid", "replay": "a.txt"}]})", "devices[0].replay"},
        {R"({"devices": [{"bus": "hid", "driver_config": {"Mode": 0}}]})",
         "devices[0].driver_config: a hid device has none"},
        {R"({"devices": [{"bus": "hid", "com": 1}]})", "devices[0].com: only a serial device"},
        {R"({"devices": [{"bus": "hid", "frame_shift_mm": [101, 0]}]})",
         "devices[0].frame_shift_mm: must be [x, y] in mm, each -100..100"},
        {R"({"devices": [{"bus": "hid", "frame_shift_mm": 5}]})", "devices[0].frame_shift_mm"},
        {R"({"devices": [{"frame_shift_mm": [1, 1]}]})",
         "devices[0].frame_shift_mm: only a hid device has it"},
        {R"({"devices": [{"touches": [{"action": "hover"}]}]})", "touches[0].action"},
        {R"({"devices": [{"touches": [{"t_ms": -5}]}]})", "touches[0].t_ms"},
        {R"({"devices": [{"touches": [{"t_ms": 86400001}]}]})", "touches[0].t_ms: out of range"},
        {R"({"devices": [{"touches": [{"t_ms": 1.5}]}]})", "touches[0].t_ms: not a whole number"},
        {R"({"devices": [{"touches": [{"finger": "a"}]}]})",
         "devices[0].touches[0].finger: not a number but string"},
        {R"({"devices": [{"touches": {"finger": 1}}]})",
         "devices[0].touches: not an array but object"},
        {R"({"devices": [{"replay": 5}]})", "devices[0].replay: not a string but number"},
        {R"({"devices": [{"name": ["a"]}]})", "devices[0].name: not a string but array"},
        {R"({"name": 7})", "name: not a string but number"},
        {R"({"duration_ms": "1s"})", "duration_ms: not a number but string"},
        {R"({"devices": [{"replay": "a.txt", "touches": []}]})", "devices[0].replay"},
        {R"({"devices": [{"family": "99"}]})", "devices[0].family"},
        {R"({"devices": [{"firmware_version": "4.6"}]})", "devices[0].firmware_version"},
        {R"({"devices": [{"screen_property": {"Depth": 3}}]})", "screen_property.Depth"},
        {R"({"devices": [{"key_layout": {"edge": 9}}]})", "key_layout.edge"},
        // Unknown keys anywhere, with a guess when one is near.
        {R"({"devices": [{"touchs": []}]})",
         "devices[0].touchs: unknown key (did you mean touches?)"},
        {R"({"devices": [{"touches": [{"x": 5}]}]})", "devices[0].touches[0].x: unknown key"},
        {R"({"machine": {"monitors": [{"widht": 800}]}})",
         "machine.monitors[0].widht: unknown key (did you mean width?)"},
        {R"({"machine": {"langauge": 1031}})", "machine.langauge: unknown key"},
        {R"({"duration": 500})", "file.duration: unknown key (did you mean duration_ms?)"},
        {"{\"na\\u001bme\": 1}", "file.na\\x1Bme: unknown key"},
        // A family has one product id; fields have their ranges; names are one per device.
        {R"({"devices": [{"family": "85", "product_id": "0x80"}]})",
         "devices[0].product_id: product id 0x80 is not family 85's, whose product id is 0x85"},
        {R"({"devices": [{"driver_config": {"Mode": 7}}]})",
         "devices[0].driver_config.Mode: out of range 0..2"},
        {R"({"devices": [{"driver_config": {"BeepFrequency": 36}}]})",
         "driver_config.BeepFrequency: out of range 37..32767"},
        {R"({"devices": [{"driver_config": {"Mdoe": 1}}]})",
         "devices[0].driver_config.Mdoe: not a DriverConfig field (Mode, EnableTouch, "
         "EnableRightClick, CalibrateType, EnableDoubleClick, HideCursor, EnableBeep, BeepType, "
         "BeepMode, BeepFrequency, BeepDuration, Smoothness, RightClickTime, RightClickArea, "
         "DoubleClickTime, DoubleClickArea, Antijamming, EnableAntishake)"},
        {R"({"devices": [{"name": "a"}, {"name": "b"}, {"name": "a"}]})",
         "devices[2].name: a is devices[0]'s name already"},
        {R"({"machine": {"windows": "11"}})", "10.0.22000 for Windows 11"},
    };
    for (const auto& c : cases) {
        try {
            ParseScenario(c.json);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::invalid_argument& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find(c.place), std::string::npos) << c.json << " -> " << what;
            EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
            for (char ch : what)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "a raw byte in: " << what;
        }
    }
}

TEST(Scenario, RefusesMoreTouchscreensThanTheLibraryListsInOneLine) {
    const auto withDevices = [](std::size_t n) {
        std::string json = R"({"devices": [)";
        for (std::size_t i = 0; i < n; ++i)
            json += i == 0 ? "{}" : ",{}";
        return json + "]}";
    };
    EXPECT_EQ(ParseScenario(withDevices(kMaxDevices)).devices.size(), 64u);
    try {
        ParseScenario(withDevices(10000));
        ADD_FAILURE() << "accepted 10000 devices";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "scenario: devices: 10000 touchscreens; a machine takes at most 64");
    }
}

TEST(Scenario, TheRunHelpDocumentsEveryDriverConfigFieldAndTheMachinesKeys) {
    const std::string help = RunHelp();
    for (const DriverConfigRange& field : kDriverConfigRanges) {
        const std::string line = std::string(field.name) + " ";
        const auto at = help.find("      " + line);
        ASSERT_NE(at, std::string::npos) << field.name;
        const std::string range =
            std::to_string(field.lowest) + ".." + std::to_string(field.highest) + ": ";
        EXPECT_EQ(help.find(range, at), help.find_first_not_of(' ', at + 6 + line.size()))
            << field.name;
    }
    // Every key the reader takes, at its place.
    for (const char* key :
         {"  name ", "  duration_ms ", "  machine.windows ", "  machine.language ",
          "  machine.monitors[] ", "    x, y ", "    width, height ", "    orientation ",
          "  machine.display_changes[]\n", "    t_ms ", "  machine.power[] ", "    action ",
          "  devices[] ", "    bus ", "    product_id ", "    family ", "    screen_property ",
          "    key_layout ", "    firmware_version ", "    replay ", "    touches[] ",
          "      finger ", "      x_mm, y_mm ", "    driver_config ", "    controller ",
          "    com ", "    port ", "    frame_shift_mm ", "  programs[] ", "  services[] ",
          "  calibration ", "    device ", "    areas ", "    region_type ", "    points ",
          "    end ", "  panel ", "    steps[] ", "    program ", "      click ", "      click_at ",
          "      wheel ", "      close_box ", "minimize_box", "      tray ", "      touch ",
          "      key ", "      report ", "      calibrate ", "play_start_ms", "play starts at"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
}

TEST(Scenario, WindowsVersionsTakeTwoOrThreeParts) {
    EXPECT_EQ(ParseWindowsVersion("6.1"), (platform::WindowsVersion{6, 1, 0}));
    EXPECT_EQ(ParseWindowsVersion("10.0.19045"), (platform::WindowsVersion{10, 0, 19045}));
    for (const char* bad : {"", "10", "10.", "10.0.1.2", "10.0x", "100.0", " 6.1", "6.-1", "+6.1"})
        EXPECT_FALSE(ParseWindowsVersion(bad)) << bad;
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
