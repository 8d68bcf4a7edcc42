// A machine for the calibration window end to end: the USB driver installed, a simulated
// controller whose frame sees every position of its monitor through a distortion, and a control
// panel's thread that opens the touchscreen through the library and calls YOL_Calibrater_Start.
// A finger touches each target where the window shows it: the place is found from the window's
// rectangle and the layout rules (never from the library's tables), turned into a position of
// the panel the touchscreen lies on, and played by the controller's scene player (or, on a
// controller whose firmware keeps the calibration, reported by that firmware). The touches the
// system reads afterwards tell whether the calibration is right.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "calibration/calib_exports.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/display/display_devices.h"
#include "platform/hid/hid_class.h"
#include "player/calibration_targets.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/touch_script.h"
#include "support/device_rig.h"
#include "yol/point_frame.h"
#include "yol/product_ids.h"
#include "yol/reports.h"

namespace calibration_e2e {

using namespace platform::win32;
using platform::window::Desktop;

inline constexpr std::uint16_t kTouchScreenUsage = 0x04;
inline constexpr int kUnits = 32768;
inline constexpr int kReCalibrateButton = 5005;
inline constexpr int kOkButton = 5006;
inline constexpr int kCancelButton = 5007;
inline constexpr double kOnePercent = kUnits / 100.0;
inline constexpr double kPointTwoPercent = kUnits * 0.002;

using Point = sim::player::UnitPoint;
using sim::player::GridTargets;

// Where the touchscreen reports a finger on panel position p (0..32768 of its monitor): frame
// and screen not square to each other, scaled and shifted.
inline Point Affine(Point p) {
    return {0.93 * p.x + 0.021 * p.y + 800.0, -0.015 * p.x + 0.88 * p.y + 1500.0};
}

struct StoredCalibration {
    std::uint8_t params[116];
    yol::DeviceConfig config;
    bool operator==(const StoredCalibration& other) const {
        return std::memcmp(this, &other, sizeof *this) == 0;
    }
};

struct CalibrationCall {
    int areaCount = 0;
    int regionType = 0;
    DWORD orientation = 0;
    CalibPointCallback callback = nullptr;
    int calibrateType = 0;  // 0: 4 points (16 on the Windows 8 family), else 25
    // The driver's Mode: 2 multi-touch (which maps through the first area only), 0 a click on
    // touch (single-contact reports, mapped through the area that holds the point).
    int mode = 2;
    int monitorId = -1;  // the monitor number the device keeps; -1 leaves it
};

class CalibrationMachine : public ::testing::Test, protected yol::testing::DeviceRig {
  protected:
    explicit CalibrationMachine(platform::MachineOptions options = {})
        : DeviceRig(std::move(options)) {
        machine_.Component<Desktop>();
    }

    void Attach(sim::ControllerFamily family) { device_ = &DeviceRig::Attach(family); }

    // A controller whose own firmware keeps the calibration and work mode: product 0x81 or the
    // Windows 8 family.
    void AttachFirmware(std::uint16_t productId) {
        firmware_ = &DeviceRig::AttachFirmware(productId);
    }

    void Attach(const yol::testing::TestDevice& device) {
        if (device.attachment == yol::testing::Attachment::FirmwareHid)
            AttachFirmware(device.productId);
        else
            Attach(device.family);
    }

    bool Win8Family() const { return firmware_ && yol::IsWin8ProductId(firmware_->ProductId()); }

    // The number of targets a whole-screen calibration shows for the settings' CalibrateType.
    int PointCount(int calibrateType) const {
        if (Win8Family())
            return 16;
        return calibrateType == 0 ? 4 : 25;
    }

    // The machine's monitors, in the display table's order.
    void Displays(std::initializer_list<platform::DisplayAdapter> adapters) {
        auto& displays = machine_.Component<platform::DisplayDevices>();
        displays.Clear();
        for (const platform::DisplayAdapter& adapter : adapters) {
            displays.Add(adapter);
        }
    }

