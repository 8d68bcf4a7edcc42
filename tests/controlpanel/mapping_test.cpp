// The touch-to-monitor mapping end to end: YolCpl.exe on a machine with two monitors (one left of
// the primary) and two simulated touchscreens laid crosswise on them; the touches reach the panel
// through the USB driver, the HID class's system reader and raw input; Enter and Esc through its
// low-level keyboard hook.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <map>

#include "calibration/calib_exports.h"
#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/touch_collection_path.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "panel_program.h"
#include "platform/display/display_devices.h"
#include "platform/display/win32_display.h"
#include "platform/hid/hid_class.h"
#include "player/legacy_packet_player.h"

namespace controlpanel::testing {
namespace {

using app::AttachView;
using app::PanelSnapshot;
using platform::window::Desktop;

constexpr char kDigimonKey[] = "Software\\Microsoft\\Wisp\\Pen\\Digimon";
constexpr char kMultiDisplayKey[] = "software\\TouchScreen\\MultiDisplay";
constexpr char kLegacyMapKey[] = "software\\TouchScreen\\0x0001";
constexpr std::uint32_t kBackground = 0x3C3C3C;

// Pixels of a monitor's picture as light as the prompt's text and the close mark.
int LightPixels(cairo_surface_t* picture) {
    cairo_surface_flush(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    const auto* data = cairo_image_surface_get_data(picture);
    int light = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            light += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
        }
    }
    return light;
}

// A listed path becomes its touch collection's path; names that leave no room for the two edits
// match nothing and are never edited outside themselves.
TEST(TouchCollectionPath, EditsOnlyWithinThePath) {
    const std::string vendor =
        "\\\\?\\hid#vid_7c19&pid_0080&col04#7&1f3a0001&0&0003#{4d1e55b2-f16f-11cf-88cb-"
        "001111000030}";
    const std::string touch =
        "\\\\?\\hid#vid_7c19&pid_0080&col01#7&1f3a0001&0&0000#{4d1e55b2-f16f-11cf-88cb-"
        "001111000030}";
    EXPECT_EQ(app::TouchCollectionPath(vendor), touch);
    struct Case {
        std::string path;
        const char* why;
    };
    const Case bad[] = {
        {"\\\\?\\hid#vid_7c19&pid_0080#7&1&0&0000#{guid}", "no col"},
        {"\\\\?\\hid#vid_7c19&pid_0080&col04#7&1&0&0003", "no brace"},
        {"a{" + std::string("&col04"), "brace at the start"},
        {"{x}&col", "col at the end"},
        {"{x}&col0", "col's digit past the end"},
        {"x#{guid}&col04" + std::string(300, 'x'), "longer than the buffer"},
        {"x#{guid}&col04" + std::string(260 - 14, 'x'), "exactly the buffer"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(app::TouchCollectionPath(c.path).has_value()) << c.why;
    }
}

TEST(TouchCollectionPath, RawNamesMatchByWindowsVersion) {
    const std::string copy =
        "\\\\?\\hid#vid_7c19&pid_0080&col01#7&1f3a0001&0&0000#{4d1e55b2-f16f-11cf-88cb-"
        "001111000030}";
    const std::string mouse =
        "\\\\?\\HID#VID_7C19&PID_0080&COL03#7&1F3A0001&0&0002#{4d1e55b2-f16f-11cf-88cb-"
        "001111000030}";
    platform::Machine machine;
    platform::MachineScope scope(machine);
    EXPECT_TRUE(app::IsSameDevicePath(copy, copy, copy.size(), true));
    // Another collection of the same device matches once both are its touch collection.
    EXPECT_TRUE(app::IsSameDevicePath(mouse, copy, mouse.size(), false));
    EXPECT_TRUE(app::IsSameDevicePath(mouse, copy, mouse.size(), true));
    const std::string other =
        "\\\\?\\hid#vid_7c19&pid_0080&col03#7&1f3a0002&0&0002#{4d1e55b2-f16f-11cf-88cb-"
        "001111000030}";
    EXPECT_FALSE(app::IsSameDevicePath(other, copy, other.size(), false));
    EXPECT_FALSE(app::IsSameDevicePath("no hid here {x} col01", copy, 21, false));
    EXPECT_FALSE(app::IsSameDevicePath("hid{", copy, 4, false));
}

class Mapping : public PanelProgram {
  protected:
    explicit Mapping(platform::MachineOptions options = OnWindows(10, 0)) : PanelProgram(options) {
        // The primary monitor at the origin, the second one left of it.
        auto& displays = machine_.Component<platform::DisplayDevices>();
        displays.Clear();
        platform::DisplayAdapter primary;
        primary.primary = true;
        displays.Add(primary);
        platform::DisplayAdapter left;
        left.x = -1280;
        left.width = 1280;
        left.height = 1024;
        displays.Add(left);
        // Crosswise: the first touchscreen (the legacy product id 1) lies on the left monitor,
        // the second on the primary.
        onLeft_ = &Attach(sim::ControllerFamily::Legacy);
        onPrimary_ = &Attach(sim::ControllerFamily::PointFrame);
        paths_ = Touchscreens();
        std::filesystem::create_directories(PictureDir());
    }

    static std::filesystem::path PictureDir() {
        return std::filesystem::path(YOL_MAPPING_PICTURES_DIR) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    AttachView View() { return Snapshot().attach; }

    void StartMatch() {
        ClickCode(app::kMatchCode);
        ASSERT_TRUE(WaitUntil([this] { return View().currentMonitor == 0; }));
        Settle();
    }

    void Key(WPARAM key) {
        auto& desktop = machine_.Component<Desktop>();
        desktop.InjectKey(key, true);
        desktop.InjectKey(key, false);
        machine_.Clock().Sleep(700);  // the walker's next wait slice sees it
    }

    // A finger held for 200 ms at a point of the touchscreen (0..32767), then lifted; the legacy
    // controller sends its single-point packets with its own status bytes (first, held, lifted):
    // a mouse only follows those.
    void Touch(sim::SimUsbDevice& device, std::int16_t x, std::int16_t y) {
        const sim::PointContact down{0, x, y, 100, true};
        const sim::PointContact up{0, x, y, 100, false};
        const bool legacy = &device == onLeft_;
        const auto rawX = static_cast<std::uint16_t>(x >> 3);
        const auto rawY = static_cast<std::uint16_t>(y >> 3);
        for (int i = 0; i < 20; ++i) {
            if (legacy) {
                device.Controller().PushLegacyTouch(
                    i == 0 ? sim::player::kLegacyStatusFirst : sim::player::kLegacyStatusHeld, rawX,
                    rawY);
            } else {
                device.Controller().PushPointFrame(std::span(&down, 1));
            }
            machine_.Clock().Sleep(10);
        }
        for (int i = 0; i < 5; ++i) {
            if (legacy) {
                device.Controller().PushLegacyTouch(sim::player::kLegacyStatusLifted, rawX, rawY);
            } else {
                device.Controller().PushPointFrame(std::span(&up, 1));
            }
            machine_.Clock().Sleep(10);
        }
        machine_.Clock().Sleep(700);
    }
    void TouchMiddle(sim::SimUsbDevice& device) { Touch(device, 16000, 16000); }

    yol::DeviceConfig ConfigOf(const std::string& path) {
        yol::DeviceConfig config{};
        YolDeviceHandle handle = nullptr;
        EXPECT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        EXPECT_NE(GetDeviceConfig(handle, &config), 0);
        Yol_CloseTouchScreen(handle);
        return config;
    }
    void SetNumbers(const std::string& path, std::uint8_t deviceId, std::uint8_t monitorId) {
        YolDeviceHandle handle = nullptr;
        ASSERT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        yol::DeviceConfig config{};
        ASSERT_NE(GetDeviceConfig(handle, &config), 0);
        config.DeviceID = deviceId;
        config.MonitorID = monitorId;
        EXPECT_NE(SetDeviceConfig(handle, config), 0);
        Yol_CloseTouchScreen(handle);
    }

    // The values of Windows' touch-to-display mapping, by name.
    static std::map<std::string, std::string> Digimon() {
        std::map<std::string, std::string> values;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDigimonKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return values;
        }
        for (DWORD i = 0;; ++i) {
            char name[1024] = {};
            DWORD nameSize = sizeof name;
            char data[1024] = {};
            DWORD dataSize = sizeof data;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS) {
                break;
            }
            values[name] = data;
        }
        RegCloseKey(key);
        return values;
    }
    static std::string MonitorName(int adapter) {
        DISPLAY_DEVICEA device{};
        device.cb = sizeof device;
        const std::string name = "\\\\.\\DISPLAY" + std::to_string(adapter + 1);
        EXPECT_TRUE(EnumDisplayDevicesA(name.c_str(), 0, &device, EDD_GET_DEVICE_INTERFACE_NAME));
        return device.DeviceID;
    }
    // The path of a listed touchscreen's touch collection, checked against the HID class.
    std::string TouchPathOf(const std::string& listed) {
        const auto touch = app::TouchCollectionPath(listed);
        EXPECT_TRUE(touch.has_value());
        const auto collection =
            machine_.Component<platform::hid::HidClass>().FindCollection(touch.value_or(""));
        EXPECT_NE(collection, nullptr);
        if (collection != nullptr) {
            EXPECT_EQ(collection->Info().usagePage, 0x0D);
            EXPECT_EQ(collection->Info().usage, 0x04);
        }
        return touch.value_or("");
    }
    int CursorCounter() { return machine_.Component<Desktop>().Pointer().Counter(); }

    void SavePictures(const std::string& what) {
        auto& desktop = machine_.Component<Desktop>();
        for (std::size_t monitor = 0; monitor < 2; ++monitor) {
            auto picture = desktop.MonitorPicture(monitor);
            ASSERT_NE(picture, nullptr);
            Desktop::SavePng(picture.get(),
                             PictureDir() / (what + "-monitor" + std::to_string(monitor) + ".png"));
        }
    }
    int LightOn(std::size_t monitor) {
        auto picture = machine_.Component<Desktop>().MonitorPicture(monitor);
        return picture != nullptr ? LightPixels(picture.get()) : -1;
    }

    // The listed index of each touchscreen.
    std::size_t IndexOf(sim::SimUsbDevice* device) { return device == onLeft_ ? 0 : 1; }

    sim::SimUsbDevice* onLeft_ = nullptr;
    sim::SimUsbDevice* onPrimary_ = nullptr;
    std::vector<std::string> paths_;
};

TEST_F(Mapping, TouchingEachMonitorInTurnStoresTheMappingEverywhere) {
    ASSERT_EQ(paths_.size(), 2u);
    Launch();
    const int counterBefore = CursorCounter();
    StartMatch();
    AttachView view = View();
    ASSERT_TRUE(view.active);
    EXPECT_EQ(view.walkState, 1);
    EXPECT_LT(CursorCounter(), 0);  // hidden
    EXPECT_EQ(Snapshot().informationLine,
              "Matching uses Windows' own touch settings on this system.");
    // The window covers both monitors; the prompt shows on the primary (the first) only.
    RECT covered{};
    GetWindowRect(view.window, &covered);
    EXPECT_EQ(covered.left, -1280);
    EXPECT_EQ(covered.right, 1920);
    SavePictures("1-first-monitor");
    EXPECT_GT(LightOn(0), 200);
    EXPECT_EQ(LightOn(1), 0);
    {
        auto picture = machine_.Component<Desktop>().MonitorPicture(1);
        EXPECT_EQ(platform::window::testing::PixelAt(picture.get(), 640, 512), kBackground);
    }

    TouchMiddle(*onPrimary_);
    EXPECT_EQ(View().walkState, 0);
    SavePictures("2-touched");
    Key(VK_RETURN);
    view = View();
    EXPECT_EQ(view.currentMonitor, 1);
    EXPECT_EQ(view.walkState, 1);
    SavePictures("3-second-monitor");
    EXPECT_GT(LightOn(1), 200);
    EXPECT_EQ(LightOn(0), 0);

    // The touchscreen touched last counts once: the walk still waits.
    TouchMiddle(*onPrimary_);
    EXPECT_EQ(View().walkState, 1);
    TouchMiddle(*onLeft_);
    EXPECT_EQ(View().walkState, 0);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return View().walkState == 2; }));
    EXPECT_TRUE(View().mappingChanged);
    SavePictures("4-finished");
    // Nothing is written before Enter.
    EXPECT_EQ(ConfigOf(paths_[0]).MonitorID, 0);
    EXPECT_TRUE(Digimon().empty());

    const yol::DeviceConfig leftBefore = ConfigOf(paths_[0]);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_FALSE(IsWindowVisible(View().window));
    EXPECT_EQ(CursorCounter(), counterBefore);

    // Each DeviceConfig names its touchscreen and monitor; nothing else of it changed.
    const yol::DeviceConfig left = ConfigOf(paths_[0]);
    const yol::DeviceConfig primary = ConfigOf(paths_[1]);
    EXPECT_EQ(left.DeviceID, 0);
    EXPECT_EQ(left.MonitorID, 1);
    EXPECT_EQ(primary.DeviceID, 1);
    EXPECT_EQ(primary.MonitorID, 0);
    EXPECT_EQ(std::memcmp(&left.DefaultTouchArea, &leftBefore.DefaultTouchArea,
                          sizeof(yol::DeviceConfig) - 2),
              0);

    // The monitors' geometry.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kMultiDisplayKey, "ScreenX0"), 0);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kMultiDisplayKey, "ScreenX1"), 0xFFFFFB00);  // -1280
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kMultiDisplayKey, "ResolutionX1"), 1280);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kMultiDisplayKey, "ResolutionY1"), 1024);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kMultiDisplayKey, "ResolutionY0"), 1080);

    // Windows' own mapping: each touch collection to its monitor's own name.
    const auto digimon = Digimon();
    ASSERT_EQ(digimon.size(), 2u);
    EXPECT_NE(MonitorName(0), MonitorName(1));
    EXPECT_EQ(digimon.at("20-" + TouchPathOf(paths_[0])), MonitorName(1));
    EXPECT_EQ(digimon.at("20-" + TouchPathOf(paths_[1])), MonitorName(0));

    // The legacy table lists the product id 1 touchscreen only.
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kLegacyMapKey, "SN0"), 0);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kLegacyMapKey, "MID0"), 1);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kLegacyMapKey, "SN1"), -1);

    // A later calibration of the touchscreen on the left opens its window on the left monitor.
    const std::string leftPath = paths_[0];
    auto calibration = machine_.StartProgram({"Calibrate.exe", {}}, [leftPath] {
        YolDeviceHandle handle = nullptr;
        if (Yol_OpenTouchScreen(leftPath.c_str(), &handle) == 0) {
            return 99;
        }
        const int result = YOL_Calibrater_Start(handle, 0, 0, 0, nullptr);
        Yol_CloseTouchScreen(handle);
        return result;
    });
    HWND shown = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& w : machine_.Component<Desktop>().Windows().TopLevelWindows()) {
            if (w->processId != 0 && w->handle != View().window &&
                w->windowClass->name == "#32770" && (w->style.load() & WS_VISIBLE) != 0 &&
                (w->exStyle.load() & WS_EX_TOPMOST) != 0) {
                shown = w->handle;
            }
        }
        return shown != nullptr;
    }));
    RECT placed{};
    GetWindowRect(shown, &placed);
    EXPECT_EQ(placed.left, -1280);
    EXPECT_EQ(placed.right, 0);
    SavePictures("5-calibration");
    PostMessageA(shown, WM_CLOSE, 0, 0);  // the library's Stop is the calling program's own
    EXPECT_EQ(calibration->Wait(5000), platform::WaitResult::Signaled);
}

