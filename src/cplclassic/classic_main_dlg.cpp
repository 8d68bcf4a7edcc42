/*
 * Runs the classic panel's main dialog, listing each touchscreen the library enumerates as an icon
 * with its touchscreen and monitor numbers, and sending the eight buttons to mapping, calibration,
 * reset, settings, about and the manual. The library's device-notify callback has no context, so
 * it finds this dialog by a window property and posts kTouchscreenChange; that rebuilds the list
 * or, while calibrating, stops the calibrater and defers the rebuild. paths_ and configs_ are
 * parallel 64-entry tables filled by RefreshDeviceList, count_ says how many are valid and
 * selected_ indexes them, so the per-device actions check HasSelection first. While one button's
 * action runs all eight are disabled, and their earlier states come back afterwards.
 */
#include "cplclassic/classic_main_dlg.h"

#include <cstdio>
#include <cstring>

#include "calibration/calib_exports.h"
#include "corelib/yol_lib_core.h"
#include "cplclassic/about_dlg.h"
#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_resources.h"
#include "cplclassic/mapping_dlg.h"
#include "cplclassic/orientation_dlg.h"
#include "cplclassic/settings_dlg.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/readers/reader_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "panelshared/calibration_start.h"
#include "panelshared/language_texts.h"
#include "panelshared/user_manual.h"
#include "platform/desktop/win32_icons.h"
#include "platform/resources/win32_resources.h"
#include "platform/shell/win32_shell.h"
#include "platform/window/win32_window.h"

namespace cplclassic {

namespace {

// The order matters: savedEnabled_ follows it, so index 2 is Region Calibrate and index 3 is
// Reset.
constexpr int kButtons[8] = {kMappingButton,  kCalibrateButton, kRegionButton, kResetButton,
                             kSettingsButton, kAboutButton,     kHelpButton,   kExitButton};

struct MainTextKey {
    int control;
    int key;
};
// Pairs each control with its language key; the eight information statics take keys 11 to 18 in
// this order.
constexpr MainTextKey kMainTexts[] = {{kMappingButton, 2},
                                      {kCalibrateButton, 3},
                                      {kRegionButton, 4},
                                      {kResetButton, 5},
                                      {kSettingsButton, 6},
                                      {kAboutButton, 7},
                                      {kHelpButton, 8},
                                      {kExitButton, 9},
                                      {kInfoGroup, 10},
                                      {1091, 11},
                                      {1093, 12},
                                      {1094, 13},
                                      {1095, 14},
                                      {1096, 15},
                                      {1097, 16},
                                      {1098, 17},
                                      {1099, 18}};

// The main dialog of this process, found by its window property (the callback has no context).
BOOL FindMain(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Another instance's main window carries the same property, so the owning process is checked
    // as well.
    if (process == GetCurrentProcessId() && GetPropA(window, kMainWindowProperty) != nullptr) {
        *reinterpret_cast<HWND*>(param) = window;
        // FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

std::int32_t DeviceNotifyProc(std::uint32_t event, void* broadcast) {
    HWND main = nullptr;
    // A notification that comes before OnInitDialog has set the property, or after WM_DESTROY has
    // removed it, finds no window and is dropped.
    EnumWindows(&FindMain, reinterpret_cast<LPARAM>(&main));
    if (main != nullptr) {
        // Posted, so the change is handled later on the dialog's own thread; OnDeviceChange reads
        // neither the event nor the broadcast pointer.
        PostMessageA(main, kTouchscreenChange, event, reinterpret_cast<LPARAM>(broadcast));
    }
    return 0;
}

std::string Text(int key) {
    return panelshared::GetLanguageText(key);
}

}  // namespace

CYolCplDlg::CYolCplDlg()
    : CDialog(MainDialogTemplate()), paths_(kMaxTouchscreens), configs_(kMaxTouchscreens) {
    // Registered here and unregistered in the destructor, so notifications follow the object's
    // lifetime rather than the window's.
    Yol_RegisterDeviceNotifyCallback(&DeviceNotifyProc);
}

CYolCplDlg::~CYolCplDlg() {
    Yol_UnRegisterDeviceNotifyCallback();
    if (images_ != nullptr) {
        ImageList_Destroy(images_);
    }
    if (logo_ != nullptr) {
        DeleteObject(logo_);
    }
    if (icon_ != nullptr) {
        DestroyIcon(icon_);
    }
}

BOOL CYolCplDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // FindMain only tests the property for non-null, so any non-zero value will do.
    SetPropA(m_hWnd, kMainWindowProperty, reinterpret_cast<HANDLE>(std::uintptr_t{1}));
    icon_ = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconMain));
    SetIcon(icon_, TRUE);
    SetIcon(icon_, FALSE);
    const OSVERSIONINFOA version = Yol_GetWindowsVersion();
    // flags_ decides whether the orientation dialog is offered, what a reset deletes, and what the
    // settings dialog is told.
    flags_ = ClassicFlags::FromVersion(version.dwMajorVersion, version.dwMinorVersion);
    const HWND spin = GetDlgItem(kRegionSpin);
    platform::win32::SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(-32767), 32767);
    platform::win32::SendMessageA(spin, UDM_SETPOS32, 0, 0);
    // The list needs its image list before RefreshDeviceList inserts items that refer to images 0
    // and 1.
    SetupList();
    logo_ = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kBitmapLogo));
    platform::win32::SendMessageA(GetDlgItem(kLogo), STM_SETIMAGE, IMAGE_BITMAP,
                                  reinterpret_cast<LPARAM>(logo_));
    LoadMainTexts();
    // With no touchscreen found this ends the dialog during its own initialisation.
    RefreshDeviceList();
    return TRUE;
}

