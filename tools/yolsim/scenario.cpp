/*
 * Turns a scenario's JSON text into a Scenario and refuses anything it cannot play with
 * std::invalid_argument, whose message is "scenario: " plus a dotted path to the offending value
 * and what is wrong with it. ParseScenarioJson reads the sections in a fixed order: the machine
 * and its monitors, the devices (each through ParseDevice and its bus-specific passes), the
 * duration, display changes, programs, services and power steps, then the calibration and panel.
 * The calibration and panel come last because they look up devices and monitors already parsed.
 * Number, String and Array return a fallback for a missing key and fail on a wrong type or range,
 * and CheckObject refuses unknown keys with a "did you mean" hint.
 */
#include "scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "block_overrides.h"
#include "controller/controller_family.h"
#include "yol/product_ids.h"
#include "yol/text_reading.h"

namespace yolsim {
namespace {

using nlohmann::json;

// Array returns its fallback by reference, so a missing list needs a fallback that outlives the
// call; this static empty array is that fallback.
const json kEmptyArray = json::array();
// Touch coordinates may be negative, so a touch is bounded to -kMaxMm..kMaxMm on each axis.
constexpr double kMaxMm = 10000;

// [[noreturn]] lets callers such as ProductId, Action and ParseScenario end in a Fail call without
// a return statement.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::invalid_argument("scenario: " + where + ": " + what);
}

// Letters to change, add or drop to turn one key into another, for "did you mean".
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // Levenshtein distance kept in one row. Example: "widht" against "width" swaps two letters,
    // which costs two substitutions, so the distance is 2 and "width" is suggested.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous row's value at j-1, read before row[j-1] was overwritten
        // on this pass.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // These are deletion, insertion and substitution; substitution costs nothing when the
            // two letters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Checks that `value` is an object whose keys are all in `known`: a misspelt key is an error,
// not a setting silently left at its default.
void CheckObject(const json& value, const std::string& where,
                 std::initializer_list<const char*> known) {
    if (!value.is_object())
        Fail(where, std::string("not an object but ") + value.type_name());
    for (const auto& item : value.items()) {
        const std::string& key = item.key();
        // An exact match is accepted; only a key missing from `known` goes on to the hint search.
        if (std::find_if(known.begin(), known.end(), [&key](const char* k) { return key == k; }) !=
            known.end())
            continue;
        std::string what = "unknown key";
        for (const char* k : known)
            if (EditDistance(key, k) <= 2 || std::string_view(k).starts_with(key)) {
                what += std::string(" (did you mean ") + k + "?)";
                break;
            }
        // The key comes from the file, so it is shown through yol::EscapedForDisplay, as other
        // names from the file are.
        Fail(where + "." + yol::EscapedForDisplay(key), what);
    }
}

std::string Path(const std::string& where, const char* key) {
    // A top-level key gets no leading dot, so a message reads "duration_ms" and not
    // ".duration_ms".
    return where.empty() ? key : where + "." + key;
}

// The fallback is returned unchecked, so callers pass one that already lies in min..max.
template <class T>
T Number(const json& object, const char* key, T fallback, const std::string& where, T min, T max) {
    if (!object.contains(key))
        return fallback;
    const json& value = object.at(key);
    if (!value.is_number())
        Fail(Path(where, key), std::string("not a number but ") + value.type_name());
    // Every JSON number, whole or not, is read as a double first, so one range check serves both
    // integral and floating T.
    const double d = value.get<double>();
    // The range is checked before wholeness, so 1e12 given for a 32-bit field reports "out of
    // range" rather than "not a whole number". Bounds are printed through json, e.g. "out of range
    // 1..16384".
    if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)))
        Fail(Path(where, key), "out of range " + json(min).dump() + ".." + json(max).dump());
    if constexpr (std::is_integral_v<T>) {
        if (d != std::floor(d))
            Fail(Path(where, key), "not a whole number");
    }
    // The cast runs only after the range (and, for integers, wholeness) checks pass, so the value
    // fits T.
    return static_cast<T>(d);
}

std::string String(const json& object, const char* key, const std::string& fallback,
                   const std::string& where) {
    if (!object.contains(key))
        return fallback;
    const json& value = object.at(key);
    if (!value.is_string())
        Fail(Path(where, key), std::string("not a string but ") + value.type_name());
    return value.get<std::string>();
}

