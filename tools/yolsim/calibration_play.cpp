/*
 * Plays a calibration inside the simulated machine. PlayCalibration starts a program that opens
 * the touchscreen through the device library, sets the calibration type and monitor id, and runs
 * the calibrater. Meanwhile, PlayCalibrationWindows waits for each calibration dialog and computes
 * its target pixels from the window's rectangle. It touches them with a Finger that plays a touch
 * script through the controller, pictures the monitors, and clicks OK or Cancel. Every wait polls
 * the machine's clock in kCalibrationPollMs steps and calls PlayStop::Check, so a stop throws out
 * of any of them. The program's exit code is the reported result.
 */
#include "calibration_play.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "calibration/calib_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "output_places.h"
#include "panelshared/calibration_start.h"
#include "platform/core/win32_registry.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/display_devices.h"
#include "play_stop.h"
#include "player/calibration_targets.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "yol/product_ids.h"

namespace yolsim {
namespace {

namespace win32 = platform::win32;
using platform::window::Desktop;

// Control ids the dialog's OK and Cancel buttons are found by through GetDlgItem.
constexpr int kOkButton = 5006;
constexpr int kCancelButton = 5007;
// Each wait gives up after this much machine time, polled every kCalibrationPollMs, that is, at
// most 1000 polls.
constexpr std::uint32_t kCalibrationWaitMs = 10000;
constexpr std::uint32_t kCalibrationPollMs = 10;
// Long enough for the window to count its samples of a still finger.
constexpr std::uint32_t kHoldMs = 500;
// Target positions are expressed in units out of kUnits across the window's width and height.
constexpr int kUnits = sim::player::kCalibrationUnits;

struct Pixel {
    int x;
    int y;
};

// The calibration window once it shows (the visible topmost dialog), other than `before`.
win32::HWND WaitForWindow(platform::Machine& machine, win32::HWND before,
                          const std::function<bool()>& gone) {
    // The stop check comes first, then the scan, then gone(). A window that showed just before the
    // program exited is therefore still found. A window matches when it has the dialog class
    // "#32770", is visible and topmost, and is not `before`, so the dialog of the area just ended
    // is not taken again. Returns nullptr on timeout or when gone() reports that the program has
    // ended.
    for (std::uint32_t waited = 0; waited < kCalibrationWaitMs; waited += kCalibrationPollMs) {
        machine.Component<PlayStop>().Check();
        for (const auto& window : machine.Component<Desktop>().Windows().TopLevelWindows()) {
            if (window->handle != before && window->windowClass->name == "#32770" &&
                (window->style.load() & win32::WS_VISIBLE) != 0 &&
                (window->exStyle.load() & win32::WS_EX_TOPMOST) != 0)
                return window->handle;
        }
        if (gone())
            return nullptr;
        machine.Clock().Sleep(kCalibrationPollMs);
    }
    return nullptr;
}

// The window's targets in screen pixels, in the order it shows them, found from its rectangle.
std::vector<Pixel> TargetsOn(win32::HWND window,
                             const std::vector<sim::player::UnitPoint>& targets) {
    // Maps each target linearly into the window's rectangle. A target at a quarter of kUnits in x
    // lands a quarter of the way across from rect.left.
    win32::RECT rect{};
    GetWindowRect(window, &rect);
    std::vector<Pixel> pixels;
    for (const sim::player::UnitPoint& target : targets)
        pixels.push_back(
            {rect.left + static_cast<int>((rect.right - rect.left) * target.x / kUnits),
             rect.top + static_cast<int>((rect.bottom - rect.top) * target.y / kUnits)});
    return pixels;
}

// Case-insensitive, byte-for-byte equality of two strings of equal length.
bool SamePath(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The touchscreen of the library's list that is one of `paths`, opened by the program.
win32::HANDLE OpenTouchScreen(const std::vector<std::string>& wanted) {
    // The library fills up to 64 caller-supplied buffers of 260 chars. The count it reports is
    // capped at 64 when read. A return of 1 counts as success for both enumerating and opening.
    std::vector<std::array<char, 260>> buffers(64);
    std::vector<char*> paths;
    for (auto& buffer : buffers)
        paths.push_back(buffer.data());
    std::uint32_t count = 0;
    if (Yol_EnumTouchScreen(paths.data(), &count) != 1)
        return nullptr;
    // The first listed path that matches one of `wanted` and opens is used. nullptr means
    // enumeration failed or no match could be opened.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 64); ++i) {
        const std::string listed = paths[i];
        const bool ours = std::any_of(wanted.begin(), wanted.end(), [&listed](const auto& path) {
            return SamePath(listed, path);
        });
        void* handle = nullptr;
        if (ours && Yol_OpenTouchScreen(paths[i], &handle) == 1) {
            // Named as a control panel names it: the library reads this touchscreen's touches.
            panelshared::Calib_SaveDevPath(listed.c_str());
            return handle;
        }
    }
    return nullptr;
}

class Finger {
  public:
    Finger(platform::Machine& machine, sim::UsbController& controller, const Monitor& monitor)
        : machine_(machine), controller_(controller), monitor_(monitor) {}

