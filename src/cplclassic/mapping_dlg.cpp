/*
 * Lets the user renumber each touchscreen and its monitor, and writes the changes to the devices.
 * Each touchscreen's DeviceID and MonitorID are copied from the caller's configs into its own
 * Pending record. The list view picks the current touchscreen, and the two drop-downs show and
 * edit that touchscreen's Pending numbers. Every edit recomputes the changed flag, and the flags
 * together decide whether Apply is enabled. ApplyMapping opens each changed touchscreen by its
 * path, rewrites only the two numbers and mirrors each successful write back into the caller's
 * configs. Identify places a CMonitorShowDlg over the chosen monitor, and that dialog closes
 * itself after two seconds.
 */
#include "cplclassic/mapping_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "corelib/yol_lib_core.h"
#include "cplclassic/classic_ids.h"
#include "cplclassic/classic_resources.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/discovery/discovery_exports.h"
#include "devicelib/system/system_exports.h"
#include "panelshared/language_texts.h"
#include "platform/core/debug_output.h"

namespace cplclassic {

namespace {

// The touchscreen-number drop-down offers 1 to 64, so list index i stands for DeviceID i.
constexpr int kTouchNumbers = 64;

// Pairs a control with the language text key that OnInitDialog sets as its caption.
struct MappingText {
    int control;
    int key;
};
constexpr MappingText kMappingTexts[] = {{kMappingGroup, 72},        {kMappingTouchLabel, 73},
                                         {kMappingMonitorLabel, 74}, {kIdentifyButton, 75},
                                         {kMappingOk, 48},           {kMappingCancel, 49},
                                         {kMappingApply, 50}};

// EnumDisplayMonitors callback that receives the target vector through param. Returning FALSE ends
// the enumeration, so the vector never holds more than kMaxMonitors rectangles.
BOOL AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM param) {
    auto* monitors = reinterpret_cast<std::vector<RECT>*>(param);
    if (monitors->size() >= kMaxMonitors) {
        return FALSE;  // the table is bounded
    }
    monitors->push_back(*rect);
    return TRUE;
}

// Gives CB_GETCURSEL's result, which is -1 when nothing is selected; callers take -1 to mean no
// number chosen.
int Selection(HWND list) {
    return static_cast<int>(SendMessageA(list, CB_GETCURSEL, 0, 0));
}

}  // namespace

// Lists rectangles in enumeration order: vector index i is MonitorID i and entry i+1 in the
// monitor drop-down.
std::vector<RECT> EnumerateMonitors() {
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

// count_ is clamped so every index below it is valid in both configs_ and paths_; for example,
// count 5 with 3 configs and 4 paths becomes 3, and a negative count becomes 0. configs_ and
// paths_ are references, so the caller's vectors must outlive the dialog.
CMappingDlg::CMappingDlg(int count, int current, std::vector<yol::DeviceConfig>& configs,
                         const std::vector<std::array<char, 260>>& paths,
                         platform::framework::CWnd* parent)
    : CDialog(MappingDialogTemplate(), parent),
      count_(std::clamp(count, 0, static_cast<int>(std::min(configs.size(), paths.size())))),
      current_(current),
      configs_(configs),
      paths_(paths),
      pending_(static_cast<std::size_t>(kMaxTouchscreens)) {}

BOOL CMappingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Monitors are enumerated before the monitor drop-down is filled, because its entries come
    // from this vector.
    monitors_ = EnumerateMonitors();
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        char line[64] = {};
        std::snprintf(line, sizeof line, "%d monitor:%d*%d\r\n", static_cast<int>(i),
                      static_cast<int>(monitors_[i].right - monitors_[i].left),
                      static_cast<int>(monitors_[i].bottom - monitors_[i].top));
        // Writes one debug line per monitor, such as "0 monitor:1920*1080".
        OutputDebugStringA(line);
    }
    // The dialog owns this image list and destroys it on WM_DESTROY.
    images_ = MakeTouchscreenImages();
    const HWND list = GetDlgItem(kMappingList);
    platform::win32::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL,
                                  reinterpret_cast<LPARAM>(images_));
    const HWND touchNumbers = GetDlgItem(kTouchNumberList);
    for (int i = 1; i <= kTouchNumbers; ++i) {
        char text[8] = {};
        // Entries read " 1" to "64", so a selection index equals the DeviceID, one less than the
        // number shown.
        std::snprintf(text, sizeof text, "%2d", i);
        platform::win32::SendMessageA(touchNumbers, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(text));
    }
    const HWND monitorNumbers = GetDlgItem(kMonitorNumberList);
    for (std::size_t i = 1; i <= monitors_.size(); ++i) {
        char text[8] = {};
        std::snprintf(text, sizeof text, "%2d", static_cast<int>(i));
        platform::win32::SendMessageA(monitorNumbers, CB_ADDSTRING, 0,
                                      reinterpret_cast<LPARAM>(text));
    }
    SetWindowText(panelshared::GetLanguageText(71));
    for (const MappingText& text : kMappingTexts) {
        platform::win32::SetWindowTextA(GetDlgItem(text.control),
                                        panelshared::GetLanguageText(text.key).c_str());
    }
    // Must run before ShowPending, since it seeds each Pending from the stored configs.
    FillMappingList();
    Yol_RefreshDisplayBounds();
    // An out-of-range current index falls back to the first touchscreen; for example, current 7
    // with count 3 becomes 0.
    if (current_ < 0 || current_ >= count_) {
        current_ = 0;
    }
    ShowPending();
    // Nothing is pending yet when the dialog opens, so Apply starts disabled.
    platform::win32::EnableWindow(GetDlgItem(kMappingApply), FALSE);
    return TRUE;
}