    static platform::DisplayAdapter DisplayAt(int x, int y, std::uint32_t width,
                                              std::uint32_t height, bool primary,
                                              std::uint32_t orientation = 0) {
        platform::DisplayAdapter adapter;
        adapter.x = x;
        adapter.y = y;
        adapter.width = width;
        adapter.height = height;
        adapter.primary = primary;
        adapter.orientation = orientation;
        return adapter;
    }

    // The panel the touchscreen lies on: a monitor of the display table, turned or not.
    void LayOver(std::size_t monitor) { monitor_ = monitor; }

    // --- The control panel --------------------------------------------------------------------
    std::shared_ptr<platform::Process> StartCalibration(const CalibrationCall& call) {
        return machine_.StartProgram({"YolCpl.exe", {}}, [=, this] {
            HANDLE device = OpenForCalibration(call);
            if (device == nullptr) {
                return 99;
            }
            const int result = YOL_Calibrater_Start(device, call.areaCount, call.orientation,
                                                    call.regionType, call.callback);
            cursorAfter_ = CursorCounter();
            Yol_CloseTouchScreen(device);
            return result;
        });
    }

    // The touchscreen opened by the program, its settings and monitor number as the call wants.
    static HANDLE OpenForCalibration(const CalibrationCall& call) {
        HANDLE device = OpenTouchScreen();
        if (device != nullptr) {
            yol::DriverConfig config{};
            Yol_GetDriverConfig(device, &config);
            config.CalibrateType = static_cast<std::uint8_t>(call.calibrateType);
            config.Mode = static_cast<std::uint8_t>(call.mode);
            Yol_SetDriverConfig(device, config);
            if (call.monitorId >= 0) {
                yol::DeviceConfig deviceConfig{};
                GetDeviceConfig(device, &deviceConfig);
                deviceConfig.MonitorID = static_cast<std::uint8_t>(call.monitorId);
                SetDeviceConfig(device, deviceConfig);
                SetDeviceConfigToDriver(device, deviceConfig);
            }
        }
        return device;
    }

    static HANDLE OpenTouchScreen() {
        std::vector<std::array<char, 260>> buffers(64);
        std::vector<char*> paths;
        for (auto& buffer : buffers) {
            paths.push_back(buffer.data());
        }
        std::uint32_t count = 0;
        if (Yol_EnumTouchScreen(paths.data(), &count) != 1 || count == 0) {
            return nullptr;
        }
        void* handle = nullptr;
        return Yol_OpenTouchScreen(paths[0], &handle) == 1 ? handle : nullptr;
    }

    std::uint32_t Result(const std::shared_ptr<platform::Process>& process) {
        EXPECT_EQ(process->Wait(60000), platform::WaitResult::Signaled);
        return process->ExitCode().value_or(99);
    }