    // A finger held still on a screen pixel of the touchscreen's monitor.
    void Touch(Pixel at) {
        // The pixel becomes a fraction of the monitor, then of the panel, then is scaled to the
        // controller's Width and Height. For example, x 480 on a 1920-wide monitor at x 0 gives u
        // 0.25. Turned by 90, with v 0.5, this gives px 0.5 and py 0.75.
        const double u = (at.x - monitor_.x) / static_cast<double>(monitor_.width);
        const double v = (at.y - monitor_.y) / static_cast<double>(monitor_.height);
        // On a monitor turned by 90 degrees the desktop's top-left lies at the panel's
        // bottom-left.
        const double px = monitor_.orientation == 90 ? v : u;
        const double py = monitor_.orientation == 90 ? 1.0 - u : v;
        const yol::ScreenProperty screen = controller_.ScreenProperty();
        // Down at 10 ms and up at 10 + kHoldMs. The player is given kHoldMs + 60 ms, so it
        // outlasts the lift.
        const std::vector<sim::player::FingerStep> steps = {
            {0, 10, px * screen.Width, py * screen.Height, sim::player::FingerAction::Down},
            {0, 10 + kHoldMs, 0, 0, sim::player::FingerAction::Up},
        };
        auto script = sim::player::BuildTouchScript(steps);
        if (!script.ok)
            throw std::runtime_error("calibration: " + script.error);
        sim::player::ClockedPlayer player(
            machine_, controller_,
            sim::player::MakeScriptPlayer(controller_.Preset().family, std::move(script.script),
                                          kHoldMs + 60));
        // Held in short steps, so that a stop ends the touch at once.
        platform::Clock& clock = machine_.Clock();
        // The time the player's run ends, in microseconds: StartUs + 560 ms. The loop sleeps at
        // most kCalibrationPollMs at a time until then.
        const std::int64_t liftedUs = player.StartUs() + (kHoldMs + 60) * 1000;
        while (clock.NowUs() < liftedUs) {
            machine_.Component<PlayStop>().Check();
            clock.SleepUntilUs(
                std::min<std::int64_t>(liftedUs, clock.NowUs() + kCalibrationPollMs * 1000));
        }
        player.Join();
        // A further 100 ms of machine time passes after the lift before the next step.
        machine_.Clock().Sleep(100);
    }

  private:
    platform::Machine& machine_;
    sim::UsbController& controller_;
    const Monitor& monitor_;
};

// Errors from create_directories are dropped here. If a save then fails, Take throws
// OutputWriteError.
class Pictures {
  public:
    Pictures(platform::Machine& machine, std::filesystem::path dir, std::string prefix)
        : machine_(machine), dir_(std::move(dir)), prefix_(std::move(prefix)) {
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(dir_, ec);
        }
    }
    // Every monitor as it shows now, as <dir>/<prefix>-NN-<what>-monitor-M.png.
    void Take(const std::string& what) {
        if (dir_.empty())
            return;
        machine_.Clock().Sleep(50);  // what was posted is painted
        auto& desktop = machine_.Component<Desktop>();
        const std::size_t monitors = machine_.Component<platform::DisplayDevices>().Count();
        for (std::size_t m = 0; m < monitors; ++m) {
            auto picture = desktop.MonitorPicture(m);
            if (!picture)
                continue;
            char name[96];
            // step_ counts calls to Take, not files, and is printed in two digits, e.g.
            // step-03-area0-point1-monitor-0.png.
            std::snprintf(name, sizeof name, "%s-%02u-%s-monitor-%zu.png", prefix_.c_str(), step_,
                          what.c_str(), m);
            if (!Desktop::SavePng(picture.get(), dir_ / name))
                throw OutputWriteError("cannot write " + (dir_ / name).string());
        }
        ++step_;
    }

