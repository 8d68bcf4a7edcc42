// The Calibration tab end to end: YolCpl.exe calibrates a simulated touchscreen through the
// calibration window (a finger touches each target where the window shows it), chooses the
// region, resets the calibration and says on its information line what it cannot do; the
// touches the system reads afterwards tell whether it worked.
#include <cstring>

#include "calibration_machine.h"
#include "controlpanel/app/panel_ids.h"
#include "corelib/yol_lib_core.h"
#include "devicelib/discovery/devpath_registry.h"
#include "panel_driver.h"
#include "panel_machine.h"
#include "panelshared/calibration_start.h"

namespace controlpanel::testing {
namespace {

using calibration_e2e::CalibrationMachine;
using calibration_e2e::kOkButton;
using calibration_e2e::kOnePercent;
using calibration_e2e::kPointTwoPercent;
using calibration_e2e::kUnits;
using calibration_e2e::Point;
using platform::window::Desktop;

constexpr char kNoTouchscreen[] = "No touchscreen is selected.";
constexpr char kNotCalibrated[] =
    "The touchscreen is not calibrated, so there is nothing to reset.";
constexpr std::uint16_t kWin8FamilyProductId = 0x8123;

class PanelCalibration : public CalibrationMachine {
  protected:
    explicit PanelCalibration(platform::MachineOptions options = OnWindows(10, 0))
        : CalibrationMachine(options) {
        EXPECT_TRUE(app::InstallControlPanel(machine_));
    }

    // The driver's mode (with 4-point calibrations) and the device's monitor number, set before
    // the panel reads them.
    void Prepare(int mode, int monitorId = 0) {
        HANDLE device = OpenTouchScreen();
        ASSERT_NE(device, nullptr);
        yol::DriverConfig config{};
        Yol_GetDriverConfig(device, &config);
        config.Mode = static_cast<std::uint8_t>(mode);
        config.CalibrateType = 0;
        Yol_SetDriverConfig(device, config);
        yol::DeviceConfig deviceConfig{};
        GetDeviceConfig(device, &deviceConfig);
        deviceConfig.MonitorID = static_cast<std::uint8_t>(monitorId);
        SetDeviceConfig(device, deviceConfig);
        SetDeviceConfigToDriver(device, deviceConfig);
        Yol_CloseTouchScreen(device);
    }

    // A click on a calibration button of the page; the calibration window it opens.
    HWND OpenWindowWith(int code) {
        panel_.ClickCode(code);
        return WaitForWindow();
    }

    // Every target of the window touched, then OK; false when the window stays.
    bool TouchAndConfirm(HWND window, int count) {
        TouchAll(TargetsOn(window, count));
        Click(window, kOkButton);
        return WaitUntil([&] { return IsWindow(window) == FALSE; });
    }

    std::string InformationLine() { return panel_.Snapshot().informationLine; }
    bool ResetEnabled() { return panel_.Snapshot().items[app::kResetItem].enabled; }

    static std::string DevPath() {
        char path[260] = {};
        devicelib::ReadDevPathFromRegistry(path);
        return path;
    }

    // A calibration window showing (a visible topmost dialog) right now.
    bool CalibrationWindowShown() {
        for (const auto& window : machine_.Component<Desktop>().Windows().TopLevelWindows()) {
            if (window->windowClass->name == "#32770" && (window->style.load() & WS_VISIBLE) != 0 &&
                (window->exStyle.load() & WS_EX_TOPMOST) != 0) {
                return true;
            }
        }
        return false;
    }

    static bool RecordKept() {
        yol::_CalibrationInfor record{};
        return Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 0) == 0;
    }
    static void StoreRecord() {
        yol::_CalibrationInfor record{};
        record.count = 4;
        ASSERT_EQ(Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 1), 0);
    }

    PanelDriver panel_{machine_};
};

// --- Calibrate and Reset by Windows version ------------------------------------------------------

struct VersionCase {
    const char* name;
    std::uint32_t major;
    std::uint32_t minor;
    bool recordKeptByReset;
};