TEST_F(Mapping, EnterSkipsAMonitorWhoseTouchscreenKeepsItsNumbers) {
    // The primary's touchscreen carries numbers of its own, its monitor one past the table.
    SetNumbers(paths_[1], 5, 7);
    Launch();
    StartMatch();
    Key(VK_RETURN);  // nothing touched on the primary
    AttachView view = View();
    EXPECT_EQ(view.currentMonitor, 1);
    EXPECT_EQ(view.walkState, 1);
    TouchMiddle(*onLeft_);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return View().walkState == 2; }));
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_EQ(ConfigOf(paths_[0]).MonitorID, 1);
    EXPECT_EQ(ConfigOf(paths_[1]).DeviceID, 5);
    EXPECT_EQ(ConfigOf(paths_[1]).MonitorID, 7);
    // Windows' mapping goes by the list's index, not the number a touchscreen carries; a
    // monitor the table does not hold writes nothing.
    const auto digimon = Digimon();
    EXPECT_EQ(digimon.size(), 1u);
    EXPECT_EQ(digimon.at("20-" + TouchPathOf(paths_[0])), MonitorName(1));

    // Mapped again with the primary's touchscreen on the primary, both are written.
    StartMatch();
    TouchMiddle(*onPrimary_);
    Key(VK_RETURN);
    Key(VK_RETURN);  // the left monitor skipped
    ASSERT_TRUE(WaitUntil([this] { return View().walkState == 2; }));
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_EQ(ConfigOf(paths_[1]).DeviceID, 1);
    EXPECT_EQ(ConfigOf(paths_[1]).MonitorID, 0);
    EXPECT_EQ(Digimon().at("20-" + TouchPathOf(paths_[1])), MonitorName(0));
}