const json& Array(const json& object, const char* key, const std::string& where,
                  const json& fallback) {
    // When the key is present, the returned reference points into `object`, so it stays valid only
    // while `object` lives.
    if (!object.contains(key))
        return fallback;
    const json& value = object.at(key);
    if (!value.is_array())
        Fail(Path(where, key), std::string("not an array but ") + value.type_name());
    return value;
}

// Product ids are written as numbers or as "0x84".
std::uint16_t ProductId(const json& device, const std::string& where) {
    // A missing product id gives 0x80, the same id DefaultScenario uses. A serial or HID device
    // may replace it later in ParseDevice.
    if (!device.contains("product_id")) {
        return 0x80;
    }
    const json& value = device.at("product_id");
    // Only unsigned integers up to 0xFFFF are taken as numbers. Negative numbers and fractions
    // fall through to the failure at the end.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFF) {
        return value.get<std::uint16_t>();
    }
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        unsigned long id = 0;
        try {
            // Base 0 accepts "0x84" as hex and "132" as decimal. stoul throws when there are no
            // digits or the value overflows, and the catch then forces the failure below.
            id = std::stoul(text, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        // The whole text must be consumed, so "0x84 " with a trailing space is refused.
        if (used == text.size() && !text.empty() && id <= 0xFFFF) {
            return static_cast<std::uint16_t>(id);
        }
    }
    Fail(where + ".product_id", "not a 16-bit product id");
}

TouchAction Action(const json& event, const std::string& where) {
    // A touch step without an action is a move.
    const std::string action = String(event, "action", "move", where);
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
    // A missing "windows" key gives a default-constructed WindowsVersion. A number or an
    // unparseable string fails with the accepted forms in kWindowsVersionForms.
    if (!machine.contains("windows")) {
        return version;
    }
    const json& value = machine.at("windows");
    const auto parsed =
        value.is_string() ? ParseWindowsVersion(value.get<std::string>()) : std::nullopt;
    if (!parsed) {
        Fail("machine.windows", kWindowsVersionForms);
    }
    return *parsed;
}

Monitor ParseMonitor(const json& m, const std::string& where) {
    CheckObject(m, where, {"x", "y", "width", "height", "orientation"});
    Monitor monitor;
    monitor.x = Number<std::int32_t>(m, "x", 0, where, -32768, 32767);
    monitor.y = Number<std::int32_t>(m, "y", 0, where, -32768, 32767);
    // A monitor given as {} is 1920 by 1080 at the origin, unrotated.
    monitor.width = Number<std::int32_t>(m, "width", 1920, where, 1, 16384);
    monitor.height = Number<std::int32_t>(m, "height", 1080, where, 1, 16384);
    monitor.orientation = Number<std::uint32_t>(m, "orientation", 0, where, 0, 270);
    // The range check admits 0..270, and this check then refuses anything between the right
    // angles, such as 45.
    if (monitor.orientation % 90 != 0) {
        Fail(where + ".orientation", "must be 0, 90, 180 or 270");
    }
    return monitor;
}

TouchEvent ParseTouch(const json& e, const std::string& at) {
    CheckObject(e, at, {"finger", "t_ms", "x_mm", "y_mm", "action"});
    TouchEvent event;
    // The finger, time and position default to 0 and the action to move, so a step given as {}
    // moves finger 0 to 0,0 at time 0.
    event.finger = Number<std::uint32_t>(e, "finger", 0, at, 0, kMaxFinger);
    event.tMs = Number<std::uint32_t>(e, "t_ms", 0, at, 0, kMaxTimeMs);
    event.xMm = Number<double>(e, "x_mm", 0, at, -kMaxMm, kMaxMm);
    event.yMm = Number<double>(e, "y_mm", 0, at, -kMaxMm, kMaxMm);
    event.action = Action(e, at);
    return event;
}

// What the serial bus's touch devices are, whatever their controller.
using yol::kSerialProductId;