// Rebuilds the list view and resets each Pending's numbers to the stored values. The text is
// 1-based: DeviceID 0 and MonitorID 1 show as "TouchScreen No.1" and "Monitor No.2".
void CMappingDlg::FillMappingList() {
    const HWND list = GetDlgItem(kMappingList);
    platform::win32::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < count_; ++i) {
        const yol::DeviceConfig& config = configs_[static_cast<std::size_t>(i)];
        Pending& pending = pending_[static_cast<std::size_t>(i)];
        pending.touchscreen = config.DeviceID;
        pending.monitor = config.MonitorID;
        char text[64] = {};
        std::snprintf(text, sizeof text, "TouchScreen No.%d\n     Monitor     No.%d",
                      config.DeviceID + 1, config.MonitorID + 1);
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = text;
        // Image 1 is the calibrated-touchscreen picture, used when CalibrateStatus is nonzero.
        item.iImage = config.CalibrateStatus != 0 ? 1 : 0;
        platform::win32::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMA first{};
    first.state = first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Selects and focuses item 0. The LVN_ITEMCHANGED this produces makes WindowProc set current_
    // to 0, which is why ApplyMapping saves and restores current_ around a refill.
    platform::win32::SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
}

void CMappingDlg::ShowPending() {
    if (current_ < 0 || current_ >= count_) {
        return;
    }
    Pending& pending = pending_[static_cast<std::size_t>(current_)];
    // A number the list does not hold (a DeviceID of 64 or more, a MonitorID past the monitors)
    // leaves the list without a selection and the pending number at -1: unchanged.
    const HWND touchNumbers = GetDlgItem(kTouchNumberList);
    platform::win32::SendMessageA(touchNumbers, CB_SETCURSEL,
                                  static_cast<WPARAM>(pending.touchscreen), 0);
    // Reading the selection back, not keeping the stored value, is what turns an unlisted number
    // into -1.
    pending.touchscreen = Selection(touchNumbers);
    const HWND monitorNumbers = GetDlgItem(kMonitorNumberList);
    platform::win32::SendMessageA(monitorNumbers, CB_SETCURSEL,
                                  static_cast<WPARAM>(pending.monitor), 0);
    pending.monitor = Selection(monitorNumbers);
}

bool CMappingDlg::AnyChange() const {
    for (int i = 0; i < count_; ++i) {
        if (pending_[static_cast<std::size_t>(i)].changed) {
            return true;
        }
    }
    return false;
}

// A number counts as changed only when it was chosen (0 or more) and differs from the stored one.
// For example, stored MonitorID 0 with pending 1 flags the touchscreen, while -1 never does. Apply
// then follows all flags, not just this one.
void CMappingDlg::UpdateMappingChange(int index) {
    if (index < 0 || index >= count_) {
        return;
    }
    Pending& pending = pending_[static_cast<std::size_t>(index)];
    const yol::DeviceConfig& config = configs_[static_cast<std::size_t>(index)];
    pending.changed = (pending.touchscreen >= 0 && pending.touchscreen != config.DeviceID) ||
                      (pending.monitor >= 0 && pending.monitor != config.MonitorID);
    platform::win32::EnableWindow(GetDlgItem(kMappingApply), AnyChange());
}

// A touchscreen that cannot be opened, read or written is skipped and stays flagged. If any write
// succeeds, the refill reloads every Pending from configs_, which drops the edits that were not
// written and clears their flags.
void CMappingDlg::ApplyMapping() {
    bool written = false;
    for (int i = 0; i < count_; ++i) {
        Pending& pending = pending_[static_cast<std::size_t>(i)];
        if (!pending.changed) {
            continue;
        }
        YolDeviceHandle handle = nullptr;
        // Success here is a nonzero result together with a non-null handle.
        if (Yol_OpenTouchScreen(paths_[static_cast<std::size_t>(i)].data(), &handle) == 0 ||
            handle == nullptr) {
            continue;
        }
        // The record is read fresh and only the two numbers change; -1 leaves a number as it is.
        yol::DeviceConfig config{};
        if (GetDeviceConfig(handle, &config) != 0) {
            if (pending.touchscreen >= 0) {
                // List selections are below 64, so the narrowing cast keeps the value.
                config.DeviceID = static_cast<std::uint8_t>(pending.touchscreen);
            }
            if (pending.monitor >= 0) {
                config.MonitorID = static_cast<std::uint8_t>(pending.monitor);
            }
            if (SetDeviceConfig(handle, config) != 0) {
                // Only the two numbers are copied into the caller's record; its other fields stay
                // as they were.
                configs_[static_cast<std::size_t>(i)].DeviceID = config.DeviceID;
                configs_[static_cast<std::size_t>(i)].MonitorID = config.MonitorID;
                written = true;
            }
        }
        // The handle is closed whether or not the read and write succeeded.
        Yol_CloseTouchScreen(handle);
    }
    if (written) {
        const int current = current_;
        FillMappingList();
        current_ = current;
        for (int i = 0; i < count_; ++i) {
            UpdateMappingChange(i);
        }
    }
}