    // Runs `call` on a thread of the program, as another of its threads would; the machine's time
    // runs meanwhile. The machine's time stands still until that thread takes part in it.
    template <class Call>
    auto InProgram(const std::shared_ptr<platform::Process>& process, Call call) {
        std::promise<void> bound;
        std::atomic<bool> done{false};
        decltype(call()) result{};
        std::thread thread([&] {
            platform::MachineScope scope(machine_, process.get());
            bound.set_value();
            result = call();
            done = true;
        });
        bound.get_future().wait();
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 10000));
        thread.join();
        return result;
    }

    static int CursorCounter() {
        const int counter = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        return counter;
    }

    // --- The window ---------------------------------------------------------------------------
    // The calibration window once it is shown (the visible topmost dialog), other than `before`.
    HWND WaitForWindow(HWND before = nullptr) {
        for (int waited = 0; waited < 5000; waited += 10) {
            for (const auto& window : machine_.Component<Desktop>().Windows().TopLevelWindows()) {
                if (window->handle != before && window->windowClass->name == "#32770" &&
                    (window->style.load() & WS_VISIBLE) != 0 &&
                    (window->exStyle.load() & WS_EX_TOPMOST) != 0) {
                    return window->handle;
                }
            }
            machine_.Clock().Sleep(10);
        }
        ADD_FAILURE() << "no calibration window";
        return nullptr;
    }

    bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) {
                return true;
            }
            machine_.Clock().Sleep(10);
        }
        return done();
    }

    bool ButtonsShown(HWND window) { return IsWindowVisible(GetDlgItem(window, kOkButton)); }

    static RECT WindowRect(HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }

    // The targets of a grid window in screen pixels, in the order they are shown.
    static std::vector<POINT> GridTargetsOn(HWND window, int count) {
        return PixelsOn(window, GridTargets(count));
    }

    // The targets of a window of the attached controller, in the order they are shown.
    std::vector<POINT> TargetsOn(HWND window, int count) {
        if (!firmware_)
            return GridTargetsOn(window, count);
        const auto screen = firmware_->Controller().ScreenProperty();
        return PixelsOn(
            window, sim::player::WindowTargets(count, Win8Family(), screen.Width, screen.Height));
    }

    // Client positions (0..32768) of a window as screen pixels.
    static std::vector<POINT> PixelsOn(HWND window, const std::vector<Point>& targets) {
        const RECT rect = WindowRect(window);
        std::vector<POINT> pixels;
        for (const Point& target : targets) {
            pixels.push_back(
                {rect.left + static_cast<LONG>((rect.right - rect.left) * target.x / kUnits),
                 rect.top + static_cast<LONG>((rect.bottom - rect.top) * target.y / kUnits)});
        }
        return pixels;
    }

    // --- The finger ---------------------------------------------------------------------------
    platform::DisplayAdapter Monitor() {
        return *machine_.Component<platform::DisplayDevices>().At(monitor_);
    }

    // A screen pixel as a position of the panel (0..32768) under the touchscreen's frame: on a
    // turned monitor the desktop's top-left corner lies at the panel's bottom-left.
    Point PanelPosition(POINT screen) {
        const platform::DisplayAdapter monitor = Monitor();
        const Point p{(screen.x - monitor.x) * double{kUnits} / monitor.width,
                      (screen.y - monitor.y) * double{kUnits} / monitor.height};
        return monitor.orientation == 1 ? Point{p.y, kUnits - p.x} : p;
    }

    // A finger held still where the touchscreen reports `touch` (0..32767 of its frame).
    void HoldFinger(Point touch, std::uint32_t holdMs = 500) {
        if (firmware_) {
            HoldFirmwareFinger(touch, holdMs);
            return;
        }
        const yol::ScreenProperty screen = device_->Controller().ScreenProperty();
        const std::vector<sim::player::FingerStep> steps = {
            {0, 10, touch.x * screen.Width / 32767.0, touch.y * screen.Height / 32767.0,
             sim::player::FingerAction::Down},
            {0, 10 + holdMs, 0, 0, sim::player::FingerAction::Up},
        };
        auto script = sim::player::BuildTouchScript(steps);
        ASSERT_TRUE(script.ok) << script.error;
        sim::player::ClockedPlayer player(
            machine_, device_->Controller(),
            sim::player::MakeScriptPlayer(device_->Controller().Preset().family,
                                          std::move(script.script), holdMs + 60));
        player.Join();
        machine_.Clock().Sleep(100);
    }

    // The firmware reports the finger every 10 ms while it is down, then its lift.
    void HoldFirmwareFinger(Point touch, std::uint32_t holdMs) {
        const auto x = static_cast<std::uint16_t>(std::clamp(touch.x, 0.0, 32767.0));
        const auto y = static_cast<std::uint16_t>(std::clamp(touch.y, 0.0, 32767.0));
        for (std::uint32_t held = 0; held < holdMs; held += 10) {
            firmware_->Touch(x, y, true);
            machine_.Clock().Sleep(10);
        }
        firmware_->Touch(x, y, false);
        machine_.Clock().Sleep(100);
    }

    // A finger on a screen pixel, as the (distorted) touchscreen sees it.
    void Touch(POINT screen, std::uint32_t holdMs = 500) {
        const Point panel = PanelPosition(screen);
        HoldFinger(distorted_ ? Affine(panel) : panel, holdMs);
    }

    void TouchAll(const std::vector<POINT>& targets) {
        for (const POINT& target : targets) {
            Touch(target);
        }
    }

    // --- Mouse and keys -----------------------------------------------------------------------
    void Click(HWND dialog, int id) {
        const HWND button = GetDlgItem(dialog, id);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(button) != FALSE; }))
            << "button " << id << " never shown";
        const RECT rect = WindowRect(button);
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectPointer(centre, Desktop::PointerAction::LeftDown);
        desktop.InjectPointer(centre, Desktop::PointerAction::LeftUp);
    }

    void Key(WPARAM key) {
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectKey(key, true);
        desktop.InjectKey(key, false);
        machine_.Clock().Sleep(50);
    }

    // --- What the system reads ----------------------------------------------------------------
    // Where the system's reader saw the finger last while it was down, as a panel position.
    std::optional<Point> SystemTouch(Point touch) {
        auto& hid = machine_.Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        HoldFinger(touch, checkHoldMs_);
        std::optional<Point> last;
        for (const auto& report : hid.SystemInput()) {
            if (report.usage != kTouchScreenUsage)
                continue;
            if (const auto touching = TouchingAt(report.Bytes()))
                last = touching;
        }
        return last;
    }

    // The first contact of a touch report while it is down: a TouchRecord, or the three-contact
    // report of product 0x81.
    static std::optional<Point> TouchingAt(std::span<const std::uint8_t> bytes) {
        if (bytes.size() == sim::kStandardReportLength) {
            constexpr std::size_t kFirstContact = 6;
            yol::ContactRecord contact;
            std::memcpy(&contact, bytes.data() + kFirstContact, sizeof contact);
            if (contact.status != yol::ContactRecord::kTouching)
                return std::nullopt;
            return Point{static_cast<double>(contact.x), static_cast<double>(contact.y)};
        }
        if (bytes.size() < sizeof(yol::TouchRecord))
            return std::nullopt;
        yol::TouchRecord record;
        std::memcpy(&record, bytes.data(), sizeof record);
        if (record.flags != yol::TouchRecord::kTouching)
            return std::nullopt;
        return Point{static_cast<double>(record.x), static_cast<double>(record.y)};
    }

    // The largest miss on either axis, in report units, over panel positions.
    double WorstMiss(const std::vector<Point>& panelPoints) {
        double worst = 0;
        for (const Point& p : panelPoints) {
            const auto seen = SystemTouch(Affine(p));
            if (!seen) {
                ADD_FAILURE() << "no touch for (" << p.x << ", " << p.y << ")";
                return kUnits;
            }
            worst = std::max({worst, std::abs(seen->x - p.x), std::abs(seen->y - p.y)});
        }
        return worst;
    }

    // Check points of the whole panel, none a target.
    static std::vector<Point> WholePanel() {
        return {{5000, 6000},  {16000, 4000},  {28000, 7000},  {9000, 16500}, {24000, 15000},
                {4000, 27000}, {17000, 29000}, {29500, 26000}, {12345, 21000}};
    }

    // Check points inside a part of the panel (fractions of its width and height).
    static std::vector<Point> PanelPart(double left, double top, double right, double bottom) {
        std::vector<Point> points;
        for (const Point& p : WholePanel()) {
            points.push_back({(left + (right - left) * p.x / kUnits) * kUnits,
                              (top + (bottom - top) * p.y / kUnits) * kUnits});
        }
        return points;
    }

    StoredCalibration Stored() {
        StoredCalibration stored{};
        HANDLE device = OpenTouchScreen();
        EXPECT_NE(device, nullptr);
        yol::_YOL_CALIB_PARAS params{};
        EXPECT_EQ(GetCalibPara(device, &params), 1);
        std::memcpy(stored.params, params.bytes, sizeof stored.params);
        EXPECT_EQ(GetDeviceConfig(device, &stored.config), 1);
        Yol_CloseTouchScreen(device);
        return stored;
    }

    void Replug() {
        if (firmware_) {
            firmware_->Unplug();
            firmware_->PlugIn();
            return;
        }
        device_->Unplug();
        device_->PlugIn();
    }

    sim::SimUsbDevice* device_ = nullptr;
    sim::FirmwareHidDevice* firmware_ = nullptr;
    std::size_t monitor_ = 0;
    bool distorted_ = true;
    // A click mode reports a touch once it has lasted the double-click time.
    std::uint32_t checkHoldMs_ = 100;
    std::atomic<int> cursorAfter_{12345};
};

}  // namespace calibration_e2e