TEST_F(Mapping, EscAtAnyTimeChangesNothing) {
    Launch();
    const int counterBefore = CursorCounter();
    StartMatch();
    TouchMiddle(*onPrimary_);
    Key(VK_RETURN);
    TouchMiddle(*onLeft_);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_FALSE(IsWindowVisible(View().window));
    EXPECT_EQ(CursorCounter(), counterBefore);
    EXPECT_EQ(ConfigOf(paths_[0]).MonitorID, 0);
    EXPECT_EQ(ConfigOf(paths_[1]).DeviceID, 0);
    EXPECT_TRUE(Digimon().empty());
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kLegacyMapKey, "SN0"), -1);

    // The next Match starts afresh.
    StartMatch();
    EXPECT_TRUE(View().active);
    EXPECT_EQ(View().walkState, 1);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
}

TEST_F(Mapping, ATouchscreenUnpluggedDuringTheWalkIsLeftOutAndTheRestIsStored) {
    Launch();
    const int counterBefore = CursorCounter();
    StartMatch();
    TouchMiddle(*onPrimary_);
    Key(VK_RETURN);
    TouchMiddle(*onLeft_);
    ASSERT_EQ(View().walkState, 0);
    onLeft_->Unplug();
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return View().walkState == 2; }));
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_EQ(CursorCounter(), counterBefore);
    // The touchscreen still present has its monitor; the panel lists it alone and still answers.
    const yol::DeviceConfig primary = ConfigOf(paths_[1]);
    EXPECT_EQ(primary.DeviceID, 1);
    EXPECT_EQ(primary.MonitorID, 0);
    ASSERT_TRUE(WaitUntil([this] { return Snapshot().entries.size() == 1; }));
}