// The serial device's controller, COM number and port; refused on a USB device, as is what a
// serial device cannot have (a USB family, a recording of USB transfers).
void ParseSerialFields(const json& d, const std::string& where, Device& device) {
    // A non-serial device only has the serial keys refused here. The serial branch below sets the
    // device's product id, controller, COM number and port.
    if (!device.IsSerial()) {
        for (const char* key : {"controller", "com", "port"})
            if (d.contains(key))
                Fail(where + "." + key, "only a serial device has it");
        return;
    }
    for (const char* key : {"family", "replay", "product_id"})
        if (d.contains(key))
            Fail(where + "." + key, "a serial device has none");
    // This overwrites whatever ProductId returned. "product_id" was refused just above, so the
    // returned value was the 0x80 default.
    device.productId = kSerialProductId;
    device.controller = String(d, "controller", "standard", where);
    if (device.controller != "standard" && device.controller != "alternate")
        Fail(where + ".controller", "must be standard or alternate");
    // The COM number is 1..kMaxComNumber and defaults to COM1.
    device.com = Number<int>(d, "com", 1, where, 1, kMaxComNumber);
    device.port = String(d, "port", "pty", where);
    // When OnHostTerminal() holds, the port must start with '/'; an empty port is refused in every
    // case.
    if (device.port.empty() || (device.OnHostTerminal() && device.port.front() != '/'))
        Fail(where + ".port", "must be pty, memory or the absolute path of a host terminal");
    // On a host terminal the touches come from outside, so a touch script would contradict them.
    if (device.OnHostTerminal() && d.contains("touches"))
        Fail(where + ".touches", "the outside program on " + device.port + " sends the touches");
}

// A HID touchscreen's firmware keeps its own calibration and settings: it is product 0x81 (the
// default) or of the Windows 8 family, and takes neither a family, a replay of USB transfers nor
// the drivers' settings.
void ParseFirmwareHidFields(const json& d, const std::string& where, Device& device) {
    // A non-HID device only has frame_shift_mm refused here.
    if (!device.IsFirmwareHid()) {
        if (d.contains("frame_shift_mm"))
            Fail(where + ".frame_shift_mm", "only a hid device has it");
        return;
    }
    for (const char* key : {"family", "replay", "driver_config"})
        if (d.contains(key))
            Fail(where + "." + key, "a hid device has none");
    // A HID device without a product id becomes yol::kStandardProductId, overriding the 0x80 that
    // ProductId returned.
    if (!d.contains("product_id"))
        device.productId = yol::kStandardProductId;
    if (device.productId != yol::kStandardProductId && !yol::IsWin8ProductId(device.productId))
        Fail(where + ".product_id",
             "a hid device is product 0x81 or of the Windows 8 family (0x7000..0x8FFF, 0x8C, "
             "0x8D, 0x8F, 0x91, 0x97, 0x9A, 0xA5, 0xA6, 0xAC, 0xB3, 0xB7, 0xF1, 0xF3)");
    if (d.contains("frame_shift_mm")) {
        const json& shift = d.at("frame_shift_mm");
        // Each shift component must be a number whose absolute value is at most kMaxFrameShiftMm.
        const auto inRange = [](const json& v) {
            return v.is_number() && std::abs(v.get<double>()) <= kMaxFrameShiftMm;
        };
        if (!shift.is_array() || shift.size() != 2 || !inRange(shift[0]) || !inRange(shift[1]))
            Fail(where + ".frame_shift_mm", "must be [x, y] in mm, each -100..100");
        // Both components are read only after both passed the checks above.
        device.frameShiftXMm = shift[0].get<double>();
        device.frameShiftYMm = shift[1].get<double>();
    }
}

std::string Hex(unsigned value) {
    char text[8];
    // The value is masked to 16 bits, so at most "0x" plus four digits and the terminator fill the
    // 8 bytes. 0x84 prints as "0x84" and 0x7000 as "0x7000".
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFFF);
    return text;
}

// A family is made by one product id: without one the device takes the family's, and another is
// a contradiction (the driver would bring the controller up as the product it names).
void ApplyFamily(const json& d, const std::string& where, Device& device) {
    const auto family = sim::FamilyFromName(device.family);
    // Serial and HID devices refuse "family" earlier, so this runs only for a USB device with a
    // family name.
    if (!family)
        Fail(where + ".family", "must be legacy, point-frame, 84, 84L, 85, 85alt, 86 or 87");
    const std::uint16_t implied = sim::PresetOf(*family).productId;
    // Without a product_id key, the 0x80 default from ProductId is replaced by the family's id. A
    // given id must equal the family's, and the error quotes both ids in Hex form.
    if (!d.contains("product_id"))
        device.productId = implied;
    else if (device.productId != implied)
        Fail(where + ".product_id", "product id " + Hex(device.productId) + " is not family " +
                                        device.family + "'s, whose product id is " + Hex(implied));
}