class CalibrateAndReset : public PanelCalibration,
                          public ::testing::WithParamInterface<VersionCase> {
  protected:
    CalibrateAndReset() : PanelCalibration(OnWindows(GetParam().major, GetParam().minor)) {
        Attach(sim::ControllerFamily::PointFrame);
        Prepare(2);
    }
};

TEST_P(CalibrateAndReset, TouchesLandOnTheScreenUntilResetAndResetIsOfferedOnlyWhenCalibrated) {
    const double before = WorstMiss(WholePanel());
    ASSERT_GT(before, kOnePercent);
    panel_.Launch();
    EXPECT_FALSE(ResetEnabled());
    panel_.ClickCode(app::kResetCode);
    EXPECT_EQ(InformationLine(), kNotCalibrated);

    const HWND window = OpenWindowWith(app::kWholeScreenCalibrationCode);
    ASSERT_NE(window, nullptr);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, 1920);
    EXPECT_EQ(rect.bottom - rect.top, 1080);
    // The library finds the touchscreen to read by the path the panel recorded.
    const auto listed = ListedTouchscreens();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(DevPath(), listed[0]);
    ASSERT_TRUE(TouchAndConfirm(window, 4));
    // The list is read again: the touchscreen is calibrated now.
    EXPECT_TRUE(panel_.WaitUntil([&] { return ResetEnabled(); }));
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);

    StoreRecord();
    const calibration_e2e::StoredCalibration calibrated = Stored();
    panel_.ClickCode(app::kResetCode);
    EXPECT_TRUE(panel_.WaitUntil([&] { return !ResetEnabled(); }));
    EXPECT_EQ(WorstMiss(WholePanel()), before);
    // Only the status changed: the touch areas the calibration measured are kept.
    yol::DeviceConfig expected = calibrated.config;
    expected.CalibrateStatus = 0;
    const yol::DeviceConfig after = Stored().config;
    EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
    EXPECT_EQ(RecordKept(), GetParam().recordKeptByReset);
    panel_.ClickCode(app::kResetCode);
    EXPECT_EQ(InformationLine(), kNotCalibrated);
}

const VersionCase kVersions[] = {
    {"Windows10", 10, 0, true},
    {"Windows81", 6, 3, true},
    {"Windows7", 6, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Versions, CalibrateAndReset, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelCalibration,
       ResetGivesAWindows8FamilyTouchscreenItsDefaultMatrixAndTouchesUnderTheFinger) {
    AttachFirmware(kWin8FamilyProductId);
    Prepare(2);
    // Touches land where the frame sees the finger, no further off than the sensor's counts round.
    const auto expectTouchesWhereTheFrameSeesTheFinger = [this] {
        for (const Point at : {Point{5000, 6000}, Point{20000, 25000}, Point{31000, 1500}}) {
            const auto seen = SystemTouch(at);
            ASSERT_TRUE(seen.has_value());
            EXPECT_NEAR(seen->x, at.x, 2.0) << "at (" << at.x << ", " << at.y << ")";
            EXPECT_NEAR(seen->y, at.y, 2.0) << "at (" << at.x << ", " << at.y << ")";
        }
    };
    // So from the factory; the frame, mounted askew over the screen, sees the finger off the
    // screen's point.
    expectTouchesWhereTheFrameSeesTheFinger();
    const double before = WorstMiss(WholePanel());
    ASSERT_GT(before, kOnePercent);
    panel_.Launch();
    const HWND window = OpenWindowWith(app::kWholeScreenCalibrationCode);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(TouchAndConfirm(window, 16));
    ASSERT_TRUE(panel_.WaitUntil([&] { return ResetEnabled(); }));
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);

    panel_.ClickCode(app::kResetCode);
    EXPECT_TRUE(panel_.WaitUntil([&] { return !ResetEnabled(); }));
    const float matrix[9] = {-1.0f, 0.0f, 0.0f, 0.0f, 0.99f, 0.0f, 32595.16f, 255.15f, 1.0f};
    const calibration_e2e::StoredCalibration reset = Stored();
    EXPECT_EQ(std::memcmp(reset.params, matrix, sizeof matrix), 0);
    // The device is as it left the factory: not mirrored, not scaled.
    expectTouchesWhereTheFrameSeesTheFinger();
    EXPECT_EQ(WorstMiss(WholePanel()), before);
}

