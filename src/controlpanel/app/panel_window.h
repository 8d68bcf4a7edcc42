// The control panel's main window: four tabs whose 66 drawn items it owns and paints, the list of
// touchscreens with the selected one's version line, the tray icon, and three themes the mouse
// wheel switches among.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controlpanel/app/attach_dialog.h"
#include "controlpanel/app/panel_pages.h"
#include "controlpanel/app/panel_snapshot.h"
#include "controlpanel/app/tray_icon.h"
#include "controlpanel/skin/common_dialog.h"
#include "panelshared/driver_settings.h"
#include "panelshared/windows_flags.h"
#include "platform/core/thread.h"
#include "yol/device_config.h"

namespace controlpanel::app {

class DiagnoseRun;

using namespace platform::win32;
using skin::SkinList;

inline constexpr int kItemCount = 66;
inline constexpr int kMaxTouchscreens = 64;
inline constexpr int kListedTouchscreens = 10;

// Messages and commands of the main window.
inline constexpr UINT kTouchscreenChange = WM_USER + 115;  // wParam event, lParam data
inline constexpr UINT kRefreshDone = WM_USER + 116;        // a refresh worker's result is ready
inline constexpr UINT kTrayCallback = WM_USER + 1;
inline constexpr UINT kReadSnapshot = WM_USER + 117;  // lParam: a PanelSnapshot to fill
inline constexpr UINT kSettingCommand = 32772;
inline constexpr UINT kExitCommand = 32771;
// The window property that marks a running panel.
inline constexpr char kRunningProperty[] = "YOLCPL";

// Tabs and sub-tabs.
inline constexpr int kTabCalibration = 1;
inline constexpr int kTabSetting = 2;
inline constexpr int kTabDetection = 3;
inline constexpr int kTabSupport = 4;
inline constexpr int kSubTabMode = 16;
inline constexpr int kSubTabOption = 17;
inline constexpr int kSubTabSound = 18;

// What one touchscreen's refresh read.
struct TouchscreenRecord {
    std::string path;
    yol::DeviceConfig config{};
    std::string serial;
};

// A refresh's result, made on the worker and applied on the interface thread.
struct RefreshResult {
    bool changed = false;
    bool fromThread = false;
    std::vector<TouchscreenRecord> touchscreens;
    std::string informationLine;  // empty: cleared
    bool setInformationLine = false;
    int outOfRange = 0;  // touchscreens beyond the list's ten
};

class CYolCplDlg : public skin::CCommonDlg {
  public:
    CYolCplDlg();
    ~CYolCplDlg() override;

    // --- CCommonDlg ------------------------------------------------------------------------
    void DrawItems(HDC dc) override;
    void HidePlaceholders() override;
    int HitTest(UINT flags, POINT p, BOOL isUp) override;
    void OnItemDown(int code, POINT p) override;
    void OnItemClick(int code, UINT flags, POINT p) override;
    void OnItemMove(int code, UINT flags, POINT p) override;
    BOOL PreTranslate(MSG* message) override;
    void CreatePages() override;
    void CreateItems() override;
    void OnInitDone() override;
    HBRUSH CtlColorHook(HDC dc, HWND control) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // --- Device list -------------------------------------------------------------------------
    void RefreshDeviceList(bool fromThread);
    bool EnumTouchScreens(RefreshResult& result);
    void UpdateVersionLine();
    void OnListPress(POINT p);
    int ListRowAt(POINT p) const;
    void SelectDevice(int row, bool closeWhenNone);
    void UpdateTabState();
    void UpdateSubTabState();
    void StartRefresh();
    void OnTraySetting();
    void OnHideToTray();

    // --- Settings (the Setting tab) ----------------------------------------------------------
    void SettingInit(bool selectModeSubTab);
    void UpdateSettingItems();
    void SliderEdit(int code, POINT p, bool drag);
    void SetDefaultConfig();

    // --- Diagnostics (the Detection tab) -----------------------------------------------------
    void GetReportPath();
    void StartDiagnose();
    void SaveReport();
    void SendReport();

    // --- Calibration (the Calibration tab) ---------------------------------------------------
    void RunCalibrationClick(int code);
    void Calibrate(int areaCount, int region);
    std::uint8_t StartCalibrater(int index, int areaCount, int orientation, int region);
    void UpdateRegionButtonText(int region);
    void ResetCalibration();

    // State a test or a driver of the program may read.
    std::array<skin::SkinItem, kItemCount> items;
    int currentTab = kTabCalibration;
    int currentSubTab = kSubTabMode;
    int capturedSlider = -1;
    int pressedCode = 0;
    int themeCounter = 0;
    int regionCounter = 0;
    int currentTheme = 0;
    bool hiddenToTray = false;
    bool calibrationRunning = false;  // set around YOL_Calibrater_Start; a device change stops it
    panelshared::WindowsFlags flags;
    panelshared::SettingCopies settings;
    panelshared::SettingsTarget target;

    // The device tables: paths and configurations of the touchscreens found, and the selected one.
    std::vector<TouchscreenRecord> devices;
    int currentDevice = -1;
    // The report file in the temporary folder; empty until known (or when it cannot be named).
    std::string reportPath;

    void FillSnapshot(PanelSnapshot& snapshot) const;

    // --- Mapping (the Match button) ---------------------------------------------------------
    void CreateAttachWindow();
    void StartMatch();
    void FillAttachView(AttachView& view) const;

  private:
    void ApplyThemeLayout();
    void ApplyRefresh(RefreshResult result);
    RefreshResult ReadTouchscreens(bool fromThread, bool listEmpty);
    const TouchscreenRecord* SelectedDevice() const;
    void CloseList();
    void ShowInformation(int key);
    void RunSettingClick(int code);
    void MoveItem(int item, int dx, int dy);
    void OnReportLine();
    void OnReportDone(int textKey);
    // Whether the report file is there; says so on the information line when it is not.
    bool ReportExists();

    CCalibDlg calibPage_;
    CSettingDlg settingPage_;
    CDetectDlg detectPage_;
    CSupportDlg supportPage_;
    CAttachDlg attach_;
    std::unique_ptr<CTrayIcon> tray_;
    UINT driverConfigChanged_ = 0;
    bool settingsLoaded_ = false;  // the copies hold the selected device's settings

    std::atomic<bool> refreshRunning_{false};
    platform::Thread refreshThread_;
    std::mutex resultMutex_;
    std::vector<RefreshResult> results_;

    std::unique_ptr<DiagnoseRun> diagnose_;  // the report being written
    HCURSOR reportCursor_ = nullptr;         // the cursor before it
};

}  // namespace controlpanel::app