// The order of steps matters: the bus is checked before ParseSerialFields and
// ParseFirmwareHidFields run, and the product id is read before them so that they and ApplyFamily
// can replace or check it.
Device ParseDevice(const json& d, const std::string& where) {
    CheckObject(
        d, where,
        {"name", "bus", "product_id", "family", "screen_property", "key_layout", "firmware_version",
         "replay", "touches", "driver_config", "controller", "com", "port", "frame_shift_mm"});
    Device device;
    // An unnamed device is named by its path, e.g. "devices[2]". The uniqueness check in
    // ParseScenarioJson then applies to that name too.
    device.name = String(d, "name", where, where);
    device.bus = String(d, "bus", "usb", where);
    if (device.bus != "usb" && device.bus != "serial" && device.bus != "hid") {
        Fail(where + ".bus", "must be usb, serial or hid");
    }
    device.productId = ProductId(d, where);
    ParseSerialFields(d, where, device);
    ParseFirmwareHidFields(d, where, device);
    device.family = String(d, "family", "", where);
    if (!device.family.empty())
        ApplyFamily(d, where, device);
    // Overrides are checked here, on blocks of no consequence, so that a bad one is refused
    // before any machine boots.
    device.screenProperty = d.value("screen_property", json::object());
    // The overrides are applied to default-constructed throwaway structs only to validate them;
    // the device keeps only the JSON, which is applied again later.
    yol::ScreenProperty screen{};
    ApplyScreenPropertyOverrides(device.screenProperty, screen, where + ".screen_property");
    device.keyLayout = d.value("key_layout", json::object());
    yol::KeyLayout layout{};
    ApplyKeyLayoutOverrides(device.keyLayout, layout, where + ".key_layout");
    device.driverConfig = d.value("driver_config", json::object());
    yol::DriverConfig settings{};
    ApplyDriverConfigOverrides(device.driverConfig, settings, where + ".driver_config");
    device.firmwareVersion = String(d, "firmware_version", "", where);
    // An empty firmware version means none was given, and only a non-empty one is checked.
    if (!device.firmwareVersion.empty() && !IsFirmwareCharacters(device.firmwareVersion)) {
        Fail(where + ".firmware_version", "must be two digits, as \"46\"");
    }
    if (d.contains("replay")) {
        device.replayFile = String(d, "replay", "", where);
        // replayFile is optional and set only when the key exists, so dereferencing it here is
        // valid.
        if (device.replayFile->empty())
            Fail(where + ".replay", "an empty file name");
        if (d.contains("touches")) {
            Fail(where + ".replay", "give touches or a replay file, not both");
        }
    }
    // With no "touches" key the script is empty. The step count is checked before any step is
    // parsed.
    const json& script = Array(d, "touches", where, kEmptyArray);
    if (script.size() > kMaxTouchSteps)
        Fail(where + ".touches",
             std::to_string(script.size()) + " steps; at most " + std::to_string(kMaxTouchSteps));
    for (std::size_t i = 0; i < script.size(); ++i) {
        device.script.push_back(
            ParseTouch(script[i], where + ".touches[" + std::to_string(i) + "]"));
    }
    return device;
}

// Line and column (from 1) of a byte offset of the text.
std::pair<std::size_t, std::size_t> LineAndColumn(const std::string& text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

json ParseJson(const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::parse_error& error) {
        // The byte the parser stopped at is one past the offending one; show the text there
        // escaped, never the library's message with the raw bytes in it.
        const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
        const auto [line, column] = LineAndColumn(text, at);
        // The excerpt runs from up to 10 bytes before the error to up to 10 bytes after it. For
        // example, byte 25 gives at 24, from 14 and a 20-byte excerpt; substr trims it at the
        // text's end.
        const std::size_t from = at >= 10 ? at - 10 : 0;
        std::string what = "line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": JSON syntax error";
        // An error offset at or past the end means the parser ran out of text, so there is nothing
        // to quote.
        if (at < text.size())
            what +=
                " near \"" +
                yol::EscapedForDisplay(std::string_view(text).substr(from, at - from + 10), 20) +
                "\"";
        else
            what += ": the text ends too early";
        throw std::invalid_argument("scenario: " + what);
    }
}

