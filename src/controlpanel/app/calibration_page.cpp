// The Calibration tab: a calibration of the selected touchscreen on its whole monitor or on one
// region of it, the region's choice, and the reset of its calibration.
#include <cstdio>

#include "controlpanel/app/panel_ids.h"
#include "controlpanel/app/panel_window.h"
#include "panelshared/calibration_start.h"
#include "panelshared/language_texts.h"
#include "platform/core/win32_base.h"
#include "platform/framework/wait_cursor.h"

namespace controlpanel::app {

namespace {

// Language text number that ResetCalibration shows when the reset item is disabled, which
// ApplyRefresh and SelectDevice do whenever the selected device's CalibrateStatus is zero.
constexpr int kTextNotCalibrated = 187;
// Shown on the information line when calibration ran but the library reports that the driver
// config was not read.
constexpr char kConfigUnreadText[] = "Calibration : get driver config parameters exception.";
// Shown on the information line when ResetCalibrationOf reports ConfigUnread.
constexpr char kResetConfigUnreadText[] = "Get Device config failed.";

}  // namespace

// Codes that match no case are ignored. The next and previous codes only move regionCounter and
// relabel the region button. The region button then calibrates whatever region RegionOf maps the
// counter to, so the label and the calibrated region always come from the same mapping.
void CYolCplDlg::RunCalibrationClick(int code) {
    switch (code) {
        case kWholeScreenCalibrationCode:
            // Whole-monitor calibration passes area count 0 and region 0. Region calibration
            // passes area count 1 and the mapped region.
            Calibrate(0, 0);
            break;
        case kRegionCalibrationCode:
            Calibrate(1, panelshared::RegionOf(regionCounter));
            break;
        case kNextRegionCode:
        case kPreviousRegionCode:
            // The counter is not clamped here; RegionOf turns any value it reaches into a region.
            regionCounter += code == kNextRegionCode ? 1 : -1;
            UpdateRegionButtonText(panelshared::RegionOf(regionCounter));
            break;
        case kResetCode:
            ResetCalibration();
            break;
        default:
            break;
    }
}

void CYolCplDlg::UpdateRegionButtonText(int region) {
    items[kRegionCalibrationItem].text =
        panelshared::GetLanguageText(panelshared::RegionTextKey(region));
    // Repaints the whole window so the new button text is drawn.
    Invalidate(TRUE);
}

// Requires a selected device. The monitor comes from that device's config, and the display
// orientation is looked up for that monitor. A nonzero result from StartCalibrater leads to a
// synchronous device reread, so the configs and the reset item reflect the new calibration.
void CYolCplDlg::Calibrate(int areaCount, int region) {
    const TouchscreenRecord* selected = SelectedDevice();
    if (selected == nullptr) {
        ShowInformation(panelshared::kTextNoTouchscreen);
        return;
    }
    const int monitorId = selected->config.MonitorID;
    const panelshared::DisplayOrientation display = panelshared::DisplayOrientationOf(monitorId);
    char line[128];
    std::snprintf(line, sizeof line,
                  "deviceIndex=%d, MonitorID=%d, displaynum=%d, displayorient = %d, "
                  "IsWindows7orLater=%d\n",
                  currentDevice, monitorId, display.displayCount, display.orientation,
                  flags.IsTouchWindows() ? 1 : 0);
    OutputDebugStringA(line);
    // The orientation reaches the calibrator only on touch Windows; otherwise 0 is passed.
    const int orientation = flags.IsTouchWindows() ? display.orientation : 0;
    if (StartCalibrater(currentDevice, areaCount, orientation, region) != 0) {
        // The window stays disabled while the devices are reread, so no click is handled against a
        // half-updated device list.
        EnableWindow(m_hWnd, FALSE);
        {
            const platform::framework::CWaitCursor wait;
            RefreshDeviceList(false);
        }
        EnableWindow(m_hWnd, TRUE);
    }
}

// An index outside devices returns 0 without starting anything, so Calibrate then skips the
// refresh. Only PathNotRecorded, and Ran with an unread config, change the information line; the
// library's result byte is passed back unchanged in every case.
std::uint8_t CYolCplDlg::StartCalibrater(int index, int areaCount, int orientation, int region) {
    if (index < 0 || static_cast<std::size_t>(index) >= devices.size()) {
        return 0;
    }
    panelshared::CalibrationStart start;
    start.areaCount = areaCount;
    start.orientation = orientation;
    start.region = region;
    start.modeWhenUnread = 2;  // touch mode is assumed
    // The library receives the address of this dialog's calibrationRunning flag, so the flag must
    // outlive the call.
    start.running = &calibrationRunning;
    const panelshared::CalibrationResult run =
        panelshared::StartCalibrater(devices[static_cast<std::size_t>(index)].path, start);
    if (run.outcome == panelshared::CalibrationOutcome::PathNotRecorded) {
        items[kInformationLineItem].text = panelshared::kPathNotRecordedText;
        Invalidate(TRUE);
    } else if (run.outcome == panelshared::CalibrationOutcome::Ran && !run.configRead) {
        items[kInformationLineItem].text = kConfigUnreadText;
        Invalidate(TRUE);
    }
    return run.result;
}

// Two checks come before the library is called: a device must be selected and the reset item must
// be enabled. The stored calibration record is deleted only when flags.isWin7 is set, and a
// default matrix is always sent. Only a completed reset rereads the device list, which refreshes
// CalibrateStatus and so the reset item's state.
void CYolCplDlg::ResetCalibration() {
    const TouchscreenRecord* selected = SelectedDevice();
    if (selected == nullptr) {
        ShowInformation(panelshared::kTextNoTouchscreen);
        return;
    }
    if (items[kResetItem].enabled == 0) {
        ShowInformation(kTextNotCalibrated);
        return;
    }
    panelshared::ResetRules rules;
    rules.deleteRecord = flags.isWin7;
    rules.sendDefaultMatrix = true;
    const panelshared::ResetOutcome outcome =
        panelshared::ResetCalibrationOf(selected->path, rules);
    if (outcome == panelshared::ResetOutcome::ConfigUnread) {
        items[kInformationLineItem].text = kResetConfigUnreadText;
        Invalidate(TRUE);
    } else if (outcome == panelshared::ResetOutcome::Reset) {
        RefreshDeviceList(false);
    }
}

}  // namespace controlpanel::app