TEST_F(Mapping, ATouchOnTheCloseMarkCancelsAndOneBesideItDoesNot) {
    Launch();
    StartMatch();
    // The primary monitor is 1920 x 1080: the mark's centre lies 30 pixels in from its top right
    // corner, (32256, 910) in touch units, with a radius of 10 pixels.
    Touch(*onPrimary_, 32256 - 400, 910);
    AttachView view = View();
    EXPECT_TRUE(view.active);
    EXPECT_EQ(view.walkState, 0);  // a touch like any other
    Key(VK_RETURN);
    // On the left monitor (1280 x 1024) the mark is at (32000, 960).
    Touch(*onLeft_, 32000, 960);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_FALSE(IsWindowVisible(View().window));
    EXPECT_EQ(ConfigOf(paths_[0]).MonitorID, 0);
    EXPECT_EQ(ConfigOf(paths_[1]).DeviceID, 0);
    EXPECT_TRUE(Digimon().empty());
}

TEST_F(Mapping, AReportTooShortForItsPositionIsIgnored) {
    Launch();
    StartMatch();
    const auto touch =
        machine_.Component<platform::hid::HidClass>().FindCollection(TouchPathOf(paths_[1]));
    ASSERT_NE(touch, nullptr);
    // X and Y would lie on the close mark (32256, 910); the report ends inside Y.
    const std::uint8_t shortReport[] = {0x30, 0x07, 0x00, 0x00, 0x7E, 0x8E};
    touch->Deliver(shortReport, sizeof shortReport);
    machine_.Clock().Sleep(700);
    AttachView view = View();
    EXPECT_TRUE(view.active);
    EXPECT_EQ(view.walkState, 1);  // neither cancelled nor taken as a touch
    // The same report whole is the touch on the close mark.
    const std::uint8_t whole[] = {0x30, 0x07, 0x00, 0x00, 0x7E, 0x8E, 0x03, 0, 1, 0, 1, 1};
    touch->Deliver(whole, sizeof whole);
    EXPECT_TRUE(WaitUntil([this] { return !View().active; }));
}