// --- Regions ---------------------------------------------------------------------------------

struct RegionCase {
    const char* name;
    int steps;  // presses of next region (or previous, when negative) from the start
    const char* text;
    double left, top, right, bottom;  // the window as fractions of the monitor
};

class Regions : public PanelCalibration, public ::testing::WithParamInterface<RegionCase> {
  protected:
    Regions() {
        Attach(sim::ControllerFamily::PointFrame);
        Prepare(2);
        checkHoldMs_ = 500;
    }
};

TEST_P(Regions, TheRegionButtonsChooseTheRegionTheCalibrationCovers) {
    const RegionCase& c = GetParam();
    panel_.Launch();
    EXPECT_EQ(panel_.Snapshot().items[app::kRegionCalibrationItem].text, "Calibrate (centre)");
    for (int step = 0; step != c.steps; step += c.steps > 0 ? 1 : -1) {
        panel_.ClickCode(c.steps > 0 ? app::kNextRegionCode : app::kPreviousRegionCode);
    }
    EXPECT_EQ(panel_.Snapshot().items[app::kRegionCalibrationItem].text, c.text);

    const HWND window = OpenWindowWith(app::kRegionCalibrationCode);
    ASSERT_NE(window, nullptr);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, static_cast<LONG>(c.left * 1920));
    EXPECT_EQ(rect.top, static_cast<LONG>(c.top * 1080));
    EXPECT_EQ(rect.right, static_cast<LONG>(c.right * 1920));
    EXPECT_EQ(rect.bottom, static_cast<LONG>(c.bottom * 1080));
    ASSERT_TRUE(TouchAndConfirm(window, 4));
    EXPECT_TRUE(panel_.WaitUntil([&] { return ResetEnabled(); }));
    EXPECT_LE(WorstMiss(PanelPart(c.left, c.top, c.right, c.bottom)), kPointTwoPercent);
}

