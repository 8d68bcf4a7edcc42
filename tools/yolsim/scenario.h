// A yolsim scenario: the machine to boot, the devices to attach and what happens to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devicelib/discovery/device_path.h"
#include "platform/core/os_identity.h"

namespace yolsim {

struct Monitor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::uint32_t orientation = 0;  // 0, 90, 180 or 270 degrees
};

enum class TouchAction { Down, Move, Up };

// One step of a finger's script.
struct TouchEvent {
    std::uint32_t finger = 0;
    std::uint32_t tMs = 0;
    double xMm = 0;
    double yMm = 0;
    TouchAction action = TouchAction::Down;
};

// The primary display turns to this orientation at this moment of play.
struct DisplayChange {
    std::uint32_t tMs = 0;
    std::uint32_t orientation = 0;  // 0, 90, 180 or 270 degrees
};

// A service of the package installed before play and started at this moment of play.
struct ServiceStart {
    std::string name;
    std::uint32_t tMs = 0;
};

// The machine sleeps or wakes at this moment of play.
enum class PowerAction { Suspend, Resume };
struct PowerStep {
    std::uint32_t tMs = 0;
    PowerAction action = PowerAction::Suspend;
};

struct Device {
    std::string name;
    std::string bus = "usb";  // "usb", "serial" or "hid"
    std::uint16_t productId = 0x80;
    std::string family;  // controller preset name ("84L", ...); empty: by product id
    nlohmann::json screenProperty = nlohmann::json::object();  // field overrides
    nlohmann::json keyLayout = nlohmann::json::object();       // field overrides
    std::string firmwareVersion;  // two digits: the product serial's firmware characters
    std::vector<TouchEvent> script;
    std::optional<std::string> replayFile;  // recorded transfers in place of a script
    // DriverConfig fields by their registry names, set through the driver before play.
    nlohmann::json driverConfig = nlohmann::json::object();
    // A serial touchscreen: its controller, its COM port and what the port stands on ("pty",
    // "memory", or the path of a host terminal whose far end an outside program serves).
    std::string controller = "standard";  // or "alternate"
    int com = 1;
    std::string port = "pty";
    // A HID touchscreen's frame sees the finger this far (mm) right of and below where it is on
    // the screen, as a frame mounted off centre; a calibration takes it out.
    double frameShiftXMm = 0;
    double frameShiftYMm = 0;
    bool IsSerial() const { return bus == "serial"; }
    // A touchscreen whose own firmware answers the HID class (product 0x81 or a Windows 8 family
    // id), served by the system's generic HID driver.
    bool IsFirmwareHid() const { return bus == "hid"; }
    bool OnHostTerminal() const { return IsSerial() && port != "pty" && port != "memory"; }
};

// A calibration before play, through the calibration window (areas 0: the whole monitor, 1: a
// region of the type, 4: the quadrants).
struct CalibrationPlan {
    std::size_t device = 0;  // index in the scenario's devices
    int areas = 0;
    int regionType = 0;
    int points = 4;                 // 4 or 25 (the driver's CalibrateType)
    std::uint32_t orientation = 0;  // 0, 90, 180 or 270 degrees
    bool confirm = true;            // OK, else Cancel
};