TEST_F(Mapping, AValueThatNamesTheRightMonitorStaysAndAWrongOneIsMended) {
    // Windows' own values hold more around the collection's path.
    const std::string primaryValue = "20-" + TouchPathOf(paths_[1]) + "-extra";
    const std::string leftValue = "20-" + TouchPathOf(paths_[0]);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDigimonKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string right = MonitorName(0);
    RegSetValueExA(key, primaryValue.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(right.c_str()),
                   static_cast<DWORD>(right.size() + 1));
    RegSetValueExA(key, leftValue.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("stale"), 6);
    RegSetValueExA(key, "other", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5);
    RegCloseKey(key);

    Launch();
    StartMatch();
    TouchMiddle(*onPrimary_);
    Key(VK_RETURN);
    TouchMiddle(*onLeft_);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return View().walkState == 2; }));
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    const auto digimon = Digimon();
    EXPECT_EQ(digimon.size(), 3u);
    EXPECT_EQ(digimon.at(primaryValue), right);
    EXPECT_EQ(digimon.at(leftValue), MonitorName(1));
    EXPECT_EQ(digimon.at("other"), "kept");
}

// Before Windows 7 the touchscreens, the legacy one too, click as mice: the mouse reports tell the
// touchscreen and the close mark; Windows' touch mapping is not written.
class MappingBeforeWindows7 : public Mapping {
  protected:
    MappingBeforeWindows7() : Mapping(OnWindows(6, 0)) {}
};

TEST_F(MappingBeforeWindows7, MouseReportsMatchAndOnlyAReleaseInsideTheMarkCancels) {
    Launch();
    StartMatch();
    ASSERT_TRUE(View().active);
    // A release in the mark's row far from it is a touch like any other.
    Touch(*onPrimary_, 16000, 910);
    EXPECT_TRUE(View().active);
    EXPECT_EQ(View().walkState, 0);
    Key(VK_RETURN);
    TouchMiddle(*onLeft_);
    EXPECT_EQ(View().walkState, 0);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return View().walkState == 2; }));
    Key(VK_RETURN);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
    EXPECT_EQ(ConfigOf(paths_[0]).MonitorID, 1);
    EXPECT_EQ(ConfigOf(paths_[1]).DeviceID, 1);
    EXPECT_TRUE(Digimon().empty());
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kLegacyMapKey, "SN0"), 0);
    EXPECT_EQ(GetDword(HKEY_LOCAL_MACHINE, kLegacyMapKey, "MID0"), 1);

    StartMatch();
    Touch(*onPrimary_, 32256, 910);
    ASSERT_TRUE(WaitUntil([this] { return !View().active; }));
}

}  // namespace
}  // namespace controlpanel::testing