void CYolCplDlg::SetupList() {
    images_ = MakeTouchscreenImages();
    const HWND list = GetDlgItem(kTouchscreenList);
    platform::win32::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL,
                                  reinterpret_cast<LPARAM>(images_));
    RECT rect{};
    platform::win32::GetClientRect(list, &rect);
    const char* columns[] = {"Item Name", "Value", "Time"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        // Each of the three columns gets a quarter of the list's client width; a 300-pixel-wide
        // list gives columns of 75.
        column.cx = (rect.right - rect.left) / 4;
        column.pszText = const_cast<char*>(columns[i]);
        column.iSubItem = i;
        platform::win32::SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i),
                                      reinterpret_cast<LPARAM>(&column));
    }
}

void CYolCplDlg::LoadMainTexts() {
    SetWindowText(Text(kTextTitle));
    for (const MainTextKey& text : kMainTexts) {
        platform::win32::SetWindowTextA(GetDlgItem(text.control), Text(text.key).c_str());
    }
}

// Returns 0 for an index outside the valid entries, without asking the library.
std::uint16_t CYolCplDlg::ProductIdOf(int index) const {
    std::uint16_t productId = 0;
    if (index >= 0 && index < count_) {
        GetProductID_P(paths_[static_cast<std::size_t>(index)].data(), &productId);
    }
    return productId;
}

