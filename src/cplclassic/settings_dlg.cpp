/*
 * Edits a touchscreen's driver settings held in copies_.pending, loaded when the dialog opens.
 * kChoices maps each radio button and check box to a byte offset in DriverConfig, and kSliders
 * maps each trackbar to the SliderRanges entry at the same index. Every click or slider move
 * changes copies_.pending and then calls UpdateControls, which redraws every control from the
 * record; UpdateEnableState then decides which controls are usable. OK and Apply pass the copies
 * to panelshared::ApplySettings. When loading fails, loaded_ stays false and every editing path
 * does nothing.
 */
#include "cplclassic/settings_dlg.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_resources.h"
#include "panelshared/language_texts.h"
#include "panelshared/setting_sliders.h"
#include "platform/desktop/win32_controls.h"
#include "platform/resources/win32_resources.h"
#include "platform/shell/win32_shell.h"
#include "platform/window/win32_window.h"

namespace cplclassic {

namespace {

using namespace platform::win32;
using panelshared::kSliderCount;

// The sliders in the order of panelshared::SliderRanges, with their value statics and their
// line, page and tick sizes (0: the shared step, which the Windows version decides).
struct SliderControl {
    int slider;
    int value;
    int line;
    int page;
    int tick;
};
// The order must match SliderRanges, because each loop pairs kSliders[i] with ranges[i]. For
// example, the beep frequency slider moves 100 per line and 50 per page, with a tick every 1000.
constexpr std::array<SliderControl, kSliderCount> kSliders{{
    {kDoubleClickTimeSlider, 1122, 100, 100, 100},
    {kDoubleClickAreaSlider, 1124, 5, 5, 5},
    {kRightClickTimeSlider, 1128, 0, 0, 0},
    {kRightClickAreaSlider, 1131, 0, 0, 0},
    {kSmoothnessSlider, 1224, 1, 1, 1},
    {kBeepFrequencySlider, 1134, 100, 50, 1000},
    {kBeepDurationSlider, 1136, 10, 10, 10},
}};

// A radio button sets its byte field to `value`; a check box (value -1) toggles it.
struct Choice {
    int id;
    std::size_t field;
    int value;
};
// Radio groups share one field with different values; for example, Mode takes 0, 1 or 2 from the
// three mode buttons.
constexpr Choice kChoices[] = {
    {kModeClickOnTouch, offsetof(yol::DriverConfig, Mode), 0},
    {kModeClickOnRelease, offsetof(yol::DriverConfig, Mode), 1},
    {kModeTouch, offsetof(yol::DriverConfig, Mode), 2},
    {kEnableTouchCheck, offsetof(yol::DriverConfig, EnableTouch), -1},
    {kHideCursorCheck, offsetof(yol::DriverConfig, HideCursor), -1},
    {kDoubleClickCheck, offsetof(yol::DriverConfig, EnableDoubleClick), -1},
    {kRightClickCheck, offsetof(yol::DriverConfig, EnableRightClick), -1},
    {kBeepCheck, offsetof(yol::DriverConfig, EnableBeep), -1},
    {kAntishakeCheck, offsetof(yol::DriverConfig, EnableAntishake), -1},
    {kFourPoints, offsetof(yol::DriverConfig, CalibrateType), 0},
    {kTwentyFivePoints, offsetof(yol::DriverConfig, CalibrateType), 1},
    {kBeepOnTouch, offsetof(yol::DriverConfig, BeepMode), 0},
    {kBeepOnRelease, offsetof(yol::DriverConfig, BeepMode), 1},
    {kBeepBoth, offsetof(yol::DriverConfig, BeepMode), 2},
    {kBeepSpeaker, offsetof(yol::DriverConfig, BeepType), 0},
    {kBeepSoundCard, offsetof(yol::DriverConfig, BeepType), 1},
};

// Treats the field at the given offset as a single byte, the form in which kChoices describes its
// fields.
std::uint8_t& Byte(yol::DriverConfig& config, std::size_t offset) {
    return reinterpret_cast<std::uint8_t*>(&config)[offset];
}

struct TextKey {
    int control;
    int key;
};
// Pairs a control with its language text key. Several controls share a key, and LoadTexts later
// overrides some of these captions.
constexpr TextKey kTexts[] = {
    {1120, 22},
    {kModeClickOnTouch, 23},
    {kModeClickOnRelease, 24},
    {1139, 26},
    {kEnableTouchCheck, 27},
    {kHideCursorCheck, 28},
    {kDoubleClickCheck, 29},
    {kRightClickCheck, 30},
    {kBeepCheck, 31},
    {kAntishakeCheck, 52},
    {1164, 36},
    {kFourPoints, 37},
    {kTwentyFivePoints, 38},
    {1221, 51},
    {1142, 39},
    {1121, 40},
    {1123, 41},
    {1141, 42},
    {1127, 40},
    {1143, 32},
    {kBeepOnTouch, 33},
    {kBeepOnRelease, 34},
    {kBeepBoth, 35},
    {kBeepTypeLabel, 43},
    {kBeepSpeaker, 44},
    {kBeepSoundCard, 47},
    {1133, 45},
    {1135, 46},
    {kDefaultSettings, 53},
    {kSettingsOk, 48},
    {kSettingsCancel, 49},
    {kSettingsApply, 50},
};

// Language keys that LoadTexts chooses by Windows version and by whether the target is
// single-point.
constexpr int kTextTouchMode = 25;
constexpr int kTextTouchModeBefore7 = 130;
constexpr int kTextSettingsTitle = 21;
constexpr int kTextRightClickArea = 41;
constexpr int kTextHoldTime = 132;

constexpr char kUnreadableSettings[] =
    "The touchscreen's settings could not be read. Nothing can be changed.";

std::string Text(int key) {
    return panelshared::GetLanguageText(key);
}

}  // namespace

// Only the path is stored here; OnInitDialog fills the rest of target_ through TargetOf.
CSettingsDlg::CSettingsDlg(const panelshared::WindowsFlags& flags, std::string path,
                           platform::framework::CWnd* parent)
    : CDialog(SettingsDialogTemplate(), parent), flags_(flags) {
    target_.path = std::move(path);
}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // target_ must be complete before SetupSliders, because the slider ranges depend on
    // target_.singlePoint.
    target_ = panelshared::TargetOf(target_.path);
    // Registering the same name returns the same message id system-wide; the id goes to
    // ApplySettings through the context.
    driverConfigChanged_ = RegisterWindowMessageA("DriverConfigChanged");
    SetupSliders();
    LoadTexts();
    // Only hidden: the tables still check, enable and toggle this box.
    platform::win32::ShowWindow(GetDlgItem(kDoubleClickCheck), SW_HIDE);
    // The device's values stand as read: one out of a slider's range is shown at its end and
    // sent unchanged until that slider moves.
    panelshared::LoadOptions options;
    options.clampToSliders = false;
    options.savedAsRead = true;
    loaded_ = panelshared::LoadDriverSettings(target_, flags_, copies_, options) ==
              panelshared::LoadResult::Loaded;
    UpdateControls();
    if (!loaded_) {
        // Nothing valid to show: every setting, Default and Apply stay off and OK writes nothing.
        MessageBoxA(m_hWnd, kUnreadableSettings, Text(kCaptionError).c_str(), MB_ICONERROR);
    }
    return TRUE;
}