// A calibration before play, or (fromPanel) one the panel's Calibration tab starts: the panel
// chooses the region and the orientation itself, and calibrates the whole monitor or one region.
CalibrationPlan ParseCalibration(const json& value, const Scenario& scenario,
                                 const std::string& at = "calibration", bool fromPanel = false) {
    // The panel form refuses region_type and orientation and allows areas of only 0 or 1, since
    // the panel chooses those itself.
    if (fromPanel)
        CheckObject(value, at, {"device", "areas", "points", "end"});
    else
        CheckObject(value, at, {"device", "areas", "region_type", "points", "orientation", "end"});
    CalibrationPlan plan;
    const std::string device = String(value, "device", "", at);
    // A named device is looked up among the devices already parsed, which is why calibration and
    // panel are read after the device list.
    if (!device.empty()) {
        const auto found = std::find_if(scenario.devices.begin(), scenario.devices.end(),
                                        [&device](const Device& d) { return d.name == device; });
        if (found == scenario.devices.end())
            Fail(at + ".device", "no device named " + yol::EscapedForDisplay(device));
        plan.device = static_cast<std::size_t>(found - scenario.devices.begin());
    } else if (scenario.devices.empty()) {
        Fail(at, "there is no device to calibrate");
    }
    // The device is checked after the lookup, whether it was named or defaulted. A serial device
    // is refused.
    if (scenario.devices[plan.device].IsSerial())
        Fail(at + ".device", "the calibration runs on a USB or HID touchscreen");
    plan.areas = Number<int>(value, "areas", 0, at, 0, fromPanel ? 1 : 4);
    // The range check admits 2 and 3, which this check refuses with the meaning of each allowed
    // value.
    if (plan.areas != 0 && plan.areas != 1 && plan.areas != 4)
        Fail(at + ".areas", "must be 0 (the whole monitor), 1 (a region) or 4 (quadrants)");
    plan.regionType = Number<int>(value, "region_type", 0, at, 0, 4);
    // Only 4 and 25 points are allowed; the range 4..25 first rules out values outside both.
    plan.points = Number<int>(value, "points", 4, at, 4, 25);
    if (plan.points != 4 && plan.points != 25)
        Fail(at + ".points", "must be 4 or 25");
    plan.orientation = Number<std::uint32_t>(value, "orientation", 0, at, 0, 270);
    if (plan.orientation % 90 != 0)
        Fail(at + ".orientation", "must be 0, 90, 180 or 270");
    const std::string end = String(value, "end", "ok", at);
    if (end != "ok" && end != "cancel")
        Fail(at + ".end", "must be ok or cancel");
    // "ok" confirms the calibration and "cancel" abandons it.
    plan.confirm = end == "ok";
    return plan;
}

PanelStep ParsePanelStep(const json& value, const std::string& at, const Scenario& scenario,
                         PanelProgram program) {
    // The touch step checks its monitor index against the monitors already parsed.
    const std::size_t monitors = scenario.monitors.size();
    CheckObject(value, at,
                {"click", "click_at", "wheel", "close_box", "minimize_box", "tray", "touch", "key",
                 "report", "calibrate"});
    // Together with CheckObject, this makes each step one key out of the ten listed, which is why
    // the final else in the chain below can only be "tray".
    if (value.size() != 1)
        Fail(at,
             "give one of click, click_at, wheel, close_box, minimize_box, tray, touch, key, "
             "report or calibrate");
    // The classic program accepts only four step kinds, and only it accepts minimize_box.
    const bool classic = program == PanelProgram::YolCplClassic;
    if (classic && !value.contains("click") && !value.contains("click_at") &&
        !value.contains("key") && !value.contains("minimize_box"))
        Fail(at, "YolCplClassic takes click, click_at, key and minimize_box");
    if (!classic && value.contains("minimize_box"))
        Fail(at + ".minimize_box", "only YolCplClassic has a minimise box");
    PanelStep step;
    if (value.contains("calibrate")) {
        step.kind = PanelStep::Kind::Calibrate;
        step.calibration =
            ParseCalibration(value.at("calibrate"), scenario, at + ".calibrate", true);
    } else if (value.contains("click")) {
        step.kind = PanelStep::Kind::Click;
        // The click code's range depends on the program: 1..65535 for YolCplClassic, 1..57
        // otherwise. The fallback 0 is never used because the key is present.
        step.code = classic ? Number<int>(value, "click", 0, at, 1, 65535)
                            : Number<int>(value, "click", 0, at, 1, 57);
    } else if (value.contains("click_at")) {
        const json& point = value.at("click_at");
        // Both coordinates must be JSON integers; fractions are refused.
        if (!point.is_array() || point.size() != 2 || !point[0].is_number_integer() ||
            !point[1].is_number_integer())
            Fail(at + ".click_at", "must be [x, y] in the window's client pixels");
        step.kind = PanelStep::Kind::ClickAt;
        step.x = point[0].get<int>();
        step.y = point[1].get<int>();
        if (step.x < 0 || step.y < 0 || step.x > 16384 || step.y > 16384)
            Fail(at + ".click_at", "out of range 0..16384");
    } else if (value.contains("wheel")) {
        step.kind = PanelStep::Kind::Wheel;
        step.notches = Number<int>(value, "wheel", 0, at, -100, 100);
        // A wheel step must turn at least one notch in either direction, up to 100.
        if (step.notches == 0)
            Fail(at + ".wheel", "must turn at least one notch");
    } else if (value.contains("close_box")) {
        // Only the boolean true is accepted here.
        if (value.at("close_box") != true)
            Fail(at + ".close_box", "must be true");
        step.kind = PanelStep::Kind::CloseBox;
    } else if (value.contains("minimize_box")) {
        if (value.at("minimize_box") != true)
            Fail(at + ".minimize_box", "must be true");
        step.kind = PanelStep::Kind::MinimizeBox;
    } else if (value.contains("touch")) {
        const std::string where = at + ".touch";
        const json& touch = value.at("touch");
        CheckObject(touch, where, {"monitor", "x", "y"});
        step.kind = PanelStep::Kind::Touch;
        // The index is bounded first by kMaxMonitors and then by the scenario's own monitor count.
        // For example, monitor 1 on a one-monitor machine fails with "there are 1 monitors".
        step.monitor = Number<std::size_t>(touch, "monitor", 0, where, 0, kMaxMonitors - 1);
        if (step.monitor >= monitors)
            Fail(where + ".monitor", "there are " + std::to_string(monitors) + " monitors");
        // The touch position is a fraction of the monitor, and a missing coordinate defaults to
        // 0.5.
        step.touchX = Number<double>(touch, "x", 0.5, where, 0.0, 1.0);
        step.touchY = Number<double>(touch, "y", 0.5, where, 0.0, 1.0);
    } else if (value.contains("key")) {
        step.kind = PanelStep::Kind::Key;
        step.key = String(value, "key", "", at);
        // Enter and escape are valid for both programs; tab, up and down are valid only for
        // YolCplClassic.
        const bool classicKey = step.key == "tab" || step.key == "up" || step.key == "down";
        if (step.key != "enter" && step.key != "escape" && !(classic && classicKey))
            Fail(at + ".key",
                 classic ? "must be enter, escape, tab, up or down" : "must be enter or escape");
    } else if (value.contains("report")) {
        if (value.at("report") != true)
            Fail(at + ".report", "must be true");
        step.kind = PanelStep::Kind::Report;
    } else {
        step.kind = PanelStep::Kind::Tray;
        step.trayAction = String(value, "tray", "", at);
        if (step.trayAction != "double_click" && step.trayAction != "setting" &&
            step.trayAction != "exit")
            Fail(at + ".tray", "must be double_click, setting or exit");
    }
    return step;
}