void CYolCplDlg::RefreshDeviceList() {
    // After an empty enumeration has ended the program once, later device changes neither
    // enumerate again nor repeat the error box.
    if (noTouchscreen_) {
        return;
    }
    selected_ = 0;
    count_ = 0;
    for (auto& path : paths_) {
        path.fill('\0');
    }
    // Every entry is cleared first, so a touchscreen that cannot be opened keeps a zeroed
    // configuration.
    std::fill(configs_.begin(), configs_.end(), yol::DeviceConfig{});
    std::vector<char*> pointers;
    for (auto& path : paths_) {
        pointers.push_back(path.data());
    }
    std::uint32_t found = 0;
    // The library fills the 64 buffers through this pointer table and reports how many it used.
    Yol_EnumTouchScreen(pointers.data(), &found);
    // The library's count is bounded by the table it was given.
    count_ = static_cast<int>(std::min<std::uint32_t>(found, kMaxTouchscreens));
    if (count_ == 0) {
        noTouchscreen_ = true;
        MessageBoxA(m_hWnd, Text(kTextNoTouchscreen).c_str(), Text(kCaptionError).c_str(),
                    MB_ICONERROR);
        // Both a quit message and the end of the modal dialog, so the program stops even if the
        // dialog's loop would not.
        PostQuitMessage(0);
        EndDialog(IDCANCEL);
        return;
    }
    const HWND list = GetDlgItem(kTouchscreenList);
    // The dialog stays disabled while the list is emptied and rebuilt.
    platform::win32::EnableWindow(m_hWnd, FALSE);
    platform::win32::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < count_; ++i) {
        auto& path = paths_[static_cast<std::size_t>(i)];
        // Forces termination of a path the library may have filled to the last byte.
        path.back() = '\0';
        auto& config = configs_[static_cast<std::size_t>(i)];
        YolDeviceHandle handle = nullptr;
        // If opening fails, the entry keeps its zeroed configuration: shown as No.1 and Monitor
        // No.1 with the uncalibrated image.
        if (Yol_OpenTouchScreen(path.data(), &handle) != 0 && handle != nullptr) {
            if (GetDeviceConfig(handle, &config) == 0) {
                config = yol::DeviceConfig{};
            }
            // 0xFF counts as unset and becomes 0; a DeviceID of 2 with a MonitorID of 0xFF is
            // shown as "TouchScreen No.3" and "Monitor No.1".
            config.DeviceID = config.DeviceID == 0xFF ? 0 : config.DeviceID;
            config.MonitorID = config.MonitorID == 0xFF ? 0 : config.MonitorID;
            Yol_CloseTouchScreen(handle);
        }
        char text[64] = {};
        std::snprintf(text, sizeof text, "TouchScreen No.%d\n Monitor No.%d", config.DeviceID + 1,
                      config.MonitorID + 1);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = text;
        // Image 1 is the calibrated picture, image 0 the uncalibrated one, as
        // MakeTouchscreenImages adds them.
        item.iImage = config.CalibrateStatus != 0 ? 1 : 0;
        platform::win32::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMA first{};
    first.state = first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Selecting item 0 raises LVN_ITEMCHANGED, which sets selected_ and the Reset and Region
    // buttons through OnSelectionChanged.
    platform::win32::SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
    platform::win32::EnableWindow(m_hWnd, TRUE);
}

void CYolCplDlg::OnSelectionChanged(const NMLISTVIEW& change) {
    // Only a selection moves the current touchscreen: a deselection, or an item being deleted,
    // leaves it where it is.
    if ((change.uChanged & LVIF_STATE) == 0 || (change.uNewState & LVIS_SELECTED) == 0 ||
        change.iItem < 0 || change.iItem >= count_) {
        return;
    }
    selected_ = change.iItem;
    // Reset is offered only for a touchscreen whose configuration reports a calibration.
    platform::win32::EnableWindow(
        GetDlgItem(kResetButton),
        configs_[static_cast<std::size_t>(selected_)].CalibrateStatus != 0);
    // Product id 1 gets no region calibration: the button and its spin are both disabled.
    const bool regions = ProductIdOf(selected_) != 1;
    platform::win32::EnableWindow(GetDlgItem(kRegionButton), regions);
    platform::win32::EnableWindow(GetDlgItem(kRegionSpin), regions);
}

void CYolCplDlg::OnDeviceChange() {
    if (calibrating_) {
        // Its touchscreen may be the one that went: the window closes before anything is said,
        // and every change until it has closed waits for it too.
        refreshAfterCalibration_ = true;
        // Calibrate sees the flag once StartCalibrater returns and rebuilds the list then.
        YOL_Calibrater_Stop();
        return;
    }
    RefreshDeviceList();
}