// The line size comes from the table or falls back to the range's step, and page and tick fall
// back to the line size. For example, a zero entry with step 50 gives line, page and tick of 50.
void CSettingsDlg::SetupSliders() {
    const auto ranges = panelshared::SliderRanges(flags_, target_.singlePoint);
    for (std::size_t i = 0; i < kSliders.size(); ++i) {
        const SliderControl& control = kSliders[i];
        const HWND slider = GetDlgItem(control.slider);
        const int line = control.line != 0 ? control.line : ranges[i].step;
        platform::win32::SendMessageA(slider, TBM_SETRANGEMIN, FALSE, ranges[i].min);
        platform::win32::SendMessageA(slider, TBM_SETRANGEMAX, FALSE, ranges[i].max);
        platform::win32::SendMessageA(slider, TBM_SETLINESIZE, 0, line);
        platform::win32::SendMessageA(slider, TBM_SETPAGESIZE, 0,
                                      control.page != 0 ? control.page : line);
        platform::win32::SendMessageA(slider, TBM_SETTICFREQ,
                                      static_cast<WPARAM>(control.tick != 0 ? control.tick : line),
                                      0);
    }
}

void CSettingsDlg::LoadTexts() {
    SetWindowText(Text(kTextSettingsTitle));
    for (const TextKey& text : kTexts) {
        SetWindowTextA(GetDlgItem(text.control), Text(text.key).c_str());
    }
    // Hold times apply only on touch-enabled Windows with a multi-point target.
    const bool holdTimes = flags_.IsTouchWindows() && !target_.singlePoint;
    SetWindowTextA(GetDlgItem(kModeTouch),
                   Text(flags_.IsTouchWindows() ? kTextTouchMode : kTextTouchModeBefore7).c_str());
    SetWindowTextA(GetDlgItem(1130), Text(holdTimes ? kTextHoldTime : kTextRightClickArea).c_str());
    if (holdTimes) {
        SetWindowTextA(GetDlgItem(1132), "ms");
    }
}

