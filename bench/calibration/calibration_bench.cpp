// A whole-screen calibration end to end (simulated controller, driver, library, window) on a square
// monitor of each size up to the largest a scenario allows, and on a desktop of sixteen of the
// largest with the touchscreen on the last: four targets touched, OK, result 1. The time is the
// host's, from the call to its result; machine_ms is the machine's clock over the same span. A
// paint redraws only what changed, so only the window's first picture grows with the monitor.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calib_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/display_devices.h"
#include "player/calibration_targets.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "usb/sim_usb_device.h"
#include "yolusb/driver_package.h"

namespace {

using namespace platform::win32;
using platform::window::Desktop;

constexpr int kOkButton = 5006;
constexpr double kUnits = sim::player::kCalibrationUnits;

class Rig {
  public:
    // `monitors` square monitors of `side` pixels, four to a row; the touchscreen on the last.
    Rig(int side, int monitors) : scope_(machine_) {
        yolusb::InstallDriver(machine_);
        machine_.Component<Desktop>();
        auto& displays = machine_.Component<platform::DisplayDevices>();
        displays.Clear();
        for (int i = 0; i < monitors; ++i) {
            platform::DisplayAdapter adapter;
            adapter.x = (i % 4) * side;
            adapter.y = (i / 4) * side;
            adapter.width = static_cast<std::uint32_t>(side);
            adapter.height = static_cast<std::uint32_t>(side);
            adapter.primary = i == 0;
            displays.Add(adapter);
        }
        monitor_ = *displays.At(static_cast<std::size_t>(monitors - 1));
        monitorId_ = monitors - 1;
        sim::SimUsbDeviceOptions options;
        options.family = sim::ControllerFamily::PointFrame;
        device_ = sim::SimUsbDevice::Attach(machine_, options);
    }
    ~Rig() { device_->Unplug(); }

    // Calibrates and confirms; the result of the call.
    int Calibrate() {
        const int monitorId = monitorId_;
        auto program = machine_.StartProgram({"YolCpl.exe", {}}, [monitorId] {
            HANDLE device = OpenTouchScreen();
            if (device == nullptr)
                return 99;
            yol::DriverConfig config{};
            Yol_GetDriverConfig(device, &config);
            config.CalibrateType = 0;
            config.Mode = 2;
            Yol_SetDriverConfig(device, config);
            yol::DeviceConfig deviceConfig{};
            GetDeviceConfig(device, &deviceConfig);
            deviceConfig.MonitorID = static_cast<std::uint8_t>(monitorId);
            SetDeviceConfig(device, deviceConfig);
            SetDeviceConfigToDriver(device, deviceConfig);
            const int result = YOL_Calibrater_Start(device, 0, 0, 0, nullptr);
            Yol_CloseTouchScreen(device);
            return result;
        });
        const HWND window = WaitForWindow();
        if (window == nullptr)
            return -1;
        RECT rect{};
        GetWindowRect(window, &rect);
        for (const sim::player::UnitPoint& target : sim::player::GridTargets(4)) {
            Touch({rect.left + static_cast<LONG>((rect.right - rect.left) * target.x / kUnits),
                   rect.top + static_cast<LONG>((rect.bottom - rect.top) * target.y / kUnits)});
        }
        const HWND ok = GetDlgItem(window, kOkButton);
        if (!WaitUntil([ok] { return IsWindowVisible(ok) != FALSE; }))
            return -2;
        RECT button{};
        GetWindowRect(ok, &button);
        const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectPointer(centre, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(centre, Desktop::PointerAction::LeftUp);
        if (program->Wait(60000) != platform::WaitResult::Signaled)
            return -3;
        return static_cast<int>(program->ExitCode().value_or(-4));
    }

    std::uint64_t MachineMs() { return machine_.Clock().Now(); }

  private:
    static HANDLE OpenTouchScreen() {
        std::vector<std::array<char, 260>> buffers(64);
        std::vector<char*> paths;
        for (auto& buffer : buffers)
            paths.push_back(buffer.data());
        std::uint32_t count = 0;
        if (Yol_EnumTouchScreen(paths.data(), &count) != 1 || count == 0)
            return nullptr;
        void* handle = nullptr;
        return Yol_OpenTouchScreen(paths[0], &handle) == 1 ? handle : nullptr;
    }

    template <class Done>
    bool WaitUntil(Done done) {
        for (int waited = 0; waited < 10000; waited += 10) {
            if (done())
                return true;
            machine_.Clock().Sleep(10);
        }
        return done();
    }

    HWND WaitForWindow() {
        HWND found = nullptr;
        WaitUntil([&] {
            for (const auto& window : machine_.Component<Desktop>().Windows().TopLevelWindows()) {
                if (window->windowClass->name == "#32770" &&
                    (window->style.load() & WS_VISIBLE) != 0 &&
                    (window->exStyle.load() & WS_EX_TOPMOST) != 0) {
                    found = window->handle;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // A finger held still on a screen pixel of the touchscreen's monitor.
    void Touch(POINT screen) {
        const yol::ScreenProperty property = device_->Controller().ScreenProperty();
        const double u = (screen.x - monitor_.x) / static_cast<double>(monitor_.width);
        const double v = (screen.y - monitor_.y) / static_cast<double>(monitor_.height);
        constexpr std::uint32_t kHoldMs = 500;
        const std::vector<sim::player::FingerStep> steps = {
            {0, 10, u * property.Width, v * property.Height, sim::player::FingerAction::Down},
            {0, 10 + kHoldMs, 0, 0, sim::player::FingerAction::Up},
        };
        auto script = sim::player::BuildTouchScript(steps);
        sim::player::ClockedPlayer player(
            machine_, device_->Controller(),
            sim::player::MakeScriptPlayer(device_->Controller().Preset().family,
                                          std::move(script.script), kHoldMs + 60));
        player.Join();
        machine_.Clock().Sleep(100);
    }

    platform::Machine machine_;
    platform::MachineScope scope_;
    std::shared_ptr<sim::SimUsbDevice> device_;
    platform::DisplayAdapter monitor_;
    int monitorId_ = 0;
};

void WholeScreen(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int monitors = static_cast<int>(state.range(1));
    for (auto _ : state) {
        Rig rig(side, monitors);
        const std::uint64_t machineBefore = rig.MachineMs();
        const auto start = std::chrono::steady_clock::now();
        const int result = rig.Calibrate();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        state.counters["machine_ms"] = static_cast<double>(rig.MachineMs() - machineBefore);
        if (result != 1) {
            state.SkipWithError(("calibration ended with " + std::to_string(result)).c_str());
            break;
        }
    }
}

BENCHMARK(WholeScreen)
    ->ArgNames({"side", "monitors"})
    ->Args({1920, 1})
    ->Args({4096, 1})
    ->Args({8192, 1})
    ->Args({16384, 1})
    ->Args({16384, 16})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
