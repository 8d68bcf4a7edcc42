// Calibrate, Region Calibrate and Reset of the classic panel end to end: the panel runs the
// calibration window on the monitor its touchscreen's mapping names, a finger touches the
// targets where the window shows them, and the touches the system reads afterwards land where
// they were made; Reset makes them land uncalibrated again. On Windows 7 with a turned primary
// display Calibrate first asks for the orientation, except for product id 1.
#include "calibration_machine.h"
#include "classic_machine.h"
#include "corelib/yol_lib_core.h"
#include "devicelib/second_generation/yol_exports.h"

namespace cplclassic::testing {
namespace {

using calibration_e2e::kOkButton;
using calibration_e2e::kOnePercent;
using calibration_e2e::kPointTwoPercent;

class ClassicCalibration : public ClassicProgram<calibration_e2e::CalibrationMachine> {
  protected:
    explicit ClassicCalibration(platform::MachineOptions options) : ClassicProgram(options) {}
    ~ClassicCalibration() override { EndPanel(); }

    // A second touchscreen, a raw-scan one of product id 0x87; the finger then touches it.
    void AttachSecond() {
        first_ = device_;
        device_ = &DeviceRig::Attach(sim::ControllerFamily::Model87);
    }
    // The path of the touchscreen with that product id.
    std::string PathOf(std::uint16_t productId) {
        std::vector<std::array<char, 260>> buffers(64);
        std::vector<char*> pointers;
        for (auto& buffer : buffers) {
            pointers.push_back(buffer.data());
        }
        std::uint32_t count = 0;
        Yol_EnumTouchScreen(pointers.data(), &count);
        for (std::uint32_t i = 0; i < count && i < 64; ++i) {
            std::uint16_t id = 0;
            if (GetProductID_P(pointers[i], &id) != 0 && id == productId) {
                listIndex_ = static_cast<int>(i);
                return pointers[i];
            }
        }
        ADD_FAILURE() << "no touchscreen of product id " << productId;
        return {};
    }
    // The touchscreen's monitor number, kept by the device and the driver.
    static void SetMonitor(const std::string& path, int monitorId) {
        YolDeviceHandle handle = nullptr;
        ASSERT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        yol::DeviceConfig config{};
        GetDeviceConfig(handle, &config);
        config.MonitorID = static_cast<std::uint8_t>(monitorId);
        SetDeviceConfig(handle, config);
        SetDeviceConfigToDriver(handle, config);
        Yol_CloseTouchScreen(handle);
    }
    // The touch mode, and calibrations of the whole monitor with 4 points.
    static void SetMode(const std::string& path, int mode = 2) {
        YolDeviceHandle handle = nullptr;
        ASSERT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        yol::DriverConfig config{};
        Yol_GetDriverConfig(handle, &config);
        config.Mode = static_cast<std::uint8_t>(mode);
        config.CalibrateType = 0;
        Yol_SetDriverConfig(handle, config);
        Yol_CloseTouchScreen(handle);
    }
    static calibration_e2e::StoredCalibration StoredOf(const std::string& path) {
        calibration_e2e::StoredCalibration stored{};
        YolDeviceHandle handle = nullptr;
        EXPECT_NE(Yol_OpenTouchScreen(path.c_str(), &handle), 0);
        yol::_YOL_CALIB_PARAS params{};
        GetCalibPara(handle, &params);
        std::memcpy(stored.params, params.bytes, sizeof stored.params);
        GetDeviceConfig(handle, &stored.config);
        Yol_CloseTouchScreen(handle);
        return stored;
    }

    // The panel with the touchscreen of the list index chosen.
    void StartPanel(int index = 0) {
        program_ = Start();
        main_ = WaitForMain();
        ASSERT_NE(main_, nullptr);
        if (index != 0) {
            LVITEMA select{};
            select.state = select.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageA(GetDlgItem(main_, kTouchscreenList), LVM_SETITEMSTATE,
                         static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&select));
        }
    }
    // The buttons are back: the panel has handled the last click.
    bool PanelIdle() { return Enabled(main_, kExitButton) && GetCapture() == nullptr; }
    // The reset touchscreen's icon shows it uncalibrated, Reset is off and the panel idle. A
    // command turns the buttons off one by one, Reset before Exit, before it works: a look at that
    // moment sees Reset off and Exit on. The icon changes only when the list is read again, after
    // the reset, and Exit comes back on last.
    bool ResetDoneAndOff() {
        return ItemImage(GetDlgItem(main_, kTouchscreenList), listIndex_) == 0 &&
               !Enabled(main_, kResetButton) && PanelIdle();
    }