// A check box is on when its byte is nonzero; a radio button is on when its byte equals its value.
// When nothing was loaded, every button is cleared, sliders sit at their minimum and value texts
// are empty.
void CSettingsDlg::UpdateControls() {
    const yol::DriverConfig& c = copies_.pending;
    for (const Choice& choice : kChoices) {
        const std::uint8_t field = reinterpret_cast<const std::uint8_t*>(&c)[choice.field];
        const bool on = choice.value < 0 ? field != 0 : field == choice.value;
        platform::win32::SendMessageA(GetDlgItem(choice.id), BM_SETCHECK,
                                      loaded_ && on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    const auto ranges = panelshared::SliderRanges(flags_, target_.singlePoint);
    for (std::size_t i = 0; i < kSliders.size(); ++i) {
        const HWND slider = GetDlgItem(kSliders[i].slider);
        // The trackbar keeps the position within its range.
        const std::uint32_t field = panelshared::FieldValue(c, ranges[i].offset);
        const LPARAM position = static_cast<LPARAM>(
            std::min<std::uint32_t>(field, static_cast<std::uint32_t>(ranges[i].max)));
        platform::win32::SendMessageA(slider, TBM_SETPOS, TRUE, loaded_ ? position : ranges[i].min);
        char text[16] = {};
        if (loaded_) {
            std::snprintf(
                text, sizeof text, "%d",
                static_cast<int>(platform::win32::SendMessageA(slider, TBM_GETPOS, 0, 0)));
        }
        SetWindowTextA(GetDlgItem(kSliders[i].value), text);
    }
    UpdateEnableState();
}

// Every enable is combined with loaded_. Beep timing follows the mode: Mode 0 enables only
// beep-on-touch, Mode 1 only beep-on-release, and Mode 2 all three.
void CSettingsDlg::UpdateEnableState() {
    const yol::DriverConfig& c = copies_.pending;
    const auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (const int id : ids) {
            EnableWindow(GetDlgItem(id), on && loaded_ ? TRUE : FALSE);
        }
    };
    const bool beep = c.EnableBeep != 0;
    enable({kModeClickOnTouch, kModeClickOnRelease, kModeTouch, kEnableTouchCheck, kBeepCheck,
            kAntishakeCheck, kFourPoints, kTwentyFivePoints, kDefaultSettings},
           true);
    enable({kHideCursorCheck}, !flags_.IsTouchWindows());
    enable({kRightClickCheck}, c.Mode == 2);
    enable({kSmoothnessSlider, 1224}, c.EnableAntishake != 0);
    enable({kDoubleClickTimeSlider, 1122, 1121, 1125, kDoubleClickAreaSlider, 1124, 1123, 1126},
           c.EnableTouch != 0 && c.EnableDoubleClick != 0);
    enable({kRightClickTimeSlider, 1128, 1127, 1129, kRightClickAreaSlider, 1131, 1130, 1132},
           c.Mode == 2 && c.EnableRightClick != 0);
    enable({kBeepOnTouch}, beep && (c.Mode == 0 || c.Mode == 2));
    enable({kBeepOnRelease}, beep && (c.Mode == 1 || c.Mode == 2));
    enable({kBeepBoth}, beep && c.Mode == 2);
    enable({kBeepTypeLabel, kBeepSpeaker, kBeepSoundCard}, beep);
    enable({kBeepFrequencySlider, 1134, 1133, 1138, kBeepDurationSlider, 1136, 1135, 1137},
           beep && c.BeepType == 0);
    // Apply is usable only while copies_ reports pending edits.
    enable({kSettingsApply}, copies_.Pending());
}

// Returns true for any button in kChoices so OnCommand stops there; while unloaded, such clicks
// are swallowed without changing anything.
bool CSettingsDlg::OnChoice(int id) {
    for (const Choice& choice : kChoices) {
        if (choice.id != id) {
            continue;
        }
        if (!loaded_) {
            return true;
        }
        std::uint8_t& field = Byte(copies_.pending, choice.field);
        // A check box toggles between 0 and 1, and any nonzero value becomes 0.
        field = choice.value < 0 ? (field != 0 ? 0 : 1) : static_cast<std::uint8_t>(choice.value);
        if (choice.field == offsetof(yol::DriverConfig, Mode)) {
            // Choosing a mode sets BeepMode to the same number; for example, Mode 1 gives BeepMode
            // 1, the only beep option enabled for that mode.
            copies_.pending.BeepMode = copies_.pending.Mode;
        }
        UpdateControls();
        return true;
    }
    return false;
}

// Finds the table entry for the trackbar that scrolled and compares its position with the value as
// shown (clamped to the range). For example, with a field of 5000 and maximum 900, a scroll
// message at 900 keeps 5000, while a drag to 850 stores 850.
void CSettingsDlg::OnSlider(HWND slider) {
    if (!loaded_) {
        return;
    }
    const auto ranges = panelshared::SliderRanges(flags_, target_.singlePoint);
    for (std::size_t i = 0; i < kSliders.size(); ++i) {
        if (GetDlgItem(kSliders[i].slider) != slider) {
            continue;
        }
        const auto position =
            static_cast<std::uint32_t>(platform::win32::SendMessageA(slider, TBM_GETPOS, 0, 0));
        const std::uint32_t field = panelshared::FieldValue(copies_.pending, ranges[i].offset);
        const std::uint32_t shown = std::clamp(field, static_cast<std::uint32_t>(ranges[i].min),
                                               static_cast<std::uint32_t>(ranges[i].max));
        // A value read out of range stays as it is until the slider really moves.
        if (position != shown) {
            panelshared::SetFieldValue(copies_.pending, ranges[i].offset, position);
        }
        UpdateControls();
        return;
    }
}

bool CSettingsDlg::ApplySettings() {
    panelshared::ApplyContext context;
    context.flags = flags_;
    // Passes the program's own module handle as the cursor module.
    context.cursorModule = GetModuleHandleA(nullptr);
    context.driverConfigChanged = driverConfigChanged_;
    context.iniChangeSection = "Environment";
    return panelshared::ApplySettings(target_, context, copies_).applied;
}

void CSettingsDlg::ShowApplyFailed() {
    MessageBoxA(m_hWnd, Text(kTextApplyFailed).c_str(), Text(kCaptionError).c_str(), MB_ICONERROR);
}

BOOL CSettingsDlg::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    if (OnChoice(id)) {
        return TRUE;
    }
    switch (id) {
        case kDefaultSettings:
            if (loaded_) {
                panelshared::SetDefaultDriverConfig(copies_.pending, flags_, target_.singlePoint);
                UpdateControls();
            }
            return TRUE;
        case kSettingsOk:
            // OK closes without writing when nothing was loaded or nothing is pending. Otherwise
            // it closes only after a successful apply and stays open with an error message on
            // failure.
            if (!loaded_ || !copies_.Pending() || ApplySettings()) {
                EndDialog(IDOK);
            } else {
                ShowApplyFailed();
            }
            return TRUE;
        case kSettingsCancel:
            EndDialog(IDCANCEL);
            return TRUE;
        case kSettingsApply:
            if (!loaded_) {
                return TRUE;
            }
            if (ApplySettings()) {
                // After a successful apply Apply is disabled, since no edits remain pending.
                EnableWindow(GetDlgItem(kSettingsApply), FALSE);
            } else {
                ShowApplyFailed();
            }
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CSettingsDlg::PreTranslateMessage(MSG* message) {
    // Enter reaches the dialog manager only from OK, Cancel and Apply; elsewhere it goes to the
    // focused control and does not close the dialog.
    if (message->message != WM_KEYDOWN || message->wParam != VK_RETURN) {
        return FALSE;
    }
    const int focused = GetDlgCtrlID(GetFocus());
    if (focused == kSettingsOk || focused == kSettingsCancel || focused == kSettingsApply) {
        return FALSE;
    }
    DispatchMessageA(message);
    return TRUE;
}

LRESULT CSettingsDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_HSCROLL:
            // Every horizontal trackbar reports here with its handle in lParam; the message is
            // consumed without reaching CDialog::WindowProc.
            OnSlider(reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == kDoubleClickTimeSlider && header->code == NM_CUSTOMDRAW) {
                // Custom-draw notifications from the double-click time slider get default drawing
                // and are not passed on to the base class.
                return CDRF_DODEFAULT;
            }
            break;
        }
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace cplclassic