// The panel's program is read before its steps, because each step is validated against
// plan.program.
PanelPlan ParsePanel(const json& value, const Scenario& scenario) {
    CheckObject(value, "panel", {"program", "steps", "message_boxes"});
    PanelPlan plan;
    // A missing program means YolCpl; only YolCplClassic changes plan.program here.
    const std::string program = String(value, "program", "YolCpl", "panel");
    if (program == "YolCplClassic")
        plan.program = PanelProgram::YolCplClassic;
    else if (program != "YolCpl")
        Fail("panel.program", "must be YolCpl or YolCplClassic");
    const json& steps = Array(value, "steps", "panel", kEmptyArray);
    if (steps.size() > kMaxPanelSteps)
        Fail("panel.steps",
             std::to_string(steps.size()) + " steps; at most " + std::to_string(kMaxPanelSteps));
    for (std::size_t i = 0; i < steps.size(); ++i)
        plan.steps.push_back(ParsePanelStep(steps[i], "panel.steps[" + std::to_string(i) + "]",
                                            scenario, plan.program));
    const json& answers = Array(value, "message_boxes", "panel", kEmptyArray);
    if (answers.size() > kMaxPanelSteps)
        Fail("panel.message_boxes", "at most " + std::to_string(kMaxPanelSteps));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        int answer = 0;
        // The entry is compared against every name with no early exit. A non-string entry matches
        // no name, keeps answer at 0 and fails.
        for (const auto& [name, id] : kMessageBoxAnswers)
            answer = answers[i] == name ? id : answer;
        if (answer == 0)
            Fail("panel.message_boxes[" + std::to_string(i) + "]",
                 "must be ok, cancel, abort, retry, ignore, yes or no");
        plan.messageBoxAnswers.push_back(answer);
    }
    return plan;
}