// The control panel YolCpl started before play and driven step by step: a click on the item of a
// hit code or at a point of its window, wheel notches, the caption's close box, the tray icon, a
// finger on the touchscreen laid over a monitor, a key, a calibration from its Calibration tab
// (the whole-screen button, or the region button for the region earlier clicks chose) with the
// finger on each target of the calibration window. YolCplClassic takes clicks on a
// control of its dialog on top (by id) or at a point of it, and keys.
struct PanelStep {
    enum class Kind {
        Click,
        ClickAt,
        Wheel,
        CloseBox,
        MinimizeBox,
        Tray,
        Touch,
        Key,
        Report,
        Calibrate
    };
    Kind kind = Kind::Click;
    int code = 0;             // Click: YolCpl's hit code 1..57, or the classic dialog's control id
    int x = 0, y = 0;         // ClickAt: client coordinates
    int notches = 0;          // Wheel
    std::string trayAction;   // Tray: "double_click", "setting" or "exit"
    std::size_t monitor = 0;  // Touch: the monitor whose touchscreen is touched
    double touchX = 0.5;      // Touch: share of the screen's width and height
    double touchY = 0.5;
    std::string key;              // Key: "enter" or "escape" (classic: also "tab", "up", "down")
    CalibrationPlan calibration;  // Calibrate: device, areas 0 or 1, points, OK or Cancel
};

enum class PanelProgram { YolCpl, YolCplClassic };

// The answers a scenario gives the panel's message boxes, by name (IDOK, IDCANCEL, ...).
inline constexpr std::pair<const char*, int> kMessageBoxAnswers[] = {
    {"ok", 1}, {"cancel", 2}, {"abort", 3}, {"retry", 4}, {"ignore", 5}, {"yes", 6}, {"no", 7}};

struct PanelPlan {
    PanelProgram program = PanelProgram::YolCpl;
    std::vector<PanelStep> steps;
    // Answers to the panel's message boxes in the order they show; a box beyond them is
    // answered with its default button.
    std::vector<int> messageBoxAnswers;
};

inline constexpr std::size_t kMaxPanelSteps = 10000;

struct Scenario {
    std::string name = "default";
    platform::WindowsVersion windows;
    std::uint16_t languageId = 1033;
    std::vector<Monitor> monitors;
    std::vector<Device> devices;
    std::uint32_t durationMs = 0;  // 0: until the last scripted event plus a settle time
    // Programs of the package started before play ("YolSvc").
    std::vector<std::string> programs;
    std::vector<DisplayChange> displayChanges;
    std::vector<ServiceStart> services;
    std::vector<PowerStep> powerSteps;  // in time order, suspend and resume taking turns
    std::optional<CalibrationPlan> calibration;
    std::optional<PanelPlan> panel;
};

// The programs a scenario may start.
inline constexpr const char* kKnownPrograms[] = {"YolSvc"};
inline constexpr std::size_t kMaxDisplayChanges = 1000;
// The services a scenario may install and start.
inline constexpr const char* kKnownServices[] = {"Rayminder", "Napwatch", "Linkfitter"};
inline constexpr std::size_t kMaxPowerSteps = 1000;

// Limits of a scenario: as many touchscreens as the library lists, a day of script.
inline constexpr std::size_t kMaxDevices = devicelib::kMaxListedPaths;
inline constexpr std::size_t kMaxMonitors = 16;
inline constexpr std::size_t kMaxTouchSteps = 100000;
inline constexpr std::uintmax_t kMaxScenarioBytes = 16u << 20;
inline constexpr std::uint32_t kMaxFinger = 63;
inline constexpr std::uint32_t kMaxTimeMs = 24u * 3600 * 1000;
inline constexpr int kMaxComNumber = 256;
inline constexpr double kMaxFrameShiftMm = 100;

// "MAJOR.MINOR" or "MAJOR.MINOR.BUILD", each part a decimal number (major and minor up to 99).
inline constexpr const char* kWindowsVersionForms =
    "write it as MAJOR.MINOR or MAJOR.MINOR.BUILD: 6.1 for Windows 7, 10.0 for Windows 10, "
    "10.0.22000 for Windows 11";
std::optional<platform::WindowsVersion> ParseWindowsVersion(const std::string& text);

// The built-in scenario: one 0x80 touchscreen on one 1920x1080 monitor with a two-finger gesture.
Scenario DefaultScenario();

// Parses a scenario; throws std::invalid_argument naming the offending field on bad input.
Scenario ParseScenario(const std::string& jsonText);

}  // namespace yolsim