    // The calibration window the button opens, its four targets touched and confirmed; its
    // rectangle.
    RECT CalibrateWith(int button) {
        ClickItem(main_, button);
        return ConfirmCalibration();
    }
    RECT ConfirmCalibration() {
        const HWND window = WaitForWindow();
        if (window == nullptr) {
            return {};
        }
        const RECT rect = WindowRect(window);
        TouchAll(GridTargetsOn(window, 4));
        Click(window, kOkButton);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 10000));
        EXPECT_TRUE(WaitFor([&] { return PanelIdle(); }));
        return rect;
    }
    static bool RecordKeyExists() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, yol::core::kCalibrationInforKey, 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }
    void EndPanel() {
        if (program_ == nullptr) {
            return;
        }
        if (IsWindow(main_)) {
            PostMessageA(GetDlgItem(main_, kExitButton), BM_CLICK, 0, 0);
        }
        EXPECT_EQ(program_->Wait(10000), platform::WaitResult::Signaled);
        program_ = nullptr;
    }

    sim::SimUsbDevice* first_ = nullptr;
    std::shared_ptr<platform::Process> program_;
    HWND main_ = nullptr;
    int listIndex_ = 0;
};

struct Version {
    const char* name;
    std::uint32_t major, minor;
};

void PrintTo(const Version& version, std::ostream* os) {
    *os << version.name;
}

class CalibrateOnVersion : public ClassicCalibration,
                           public ::testing::WithParamInterface<Version> {
  protected:
    CalibrateOnVersion()
        : ClassicCalibration(controlpanel::testing::OnWindows(GetParam().major, GetParam().minor)) {
    }
};

// With two touchscreens the one chosen is calibrated (its path is recorded for the library to
// read calibration data from), on the monitor its mapping names; the other keeps its own.
TEST_P(CalibrateOnVersion, CalibrateRunsOnTheMappedMonitorAndChangesWhereTouchesLand) {
    Displays({DisplayAt(0, 0, 1920, 1080, true), DisplayAt(1920, 0, 1280, 1024, false)});
    Attach(sim::ControllerFamily::PointFrame);
    AttachSecond();
    const std::string other = PathOf(0x80);
    const std::string chosen = PathOf(0x87);
    SetMonitor(chosen, 1);
    SetMode(chosen);
    LayOver(1);
    const auto otherBefore = StoredOf(other);
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent);
    StartPanel(listIndex_);

    const RECT rect = CalibrateWith(kCalibrateButton);
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right, 3200);
    EXPECT_EQ(rect.bottom, 1024);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
    EXPECT_TRUE(StoredOf(other) == otherBefore);
    // The list shows it calibrated, and Reset is offered.
    const HWND list = GetDlgItem(main_, kTouchscreenList);
    EXPECT_EQ(ItemImage(list, listIndex_), 1);
}

const Version kVersions[] = {{"Windows81", 6, 3}, {"Windows10", 10, 0}};
INSTANTIATE_TEST_SUITE_P(TwoTouchscreens, CalibrateOnVersion, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

class ClassicCalibrationOn10 : public ClassicCalibration {
  protected:
    ClassicCalibrationOn10() : ClassicCalibration(controlpanel::testing::OnWindows(10, 0)) {}
};

TEST_F(ClassicCalibrationOn10, RegionCalibrateCalibratesTheRegionTheSpinNames) {
    Attach(sim::ControllerFamily::PointFrame);
    StartPanel();
    const HWND spin = GetDlgItem(main_, kRegionSpin);
    ClickControl(spin, 3, 2);  // up from 0: the left half
    ASSERT_TRUE(
        WaitFor([&] { return TextOf(main_, kRegionButton) == "Left Half" && PanelIdle(); }));
    const RECT rect = CalibrateWith(kRegionButton);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 960);
    EXPECT_EQ(rect.bottom, 1080);
    EXPECT_LE(WorstMiss(PanelPart(0, 0, 0.5, 1)), kPointTwoPercent);
}

// Unplugging the last touchscreen while the calibration window runs: the window closes before
// the panel says that no touchscreen is left, and the panel quits.
TEST_F(ClassicCalibrationOn10, UnpluggingTheLastTouchscreenClosesTheCalibrationFirstAndQuits) {
    Attach(sim::ControllerFamily::PointFrame);
    StartPanel();
    ClickItem(main_, kCalibrateButton);
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    std::atomic<bool> calibrationOpenAtBox{true};
    machine_.Component<platform::shell::MessageBoxes>().SetAnswerer(
        [&](const platform::shell::MessageBoxRecord&) {
            calibrationOpenAtBox = IsWindow(window) != FALSE;
            return IDOK;
        });
    device_->Unplug();
    ASSERT_EQ(program_->Wait(10000), platform::WaitResult::Signaled);
    EXPECT_FALSE(IsWindow(window));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No touchscreen was found.");
    EXPECT_FALSE(calibrationOpenAtBox);
}