  private:
    platform::Machine& machine_;
    std::filesystem::path dir_;
    std::string prefix_;
    unsigned step_ = 0;
};

bool WaitForCalibration(platform::Machine& machine, const std::function<bool()>& done) {
    // done() is tried before each stop check and once more after the timeout, so a condition met
    // during the last sleep still counts.
    for (std::uint32_t waited = 0; waited < kCalibrationWaitMs; waited += kCalibrationPollMs) {
        if (done())
            return true;
        machine.Component<PlayStop>().Check();
        machine.Clock().Sleep(kCalibrationPollMs);
    }
    return done();
}

// The window shows its buttons once the fit of the last target is done (on a controller that keeps
// its own calibration, once it is written there too).
bool WaitForButton(platform::Machine& machine, win32::HWND window, int id) {
    const win32::HWND button = GetDlgItem(window, id);
    return WaitForCalibration(machine,
                              [button] { return IsWindowVisible(button) != win32::FALSE; });
}

// Presses and releases the left button over a button of the window, as a person does.
bool Click(platform::Machine& machine, win32::HWND window, int id) {
    if (!WaitForButton(machine, window, id))
        return false;
    const win32::HWND button = GetDlgItem(window, id);
    win32::RECT rect{};
    GetWindowRect(button, &rect);
    // The button's centre in screen coordinates, taken from GetWindowRect, is where the press and
    // release are injected.
    const win32::POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    auto& desktop = machine.Component<Desktop>();
    desktop.InjectPointer(centre, Desktop::PointerAction::LeftDown);
    desktop.InjectPointer(centre, Desktop::PointerAction::LeftUp);
    return true;
}

}  // namespace

CalibrationWindows PlayCalibrationWindows(platform::Machine& machine,
                                          sim::UsbController& controller,
                                          const CalibrationPlan& plan,
                                          const CalibrationSetting& setting,
                                          const std::string& picturePrefix,
                                          const std::function<bool()>& programGone) {
    const auto say = [&setting](const std::string& text) {
        if (setting.status)
            setting.status(text);
    };
    Finger finger(machine, controller, *setting.monitor);
    Pictures pictures(machine, setting.picturesDir, picturePrefix);
    CalibrationWindows played;
    // A region or a quadrant has 4 targets; the whole monitor of the Windows 8 family 16, in
    // clusters at the corners.
    const bool win8 = yol::IsWin8ProductId(setting.productId);
    // Four targets for a region or quadrant. Otherwise 16 for the Windows 8 family, else
    // plan.points.
    played.points = plan.areas > 0 ? 4 : (win8 ? 16 : plan.points);
    const yol::ScreenProperty screen = controller.ScreenProperty();
    const std::vector<sim::player::UnitPoint> targets =
        sim::player::WindowTargets(played.points, win8, screen.Width, screen.Height);
    win32::HWND window = nullptr;
    // A plan with no areas still plays one window: the whole monitor.
    const int areas = std::max(plan.areas, 1);
    for (int area = 0; area < areas; ++area) {
        // The previous area's window is passed as `before`, so only a newly shown dialog is taken.
        window = WaitForWindow(machine, window, programGone);
        if (window == nullptr) {
            say("calibration: no window for area " + std::to_string(area));
            break;
        }
        win32::RECT rect{};
        GetWindowRect(window, &rect);
        played.windows.push_back({rect.left, rect.top, rect.right, rect.bottom});
        say("calibration: area " + std::to_string(area) + " at (" + std::to_string(rect.left) +
            ", " + std::to_string(rect.top) + ") - (" + std::to_string(rect.right) + ", " +
            std::to_string(rect.bottom) + ")");
        pictures.Take("area" + std::to_string(area) + "-shown");
        const std::vector<Pixel> pixels = TargetsOn(window, targets);
        const int button = plan.confirm ? kOkButton : kCancelButton;
        for (std::size_t index = 0; index < pixels.size(); ++index) {
            finger.Touch(pixels[index]);
            ++played.touches;
            // Only after the last target does it wait for the button, so that picture shows the
            // finished fit. A timeout here is not an error; Click then waits again.
            if (index + 1 == pixels.size())
                WaitForButton(machine, window, button);  // pictured as the fit leaves it
            pictures.Take("area" + std::to_string(area) + "-point" + std::to_string(index));
        }
        const bool last = area + 1 == areas;
        const bool clicked = Click(machine, window, button);
        if (!clicked) {
            say("calibration: the buttons did not show");
            break;
        }
        const win32::HWND ended = window;
        // Waits until the dialog is destroyed before picturing the result. The outcome of the wait
        // is not checked.
        WaitForCalibration(machine, [ended] { return IsWindow(ended) == win32::FALSE; });
        pictures.Take("area" + std::to_string(area) + (plan.confirm ? "-ok" : "-cancel"));
        // Cancel ends the calibration after its first window; OK moves to the next area until the
        // last one. Any early break returns what was played so far.
        if (!plan.confirm || last)
            break;
    }
    return played;
}

