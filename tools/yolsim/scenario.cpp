#include "scenario.h"

#include <cstdio>

#include <stdexcept>
#include "block_overrides.h"
#include "controller/controller_family.h"

namespace yolsim {
namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::invalid_argument("scenario: " + where + ": " + what);
}

template <class T>
T Number(const json& object, const char* key, T fallback, const std::string& where, T min, T max) {
    if (!object.contains(key)) {
        return fallback;
    }
    const json& value = object.at(key);
    if (!value.is_number()) {
        Fail(where + "." + key, "not a number");
    }
    const double d = value.get<double>();
    if (d < static_cast<double>(min) || d > static_cast<double>(max)) {
        Fail(where + "." + key, "out of range");
    }
    return static_cast<T>(d);
}

// Product ids are written as numbers or as "0x84".
std::uint16_t ProductId(const json& device, const std::string& where) {
    if (!device.contains("product_id")) {
        return 0x80;
    }
    const json& value = device.at("product_id");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFF) {
        return value.get<std::uint16_t>();
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        unsigned long id = 0;
        try {
            id = std::stoul(text, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == text.size() && !text.empty() && id <= 0xFFFF) {
            return static_cast<std::uint16_t>(id);
        }
    }
    Fail(where + ".product_id", "not a 16-bit product id");
}

TouchAction Action(const json& event, const std::string& where) {
    const std::string action = event.value("action", std::string("move"));
    if (action == "down")
        return TouchAction::Down;
    if (action == "move")
        return TouchAction::Move;
    if (action == "up")
        return TouchAction::Up;
    Fail(where + ".action", "must be down, move or up");
}

platform::WindowsVersion Version(const json& machine) {
    platform::WindowsVersion version;
    if (!machine.contains("windows")) {
        return version;
    }
    const json& value = machine.at("windows");
    if (!value.is_string()) {
        Fail("machine.windows", "write it as \"MAJOR.MINOR[.BUILD]\"");
    }
    const std::string text = value.get<std::string>();
    unsigned major = 0, minor = 0, build = 0;
    char tail = 0;
    const int got = std::sscanf(text.c_str(), "%u.%u.%u%c", &major, &minor, &build, &tail);
    if (got < 2 || got > 3 || major > 99 || minor > 99) {
        Fail("machine.windows", "write it as \"MAJOR.MINOR[.BUILD]\"");
    }
    version = {major, minor, got == 3 ? build : 0};
    return version;
}

Monitor ParseMonitor(const json& m, const std::string& where) {
    Monitor monitor;
    monitor.x = Number<std::int32_t>(m, "x", 0, where, -32768, 32767);
    monitor.y = Number<std::int32_t>(m, "y", 0, where, -32768, 32767);
    monitor.width = Number<std::int32_t>(m, "width", 1920, where, 1, 16384);
    monitor.height = Number<std::int32_t>(m, "height", 1080, where, 1, 16384);
    monitor.orientation = Number<std::uint32_t>(m, "orientation", 0, where, 0, 270);
    if (monitor.orientation % 90 != 0) {
        Fail(where + ".orientation", "must be 0, 90, 180 or 270");
    }
    return monitor;
}

Device ParseDevice(const json& d, const std::string& where) {
    if (!d.is_object()) {
        Fail(where, "not an object");
    }
    Device device;
    device.name = d.value("name", where);
    device.bus = d.value("bus", std::string("usb"));
    if (device.bus != "usb" && device.bus != "serial") {
        Fail(where + ".bus", "must be usb or serial");
    }
    device.productId = ProductId(d, where);
    device.family = d.value("family", std::string());
    if (!device.family.empty() && !sim::FamilyFromName(device.family)) {
        Fail(where + ".family", "must be legacy, point-frame, 84, 84L, 85, 85alt, 86 or 87");
    }
    // Overrides are checked here, on blocks of no consequence, so that a bad one is refused
    // before any machine boots.
    device.screenProperty = d.value("screen_property", json::object());
    yol::ScreenProperty screen{};
    ApplyScreenPropertyOverrides(device.screenProperty, screen, where + ".screen_property");
    device.keyLayout = d.value("key_layout", json::object());
    yol::KeyLayout layout{};
    ApplyKeyLayoutOverrides(device.keyLayout, layout, where + ".key_layout");
    device.firmwareVersion = d.value("firmware_version", std::string());
    if (!device.firmwareVersion.empty() && !IsFirmwareCharacters(device.firmwareVersion)) {
        Fail(where + ".firmware_version", "must be two digits, as \"46\"");
    }
    if (d.contains("replay")) {
        device.replayFile = d.at("replay").get<std::string>();
        if (d.contains("touches")) {
            Fail(where + ".replay", "give touches or a replay file, not both");
        }
    }
    const json script = d.value("touches", json::array());
    if (!script.is_array()) {
        Fail(where + ".touches", "not an array");
    }
    for (std::size_t i = 0; i < script.size(); ++i) {
        const std::string at = where + ".touches[" + std::to_string(i) + "]";
        const json& e = script[i];
        TouchEvent event;
        event.finger = Number<std::uint32_t>(e, "finger", 0, at, 0, 63);
        event.tMs = Number<std::uint32_t>(e, "t_ms", 0, at, 0, 24u * 3600 * 1000);
        event.xMm = Number<double>(e, "x_mm", 0, at, -10000, 10000);
        event.yMm = Number<double>(e, "y_mm", 0, at, -10000, 10000);
        event.action = Action(e, at);
        device.script.push_back(event);
    }
    return device;
}

Scenario ParseScenarioJson(const std::string& jsonText) {
    const json root = json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object()) {
        Fail("file", "not a JSON object");
    }
    Scenario scenario;
    scenario.name = root.value("name", std::string("scenario"));
    const json machine = root.value("machine", json::object());
    scenario.windows = Version(machine);
    scenario.languageId = Number<std::uint16_t>(machine, "language", 1033, "machine", 1, 0xFFFF);
    const json monitors = machine.value("monitors", json::array({json::object()}));
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        scenario.monitors.push_back(
            ParseMonitor(monitors[i], "machine.monitors[" + std::to_string(i) + "]"));
    }
    const json devices = root.value("devices", json::array());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        scenario.devices.push_back(ParseDevice(devices[i], "devices[" + std::to_string(i) + "]"));
    }
    scenario.durationMs = Number<std::uint32_t>(root, "duration_ms", 0, "scenario", 0, 3600000);
    return scenario;
}

}  // namespace

Scenario DefaultScenario() {
    Scenario scenario;
    scenario.monitors.push_back(Monitor{});
    Device device;
    device.name = "touchscreen0";
    device.productId = 0x80;
    // Two fingers come down, spread apart and lift.
    device.script = {
        {0, 100, 200, 150, TouchAction::Down}, {1, 120, 400, 250, TouchAction::Down},
        {0, 200, 150, 120, TouchAction::Move}, {1, 200, 450, 280, TouchAction::Move},
        {0, 300, 100, 100, TouchAction::Move}, {1, 300, 500, 300, TouchAction::Move},
        {0, 400, 100, 100, TouchAction::Up},   {1, 420, 500, 300, TouchAction::Up},
    };
    scenario.devices.push_back(device);
    return scenario;
}

Scenario ParseScenario(const std::string& jsonText) {
    try {
        return ParseScenarioJson(jsonText);
    } catch (const json::exception& error) {
        Fail("file", error.what());
    }
}

}  // namespace yolsim