void CYolCplDlg::OnRegionSpin(const NMUPDOWN& step) {
    // The sum is the position the spin is about to take, computed as long long so it cannot
    // overflow int; position 3 with a delta of -1 gives 2.
    regionType_ = panelshared::RegionOf(static_cast<long long>(step.iPos) + step.iDelta);
    platform::win32::SetWindowTextA(GetDlgItem(kRegionButton),
                                    Text(panelshared::RegionTextKey(regionType_)).c_str());
}

void CYolCplDlg::Calibrate(int areaCount, int regionType) {
    if (!HasSelection()) {
        return;
    }
    const std::uint16_t productId = ProductIdOf(selected_);
    // A single-point touchscreen is never offered the orientation dialog.
    const bool singlePoint = productId == 1 || Yol_IsSerialSinglePoint(productId) == 1;
    const std::int32_t orientation = Yol_GetDisplayOrientation();
    DWORD chosen = 0;
    // The orientation dialog is shown only for Windows 7 flags and a display orientation other
    // than -1 and 0.
    if (!singlePoint && flags_.win7 && orientation != -1 && orientation != 0) {
        COrientationDlg dialog(this);
        // A cancelled dialog or a negative choice both leave orientation 0.
        chosen = dialog.DoModal() == IDOK && dialog.Chosen() >= 0
                     ? static_cast<DWORD>(dialog.Chosen())
                     : 0;
    }
    const bool calibrated = StartCalibrater(selected_, areaCount, chosen, regionType);
    // The list is rebuilt after a successful calibration, and also after a device change that
    // stopped it; the flag is cleared in both cases.
    if (calibrated || refreshAfterCalibration_) {
        refreshAfterCalibration_ = false;
        RefreshDeviceList();
    }
}

bool CYolCplDlg::StartCalibrater(int index, int areaCount, DWORD orientation, int regionType) {
    panelshared::CalibrationStart start;
    start.areaCount = areaCount;
    start.orientation = static_cast<int>(orientation);
    start.region = regionType;
    // The shared code is given calibrating_, so OnDeviceChange can tell while the calibration
    // window runs.
    start.running = &calibrating_;
    const panelshared::CalibrationResult run =
        panelshared::StartCalibrater(paths_[static_cast<std::size_t>(index)].data(), start);
    if (run.outcome == panelshared::CalibrationOutcome::PathNotRecorded) {
        MessageBoxA(m_hWnd, panelshared::kPathNotRecordedText, Text(kCaptionError).c_str(),
                    MB_ICONERROR);
    }
    // Any non-zero result counts as calibrated.
    return run.result != 0;
}

void CYolCplDlg::ResetCalibration() {
    if (!HasSelection()) {
        return;
    }
    panelshared::ResetRules rules;
    // The stored calibration record is deleted only with the Windows 7 flag; the default matrix is
    // sent in every case.
    rules.deleteRecord = flags_.win7;
    // A Windows 8 family touchscreen keeps its calibration in its own firmware: only its default
    // parameters undo it.
    rules.sendDefaultMatrix = true;
    if (panelshared::ResetCalibrationOf(paths_[static_cast<std::size_t>(selected_)].data(),
                                        rules) == panelshared::ResetOutcome::Reset) {
        RefreshDeviceList();
    }
}

void CYolCplDlg::OpenUserManual() {
    const int key = panelshared::OpenUserManual();
    // Only these two results show a message; any other result of opening the manual is silent.
    if (key == panelshared::kTextManualMissing || key == panelshared::kTextNoAssociation) {
        MessageBoxA(m_hWnd, Text(key).c_str(), Text(kCaptionInformation).c_str(),
                    MB_ICONINFORMATION);
    }
}

void CYolCplDlg::OpenSettings() {
    if (!HasSelection()) {
        return;
    }
    CSettingsDlg settings(flags_.settings, paths_[static_cast<std::size_t>(selected_)].data(),
                          this);
    settings.DoModal();
}

