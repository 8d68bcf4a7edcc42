// The classic panel's main dialog: the touchscreens as icons (image by calibration status,
// numbers from the mapping), eight buttons and the region spin; it follows touchscreen arrival
// and removal through the library's device notification and ends the program when none is left.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "panelshared/windows_flags.h"
#include "platform/desktop/win32_controls.h"
#include "platform/framework/dialog.h"
#include "yol/device_config.h"

namespace cplclassic {

using namespace platform::win32;

// The classic panel's version flags: "Windows 7 or later" is 6.1, 6.2 and 6.3 (not 10.0).
struct ClassicFlags {
    bool win7OrLater = false;
    bool win7 = false;
    panelshared::WindowsFlags settings;  // the same reading for the shared settings code
    static ClassicFlags FromVersion(DWORD major, DWORD minor) {
        const auto settings = panelshared::WindowsFlags::ClassicFromVersion(major, minor);
        return {settings.IsTouchWindows(), settings.isWin7, settings};
    }
};

class CYolCplDlg : public platform::framework::CDialog {
  public:
    CYolCplDlg();
    ~CYolCplDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* message) override;

    int Count() const { return count_; }
    int Selected() const { return selected_; }
    int RegionType() const { return regionType_; }

  private:
    void RefreshDeviceList();
    void OnSelectionChanged(const NMLISTVIEW& change);
    void OnDeviceChange();
    void OnRegionSpin(const NMUPDOWN& step);
    void Calibrate(int areaCount, int regionType);
    bool StartCalibrater(int index, int areaCount, DWORD orientation, int regionType);
    void ResetCalibration();
    void OpenUserManual();
    void LoadMainTexts();
    void SetupList();
    void SetButtonsEnabled(bool enabled);
    void RestoreButtons();
    void OpenSettings();
    void PaintIcon();
    bool HasSelection() const { return selected_ >= 0 && selected_ < count_; }
    std::uint16_t ProductIdOf(int index) const;

    std::vector<std::array<char, 260>> paths_;
    std::vector<yol::DeviceConfig> configs_;
    int count_ = 0;
    int selected_ = 0;
    int regionType_ = 0;
    ClassicFlags flags_;
    bool calibrating_ = false;
    // A touchscreen came or went while the calibration window ran: the list is read again once
    // the window has closed.
    bool refreshAfterCalibration_ = false;
    bool noTouchscreen_ = false;
    HIMAGELIST images_ = nullptr;
    HBITMAP logo_ = nullptr;
    HICON icon_ = nullptr;
    std::array<bool, 8> savedEnabled_{};
};

// Where the device-notify callback finds the main dialog of its process.
inline constexpr char kMainWindowProperty[] = "YolCplClassicMain";

}  // namespace cplclassic