// Works from the monitor drop-down's current selection, not from the Pending record. Selection 0
// shows "1" on that monitor, and DoModal blocks until the show dialog closes.
void CMappingDlg::Identify() {
    const int monitor = Selection(GetDlgItem(kMonitorNumberList));
    if (monitor < 0 || static_cast<std::size_t>(monitor) >= monitors_.size()) {
        return;
    }
    CMonitorShowDlg show(std::to_string(monitor + 1), monitors_[static_cast<std::size_t>(monitor)],
                         this);
    show.DoModal();
}

BOOL CMappingDlg::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && (id == kTouchNumberList || id == kMonitorNumberList)) {
        if (current_ >= 0 && current_ < count_) {
            Pending& pending = pending_[static_cast<std::size_t>(current_)];
            (id == kTouchNumberList ? pending.touchscreen : pending.monitor) =
                Selection(GetDlgItem(id));
            UpdateMappingChange(current_);
        }
        return TRUE;
    }
    if (code != BN_CLICKED) {
        return FALSE;
    }
    switch (id) {
        case kIdentifyButton:
            Identify();
            return TRUE;
        case kMappingOk:
            if (AnyChange()) {
                // OK applies pending changes and then closes, even when some writes failed.
                ApplyMapping();
            }
            EndDialog(IDOK);
            return TRUE;
        case kMappingCancel:
            EndDialog(IDCANCEL);
            return TRUE;
        case kMappingApply:
            if (AnyChange()) {
                ApplyMapping();
            }
            // Apply is disabled afterwards whether or not the writes succeeded.
            platform::win32::EnableWindow(GetDlgItem(kMappingApply), FALSE);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CMappingDlg::PreTranslateMessage(MSG* message) {
    // Enter goes to the focused control, never to the dialog manager: it does not press OK.
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
        DispatchMessageA(message);
        return TRUE;
    }
    return FALSE;
}

LRESULT CMappingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The NMLISTVIEW view is read only after the header confirms an LVN_ITEMCHANGED from the
        // list, because && evaluates left to right.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Only a selection moves the current touchscreen.
        if (header->idFrom == kMappingList && header->code == LVN_ITEMCHANGED &&
            (change->uNewState & LVIS_SELECTED) != 0 && change->iItem >= 0 &&
            change->iItem < count_) {
            current_ = change->iItem;
            ShowPending();
        }
        // Every WM_NOTIFY is answered here with 0 and does not reach CDialog::WindowProc.
        return 0;
    }
    if (message == WM_DESTROY && images_ != nullptr) {
        // The list is detached from the image list before the list is destroyed; clearing images_
        // keeps a second WM_DESTROY from destroying it again.
        platform::win32::SendMessageA(GetDlgItem(kMappingList), LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        ImageList_Destroy(images_);
        images_ = nullptr;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

CMonitorShowDlg::CMonitorShowDlg(std::string text, RECT monitor, platform::framework::CWnd* parent)
    : CDialog(MonitorShowDialogTemplate(), parent), text_(std::move(text)), monitor_(monitor) {}

BOOL CMonitorShowDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Covers the whole monitor rectangle; for example, {1920,0,3840,1080} gives origin 1920,0 and
    // size 1920×1080.
    MoveWindow(monitor_.left, monitor_.top, monitor_.right - monitor_.left,
               monitor_.bottom - monitor_.top, FALSE);
    platform::win32::SetTimer(m_hWnd, kIdentifyTimer, 2000, nullptr);
    return TRUE;
}

// Both Escape and the two-second timer come through here, so the timer is always killed before the
// dialog ends.
void CMonitorShowDlg::OnCancel() {
    platform::win32::KillTimer(m_hWnd, kIdentifyTimer);
    CDialog::OnCancel();
}

void CMonitorShowDlg::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(&client);
    // The font height is half the client width, so a 1920-pixel-wide client gets 960-pixel digits.
    // The font is created on each paint and deleted once the old font is back in the DC.
    HFONT font = CreateFontA((client.right - client.left) / 2, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0,
                             0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // DT_CENTER centres the text horizontally only, at the top of the client area.
    DrawTextA(dc, text_.c_str(), -1, &client, DT_CENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(m_hWnd, &paint);
}

LRESULT CMonitorShowDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_TIMER:
            // WM_TIMER messages for other timer ids are swallowed without effect.
            if (wParam == kIdentifyTimer) {
                OnCancel();
            }
            return 0;
        default:
            return CDialog::WindowProc(message, wParam, lParam);
    }
}

}  // namespace cplclassic