// clang-format off
const RegionCase kRegions[] = {
    {"PreviousFromTheCentre", -1, "Calibrate (bottom half)", 0, 0.5, 1, 1},
    // The centred window of the minimum size, 400 x 350 pixels.
    {"Centre",     0, "Calibrate (centre)",     760 / 1920.0, 365 / 1080.0, 1160 / 1920.0, 715 / 1080.0},
    {"LeftHalf",   1, "Calibrate (left half)",  0, 0, 0.5, 1},
    {"RightHalf",  2, "Calibrate (right half)", 0.5, 0, 1, 1},
    {"TopHalf",    3, "Calibrate (top half)",   0, 0, 1, 0.5},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Types, Regions, ::testing::ValuesIn(kRegions),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What stops a calibration --------------------------------------------------------------

TEST_F(PanelCalibration, WithoutATouchscreenEveryActionSaysNoneIsSelected) {
    panel_.Launch();
    for (const int code :
         {app::kWholeScreenCalibrationCode, app::kRegionCalibrationCode, app::kResetCode}) {
        panel_.ClickCode(app::kTabCalibration);  // clears the information line
        ASSERT_EQ(InformationLine(), "");
        panel_.ClickCode(code);
        EXPECT_EQ(InformationLine(), kNoTouchscreen) << "code " << code;
    }
    EXPECT_FALSE(CalibrationWindowShown());
}

class Unplugging : public PanelCalibration, public ::testing::WithParamInterface<VersionCase> {
  protected:
    Unplugging() : PanelCalibration(OnWindows(GetParam().major, GetParam().minor)) {
        Attach(sim::ControllerFamily::PointFrame);
        Prepare(2);
    }
};

TEST_P(Unplugging, ARemovalDuringTheCalibrationClosesItsWindowAndEmptiesTheList) {
    panel_.Launch();
    const HWND window = OpenWindowWith(app::kWholeScreenCalibrationCode);
    ASSERT_NE(window, nullptr);
    Touch(TargetsOn(window, 4).front());
    device_->Unplug();
    EXPECT_TRUE(WaitUntil([&] { return IsWindow(window) == FALSE; }));
    EXPECT_TRUE(panel_.WaitUntil([&] { return panel_.Snapshot().entries.empty(); }));
    EXPECT_FALSE(ResetEnabled());
    // The panel goes on: a new calibration finds no touchscreen.
    panel_.ClickCode(app::kWholeScreenCalibrationCode);
    EXPECT_EQ(InformationLine(), kNoTouchscreen);
    EXPECT_FALSE(CalibrationWindowShown());
}

INSTANTIATE_TEST_SUITE_P(Versions, Unplugging, ::testing::Values(kVersions[0], kVersions[2]),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelCalibration, APathThatCannotBeRecordedStopsTheStartWhereTheLibraryReadsByIt) {
    Attach(sim::ControllerFamily::PointFrame);
    Prepare(2);
    panel_.Launch();
    // The driver's service key became volatile: no lasting key can be made below it.
    platform::RegKey services;
    ASSERT_EQ(
        machine_.Registry().Open(platform::RootKey::LocalMachine,
                                 "SYSTEM\\CurrentControlSet\\Services", services, KEY_ALL_ACCESS),
        ERROR_SUCCESS);
    ASSERT_EQ(services.DeleteTree("YolUSB"), ERROR_SUCCESS);
    platform::RegKey service;
    ASSERT_EQ(services.CreateSubKey("YolUSB", service, KEY_ALL_ACCESS, true), ERROR_SUCCESS);

    panel_.ClickCode(app::kWholeScreenCalibrationCode);
    EXPECT_EQ(InformationLine(), panelshared::kPathNotRecordedText);
    EXPECT_FALSE(CalibrationWindowShown());
    EXPECT_TRUE(machine_.DebugOutput().Contains(
        "Calib_SaveDevPath::RegOpenKeyEx failed ErrorCode = 1021\n"));
}

// --- The display orientation handed to the calibration window --------------------------------

struct DisplayCase {
    const char* name;
    int displays;
    int monitorId;
    int turnedDisplay;
    const char* expected;  // the panel's debug line
};

class DisplayOrientations : public PanelCalibration,
                            public ::testing::WithParamInterface<DisplayCase> {
  protected:
    DisplayOrientations() {
        auto& displays = machine_.Component<platform::DisplayDevices>();
        displays.Clear();
        for (int i = 0; i < GetParam().displays; ++i) {
            platform::DisplayAdapter adapter;
            adapter.primary = i == 0;
            adapter.x = i == 0 ? 0 : 1920 + 320 * (i - 1);
            adapter.width = i == 0 ? 1920 : 320;
            adapter.height = i == 0 ? 1080 : 240;
            adapter.orientation = i == GetParam().turnedDisplay ? 3 : 0;
            displays.Add(adapter);
        }
        Attach(sim::ControllerFamily::PointFrame);
        Prepare(2, GetParam().monitorId);
    }
};

TEST_P(DisplayOrientations, TheTouchscreensMonitorGivesTheOrientationAndNoneBeyondTheDisplays) {
    panel_.Launch();
    const HWND window = OpenWindowWith(app::kWholeScreenCalibrationCode);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(machine_.DebugOutput().Contains(GetParam().expected)) << GetParam().expected;
    PostMessageA(window, WM_CLOSE, 0, 0);  // the library's Stop is the panel's own
    EXPECT_TRUE(WaitUntil([&] { return IsWindow(window) == FALSE; }));
}

// clang-format off
const DisplayCase kDisplays[] = {
    // Monitor 3 of one display: no entry of the library's is read for it.
    {"PastTheDisplayCount", 1, 3, 0,
     "deviceIndex=0, MonitorID=3, displaynum=1, displayorient = 0, IsWindows7orLater=1\n"},
    // More displays than the panel's own table of 32 holds.
    {"ThirtyFourDisplays", 34, 16, 16,
     "deviceIndex=0, MonitorID=16, displaynum=34, displayorient = 3, IsWindows7orLater=1\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Monitors, DisplayOrientations, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace controlpanel::testing