std::vector<ServiceStart> ParseServices(const json& root) {
    std::vector<ServiceStart> services;
    const json& list = Array(root, "services", "", kEmptyArray);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = "services[" + std::to_string(i) + "]";
        CheckObject(list[i], at, {"name", "t_ms"});
        // The name is required, because String's empty fallback would otherwise reach the
        // known-service check.
        if (!list[i].contains("name"))
            Fail(at + ".name", "missing");
        ServiceStart start;
        start.name = String(list[i], "name", "", at);
        const bool known = std::any_of(std::begin(kKnownServices), std::end(kKnownServices),
                                       [&start](const char* s) { return start.name == s; });
        if (!known)
            Fail(at + ".name", "no service named " + yol::EscapedForDisplay(start.name) +
                                   " (Rayminder, Napwatch or Linkfitter)");
        // Each service may start only once. The list need not be in time order, unlike the power
        // steps.
        if (std::any_of(services.begin(), services.end(),
                        [&start](const ServiceStart& s) { return s.name == start.name; }))
            Fail(at + ".name", start.name + " is started once");
        // A service without t_ms starts at time 0.
        start.tMs = Number<std::uint32_t>(list[i], "t_ms", 0, at, 0, kMaxTimeMs);
        services.push_back(start);
    }
    return services;
}

// Sleep and wake take turns from an awake machine, in time order.
std::vector<PowerStep> ParsePowerSteps(const json& machine) {
    std::vector<PowerStep> steps;
    const json& list = Array(machine, "power", "machine", kEmptyArray);
    if (list.size() > kMaxPowerSteps)
        Fail("machine.power",
             std::to_string(list.size()) + " steps; at most " + std::to_string(kMaxPowerSteps));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = "machine.power[" + std::to_string(i) + "]";
        CheckObject(list[i], at, {"t_ms", "action"});
        if (!list[i].contains("action"))
            Fail(at + ".action", "missing (suspend or resume)");
        PowerStep step;
        step.tMs = Number<std::uint32_t>(list[i], "t_ms", 0, at, 0, kMaxTimeMs);
        const std::string action = String(list[i], "action", "", at);
        if (action == "suspend")
            step.action = PowerAction::Suspend;
        else if (action == "resume")
            step.action = PowerAction::Resume;
        else
            Fail(at + ".action", "must be suspend or resume");
        // The machine starts awake and is asleep only when the last accepted step was a suspend.
        const bool asleep = !steps.empty() && steps.back().action == PowerAction::Suspend;
        if (step.action == PowerAction::Resume && !asleep)
            Fail(at + ".action", "resume without a suspend before it");
        if (step.action == PowerAction::Suspend && asleep)
            Fail(at + ".action", "suspend while the machine sleeps");
        // Times may repeat but not go back. For example, suspend at 100 and resume at 100 is
        // accepted, and a list may end asleep.
        if (!steps.empty() && step.tMs < steps.back().tMs)
            Fail(at + ".t_ms", "before the step ahead of it");
        steps.push_back(step);
    }
    return steps;
}