void CYolCplDlg::SetButtonsEnabled(bool enabled) {
    for (std::size_t i = 0; i < 8; ++i) {
        const HWND button = GetDlgItem(kButtons[i]);
        // Disabling first records each button's state; enabling puts back those recorded states,
        // so the two calls must come in that order, and an enable without a prior disable leaves
        // every button disabled.
        if (!enabled) {
            savedEnabled_[i] = platform::win32::IsWindowEnabled(button) != FALSE;
        }
        platform::win32::EnableWindow(button, enabled ? savedEnabled_[i] : FALSE);
    }
}

void CYolCplDlg::RestoreButtons() {
    SetButtonsEnabled(true);
}

BOOL CYolCplDlg::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    bool known = false;
    for (int button : kButtons) {
        known = known || button == id;
    }
    // Anything other than a click on one of the eight buttons goes back to the framework
    // unhandled.
    if (!known || HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    // Exit ends the dialog at once, without disabling the buttons.
    if (id == kExitButton) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // All eight buttons stay disabled while the action and any modal dialog it opens are running.
    SetButtonsEnabled(false);
    switch (id) {
        case kMappingButton: {
            CMappingDlg mapping(count_, selected_, configs_, paths_, this);
            mapping.DoModal();
            // The mapping dialog may change the numbers, so the list is read again after it
            // closes.
            RefreshDeviceList();
            break;
        }
        case kCalibrateButton:
            // Calibrate passes area count 0 and region 0; Region Calibrate passes 1 and the region
            // the spin last chose.
            Calibrate(0, 0);
            break;
        case kRegionButton:
            Calibrate(1, regionType_);
            break;
        case kResetButton:
            ResetCalibration();
            break;
        case kAboutButton:
            if (HasSelection()) {
                CAboutDlg about(paths_[static_cast<std::size_t>(selected_)].data(), this);
                about.DoModal();
            }
            break;
        case kHelpButton:
            OpenUserManual();
            break;
        case kSettingsButton:
            OpenSettings();
            break;
        default:
            break;
    }
    // Buttons are restored only while the dialog still has a window.
    if (m_hWnd != nullptr) {
        // A refreshed list decides Region Calibrate and Reset again; the buttons come back in their
        // final states at once, so Reset never shows enabled on the way.
        if (HasSelection()) {
            // Index 2 is Region Calibrate and index 3 is Reset, as laid out in kButtons.
            savedEnabled_[2] = ProductIdOf(selected_) != 1;
            savedEnabled_[3] = configs_[static_cast<std::size_t>(selected_)].CalibrateStatus != 0;
        }
        RestoreButtons();
    }
    return TRUE;
}

BOOL CYolCplDlg::PreTranslateMessage(MSG* message) {
    // Escape does not close the main dialog.
    return message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE ? TRUE : FALSE;
}

// Minimised, the dialog shows its icon in the middle of the desktop's colour.
void CYolCplDlg::PaintIcon() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT rect{};
    GetClientRect(&rect);
    // The icon is centred in the client area; a 36-pixel width with a 32-pixel icon gives x = (36
    // - 32 + 1) / 2 = 2.
    const int x = (rect.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rect.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(m_hWnd, &paint);
}

LRESULT CYolCplDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            if (IsIconic()) {
                PaintIcon();
                return 0;
            }
            break;
        case WM_HELP:
            // F1 help is swallowed.
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == kTouchscreenList && header->code == LVN_ITEMCHANGED) {
                // LVN_ITEMCHANGED is sent for each state change, deselections included;
                // OnSelectionChanged filters them.
                OnSelectionChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
            } else if (header->idFrom == kRegionSpin && header->code == UDN_DELTAPOS) {
                OnRegionSpin(*reinterpret_cast<const NMUPDOWN*>(lParam));
            }
            // Every WM_NOTIFY ends here, including ones from other controls, and none reaches the
            // framework.
            return 0;
        }
        case kTouchscreenChange:
            OnDeviceChange();
            return 0;
        case WM_DESTROY:
            // Once the property is removed, FindMain no longer finds this window and notifications
            // are dropped.
            RemovePropA(m_hWnd, kMainWindowProperty);
            break;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace cplclassic