class ClassicCalibrationOn7 : public ClassicCalibration {
  protected:
    ClassicCalibrationOn7() : ClassicCalibration(controlpanel::testing::OnWindows(6, 1)) {
        Displays({DisplayAt(0, 0, 1080, 1920, true, 1)});
    }
    static std::uint32_t RecordOrientation() {
        yol::_CalibrationInfor record{};
        EXPECT_EQ(Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 0), 0);
        return record.Orientation;
    }
    // The orientation the person chooses, then OK.
    void ChoosePortrait() {
        const HWND dialog = WaitForDialogWith(kOrientationList);
        ASSERT_NE(dialog, nullptr);
        const HWND list = GetDlgItem(dialog, kOrientationList);
        ASSERT_TRUE(WaitFor([&] { return GetFocus() == list; }));
        PressKey(VK_DOWN);
        ASSERT_TRUE(WaitFor([&] { return SendMessageA(list, CB_GETCURSEL, 0, 0) == 1; }));
        ClickItem(dialog, IDOK);
    }
};

TEST_F(ClassicCalibrationOn7, ATurnedDisplayAsksTheOrientationAndTouchModeTurnsTheTargets) {
    Attach(sim::ControllerFamily::PointFrame);
    SetMode(PathOf(0x80));
    StartPanel();
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent);
    ClickItem(main_, kCalibrateButton);
    const HWND dialog = WaitForDialogWith(kOrientationList);
    ASSERT_NE(dialog, nullptr);
    ExpectPicture(dialog, "classic_orientation");
    ChoosePortrait();
    const RECT rect = ConfirmCalibration();
    EXPECT_EQ(rect.right - rect.left, 1080);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
    EXPECT_EQ(RecordOrientation(), 0x00010001u);

    // Reset on Windows 7: the record goes, and touches land uncalibrated again.
    ASSERT_TRUE(RecordKeyExists());
    ASSERT_TRUE(Enabled(main_, kResetButton));
    ClickItem(main_, kResetButton);
    ASSERT_TRUE(WaitFor([&] { return ResetDoneAndOff(); }));
    EXPECT_FALSE(RecordKeyExists());
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent);
}

TEST_F(ClassicCalibrationOn7, AClickModeTouchscreenPassesNoTurnOfItsTargets) {
    Attach(sim::ControllerFamily::PointFrame);
    SetMode(PathOf(0x80), 0);
    checkHoldMs_ = 500;
    StartPanel();
    ClickItem(main_, kCalibrateButton);
    ChoosePortrait();
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(window) && PanelIdle(); }));
    ClickItem(main_, kCalibrateButton);
    ChoosePortrait();
    ConfirmCalibration();
    EXPECT_EQ(RecordOrientation(), 0x00010000u);
}

TEST_F(ClassicCalibrationOn7, ProductOneGetsNoRegionsAndNoOrientationQuestion) {
    Attach(sim::ControllerFamily::Legacy);
    StartPanel();
    EXPECT_FALSE(Enabled(main_, kRegionButton));
    EXPECT_FALSE(Enabled(main_, kRegionSpin));
    ClickItem(main_, kCalibrateButton);
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    ChildSearch search{kOrientationList, nullptr};
    EnumWindows(&FindWithChild, reinterpret_cast<LPARAM>(&search));
    EXPECT_EQ(search.found, nullptr);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(window) && PanelIdle(); }));
}

TEST_F(ClassicCalibrationOn10, ResetGivesUncalibratedTouchesAndLeavesTheRecordOn10) {
    Attach(sim::ControllerFamily::PointFrame);
    yol::_CalibrationInfor record{};
    record.count = 4;
    ASSERT_EQ(Yol_SGCalibrationInformation(yol::core::kCalibrationInforKey, &record, 1), 0);
    SetMode(PathOf(0x80));
    StartPanel();
    CalibrateWith(kCalibrateButton);
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);
    ClickItem(main_, kResetButton);
    ASSERT_TRUE(WaitFor([&] { return ResetDoneAndOff(); }));
    EXPECT_GT(WorstMiss(WholePanel()), kOnePercent);
    EXPECT_TRUE(RecordKeyExists());
}

TEST_F(ClassicCalibrationOn10, ResetGivesAWindows8FamilyTouchscreenItsFactoryTouchesBack) {
    AttachFirmware(0x8123);
    SetMode(PathOf(0x8123));
    const double before = WorstMiss(WholePanel());
    ASSERT_GT(before, kOnePercent);  // its frame is mounted askew
    StartPanel();
    ClickItem(main_, kCalibrateButton);
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    TouchAll(TargetsOn(window, 16));
    Click(window, kOkButton);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return PanelIdle() && Enabled(main_, kResetButton); }));
    EXPECT_LE(WorstMiss(WholePanel()), kPointTwoPercent);

    ClickItem(main_, kResetButton);
    ASSERT_TRUE(WaitFor([&] { return ResetDoneAndOff(); }));
    EXPECT_EQ(WorstMiss(WholePanel()), before);
}

}  // namespace
}  // namespace cplclassic::testing