Scenario ParseScenarioJson(const std::string& jsonText) {
    // Parse errors surface from ParseJson with a line and column, before any key is checked.
    const json root = ParseJson(jsonText);
    CheckObject(root, "file",
                {"name", "machine", "devices", "duration_ms", "programs", "services", "calibration",
                 "panel"});
    Scenario scenario;
    scenario.name = String(root, "name", "scenario", "");
    // root.value returns a copy. The references to monitors and changes taken below point into
    // this local copy and stay valid while it lives.
    const json machine = root.value("machine", json::object());
    CheckObject(machine, "machine",
                {"windows", "language", "monitors", "display_changes", "power"});
    scenario.windows = Version(machine);
    // The language must be an integer from 1 to 0xFFFF and defaults to 1033.
    scenario.languageId = Number<std::uint16_t>(machine, "language", 1033, "machine", 1, 0xFFFF);
    // With no "monitors" key, the machine gets a single monitor with every default.
    const json oneMonitor = json::array({json::object()});
    const json& monitors = Array(machine, "monitors", "machine", oneMonitor);
    if (monitors.empty() || monitors.size() > kMaxMonitors)
        Fail("machine.monitors", std::to_string(monitors.size()) + " monitors; give 1 to " +
                                     std::to_string(kMaxMonitors));
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        scenario.monitors.push_back(
            ParseMonitor(monitors[i], "machine.monitors[" + std::to_string(i) + "]"));
    }
    const json& devices = Array(root, "devices", "", kEmptyArray);
    if (devices.size() > kMaxDevices)
        Fail("devices", std::to_string(devices.size()) + " touchscreens; a machine takes at most " +
                            std::to_string(kMaxDevices));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string at = "devices[" + std::to_string(i) + "]";
        Device device = ParseDevice(devices[i], at);
        // Calibrations, panel steps and every line name a device: one name, one device.
        for (std::size_t j = 0; j < scenario.devices.size(); ++j)
            if (scenario.devices[j].name == device.name)
                Fail(at + ".name", yol::EscapedForDisplay(device.name) + " is devices[" +
                                       std::to_string(j) + "]'s name already");
        scenario.devices.push_back(std::move(device));
    }
    // The duration is read after the devices and defaults to 0.
    scenario.durationMs = Number<std::uint32_t>(root, "duration_ms", 0, "", 0, kMaxTimeMs);
    const json& changes = Array(machine, "display_changes", "machine", kEmptyArray);
    if (changes.size() > kMaxDisplayChanges)
        Fail("machine.display_changes", std::to_string(changes.size()) + " changes; at most " +
                                            std::to_string(kMaxDisplayChanges));
    // Display changes are not required to be in time order; each orientation must be a right
    // angle.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::string at = "machine.display_changes[" + std::to_string(i) + "]";
        CheckObject(changes[i], at, {"t_ms", "orientation"});
        DisplayChange change;
        change.tMs = Number<std::uint32_t>(changes[i], "t_ms", 0, at, 0, kMaxTimeMs);
        change.orientation = Number<std::uint32_t>(changes[i], "orientation", 0, at, 0, 270);
        if (change.orientation % 90 != 0)
            Fail(at + ".orientation", "must be 0, 90, 180 or 270");
        scenario.displayChanges.push_back(change);
    }
    const json& programs = Array(root, "programs", "", kEmptyArray);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string at = "programs[" + std::to_string(i) + "]";
        // Each program is a string from kKnownPrograms, started at most once.
        if (!programs[i].is_string())
            Fail(at, "must be a program name");
        const std::string name = programs[i].get<std::string>();
        const bool known = std::any_of(std::begin(kKnownPrograms), std::end(kKnownPrograms),
                                       [&name](const char* p) { return name == p; });
        if (!known)
            Fail(at, "must be YolSvc");
        if (std::find(scenario.programs.begin(), scenario.programs.end(), name) !=
            scenario.programs.end())
            Fail(at, name + " is started once");
        scenario.programs.push_back(name);
    }
    scenario.services = ParseServices(root);
    scenario.powerSteps = ParsePowerSteps(machine);
    // The calibration and panel look up scenario.devices and scenario.monitors, so they must be
    // parsed after them.
    if (root.contains("calibration"))
        scenario.calibration = ParseCalibration(root.at("calibration"), scenario);
    if (root.contains("panel"))
        scenario.panel = ParsePanel(root.at("panel"), scenario);
    return scenario;
}

}  // namespace

// Accepts "major.minor" or "major.minor.build" in decimal, with major and minor at most 99.
// Examples: "10.0" gives {10, 0, 0} and "6.1.7601" gives {6, 1, 7601}.
std::optional<platform::WindowsVersion> ParseWindowsVersion(const std::string& text) {
    std::uint32_t parts[3] = {};
    std::size_t count = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (count < 3) {
        const auto [next, ec] = std::from_chars(at, end, parts[count]);
        // No digits at this point, or a part that overflows 32 bits, rejects the text; so do
        // "10.0." and ".5".
        if (ec != std::errc() || next == at)
            return std::nullopt;
        ++count;
        at = next;
        if (at == end || *at != '.')
            break;
        ++at;
    }
    // A single part such as "10" is refused by count < 2.
    if (at != end || count < 2 || parts[0] > 99 || parts[1] > 99)
        return std::nullopt;
    return platform::WindowsVersion{parts[0], parts[1], count == 3 ? parts[2] : 0};
}

// This scenario is built directly rather than through ParseScenarioJson, so none of its checks
// run. Device fields not set here keep Device's own defaults.
Scenario DefaultScenario() {
    Scenario scenario;
    // The default monitor is a default-constructed Monitor, not one built from ParseMonitor's
    // fallbacks.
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

// The std::invalid_argument errors raised through Fail are not json::exception, so they pass
// through unchanged. A json::exception is replaced by an error that gives only its numeric id.
Scenario ParseScenario(const std::string& jsonText) {
    try {
        return ParseScenarioJson(jsonText);
    } catch (const json::exception& error) {
        // Every type is checked before it is read; this is a last guard, without the library's
        // text (it may quote raw bytes).
        Fail("file", "unreadable (error " + std::to_string(error.id) + ")");
    }
}

}  // namespace yolsim