nlohmann::ordered_json PlayCalibration(platform::Machine& machine, sim::UsbController& controller,
                                       const CalibrationPlan& plan,
                                       const CalibrationSetting& setting) {
    const auto say = [&setting](const std::string& text) {
        if (setting.status)
            setting.status(text);
    };
    // The Desktop component is obtained before the program starts.
    machine.Component<Desktop>();
    const std::uint8_t monitorId = static_cast<std::uint8_t>(setting.monitorIndex);
    // The program body runs inside the machine as YolCpl.exe. It captures plan, monitorId and the
    // paths by value, so nothing here is shared with this function's stack. It returns 2 when no
    // touchscreen opens, and otherwise returns the calibrater's result.
    auto program = machine.StartProgram({"YolCpl.exe", {}}, [plan, monitorId,
                                                             paths = setting.devicePaths] {
        win32::HANDLE device = OpenTouchScreen(paths);
        if (device == nullptr)
            return 2;
        yol::DriverConfig config{};
        Yol_GetDriverConfig(device, &config);
        // CalibrateType 1 selects 25 targets; every other point count selects 0.
        config.CalibrateType = plan.points == 25 ? 1 : 0;
        Yol_SetDriverConfig(device, config);
        yol::DeviceConfig deviceConfig{};
        // MonitorID is written, both to the device and to the driver, only when it can be read and
        // differs from the chosen monitor.
        if (GetDeviceConfig(device, &deviceConfig) == 1 && deviceConfig.MonitorID != monitorId) {
            deviceConfig.MonitorID = monitorId;
            SetDeviceConfig(device, deviceConfig);
            SetDeviceConfigToDriver(device, deviceConfig);
        }
        const int result = YOL_Calibrater_Start(device, plan.areas, plan.orientation / 90,
                                                plan.regionType, nullptr);
        Yol_CloseTouchScreen(device);
        return result;
    });

    CalibrationWindows played;
    // On any exception, such as a stop or a picture that cannot be written, the program is ended
    // and waited for before the exception is rethrown.
    try {
        played = PlayCalibrationWindows(machine, controller, plan, setting, "step",
                                        [&program] { return program->ExitCode().has_value(); });
    } catch (...) {
        // Stopped or a picture failed: the program ends with the play.
        machine.EndProcess(*program);
        program->Wait(kCalibrationWaitMs);
        throw;
    }
    // If the program is still running after the wait, the calibrater is stopped from a thread
    // bound to the program through MachineScope, and the program is waited for again.
    if (program->Wait(kCalibrationWaitMs) != platform::WaitResult::Signaled) {
        // The library's state is the program's own: its Stop comes from a thread of the program.
        std::thread([&machine, &program] {
            platform::MachineScope in(machine, program.get());
            YOL_Calibrater_Stop();
        }).join();
        program->Wait(kCalibrationWaitMs);
    }
    // A missing exit code counts as 0. Only 1 is reported as confirmed.
    const int result = static_cast<int>(program->ExitCode().value_or(0));
    say(std::string("calibration ") + (result == 1 ? "confirmed" : "not confirmed"));
    nlohmann::ordered_json line;
    line["calibration"] = {{"areas", plan.areas},       {"region_type", plan.regionType},
                           {"points", played.points},   {"windows", played.windows},
                           {"touches", played.touches}, {"result", result}};
    return line;
}

}  // namespace yolsim
