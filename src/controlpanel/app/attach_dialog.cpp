// The mapping window: start and stop, raw input, the monitor walk, the keyboard hook and paint.
#include "controlpanel/app/attach_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controlpanel/app/panel_templates.h"
#include "controlpanel/app/panel_window.h"
#include "controlpanel/app/touch_collection_path.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "panelshared/language_texts.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/rawinput/win32_raw_input.h"
#include "yol/product_ids.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

// COLORREF values hold blue in the high byte; kBackground fills the window, kForeground draws the
// mark and text.
constexpr COLORREF kBackground = 0x3C3C3C;
constexpr COLORREF kForeground = 0xFAFAFF;
// Each event wait returns after at most this long, so the walker sees stopWalk_ and skipMonitor_
// even when nothing signals it.
constexpr std::uint32_t kWaitSliceMs = 500;
// Pause after asking for the next monitor's repaint, before waiting for a touch.
constexpr std::uint32_t kSettleMs = 100;
constexpr int kMarkInset = 30;  // the close mark's centre from the monitor's top right corner
constexpr int kMarkArm = 10;
// The close mark's touch coordinates are scaled to 0..32768 across the monitor's width and height.
constexpr int kTouchUnits = 32768;
// A raw input record larger than this is refused before it is read.
constexpr std::size_t kMaxRawInput = 4096;
// Bounds the ShowCursor loops, which move the display counter one step per call.
constexpr int kMaxCursorSteps = 256;

// Indexes into the language text table.
constexpr int kTextMissingDevice1 = 121;
constexpr int kTextMissingDevice2 = 168;
constexpr int kTextTouchHere = 178;
constexpr int kTextTouchHint = 179;
constexpr int kTextPressEnter = 180;
constexpr int kTextChanged = 181;
constexpr int kTextUnchanged = 182;

// The mapping window the keyboard hook serves.
std::atomic<CAttachDlg*> runningAttach{nullptr};

// Input from products outside these two id ranges and this list of single ids is ignored in
// OnInput.
bool IsTakenProduct(std::uint16_t id) {
    constexpr std::uint16_t kSingles[] = {0x01, 0x8F, 0x97, 0x9A, 0xA5, 0xA6,
                                          0xAC, 0xB3, 0xB7, 0xF1, 0xF3};
    return (id >= 0x80 && id <= 0x88) || (id >= 0x7000 && id <= 0x8FFF) ||
           std::find(std::begin(kSingles), std::end(kSingles), id) != std::end(kSingles);
}

// Two bytes as an unsigned 16-bit value, low byte first, with no alignment needed.
std::uint16_t Read16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

CAttachDlg::CAttachDlg() : CDialog(PanelTemplate(kAttachTemplate)) {}

CAttachDlg::~CAttachDlg() {
    StopAttach();
}

// The table is read only when a walk starts, in StartAttach.
bool CAttachDlg::Create(platform::framework::CWnd* owner, panelshared::WindowsFlags flags,
                        std::vector<TouchscreenRecord>* table) {
    flags_ = flags;
    table_ = table;
    return CreateModeless(owner) != FALSE;
}

std::vector<CAttachDlg::MonitorRecord> CAttachDlg::Monitors() const {
    return monitors_;
}

// Copied under the lock because the walker thread writes entries while a walk runs.
std::vector<CAttachDlg::MapResult> CAttachDlg::Results() const {
    std::lock_guard lock(resultsMutex_);
    return results_;
}

// --- Start and stop -------------------------------------------------------------------------

bool CAttachDlg::StartAttach() {
    StopAttach();  // an earlier walk ends first
    // Walk states: 1 waits for a touch on the current monitor, 0 waits for Enter to confirm it, 2
    // shows the summary after the last monitor.
    walkState_ = 1;
    skipMonitor_ = false;
    touchedDevice_ = -1;
    currentMonitor_ = -1;
    mappingChanged_ = false;
    stopWalk_ = false;
    // Manual-reset events stay signalled until reset, so a Set before the walker waits is not
    // lost.
    touchEvent_ = std::make_unique<platform::Event>(platform::EventType::ManualReset);
    confirmEvent_ = std::make_unique<platform::Event>(platform::EventType::ManualReset);
    // Init failing leaves active_ false, so the cancel that follows changes no window state and
    // only releases the events.
    if (!Init()) {
        OnBnClickedCancel();
        return false;
    }
    active_ = true;
    {
        std::lock_guard lock(resultsMutex_);
        // One result slot per possible touchscreen, cleared before the walk fills them.
        results_.assign(kMaxMapResults, MapResult{});
    }
    EnumMonitors();
    // With no monitor found, a single monitor at 0,0 with the primary screen's size is used.
    if (monitors_.empty()) {
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        monitors_.push_back({0, 0, width, height, width, height, {}});
    }
    // The touchscreens as the main window lists them now; the walk reads only this copy.
    paths_.clear();
    deviceIds_.clear();
    monitorIds_.clear();
    if (table_ != nullptr) {
        for (const TouchscreenRecord& record : *table_) {
            // At most kMaxMapResults touchscreens are taken, matching the result slots.
            if (paths_.size() == static_cast<std::size_t>(kMaxMapResults)) {
                break;
            }
            paths_.push_back(record.path);
            deviceIds_.push_back(record.config.DeviceID);
            monitorIds_.push_back(record.config.MonitorID);
        }
    }
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const MonitorRecord& m = monitors_[i];
        char line[160];
        std::snprintf(line, sizeof line,
                      "start--nMonitorNo=%d, MonitorCount=%d, left=%d, top=%d, right=%d, "
                      "bottom=%d\n",
                      static_cast<int>(i), static_cast<int>(monitors_.size()), m.left, m.top,
                      m.right, m.bottom);
        OutputDebugStringA(line);
        OutputDebugStringA(m.name.c_str());
        OutputDebugStringA("\n");
    }
    for (const std::string& path : paths_) {
        OutputDebugStringA(path.c_str());
        OutputDebugStringA("\n");
    }
    // The window covers every monitor, also those left of or above the primary one.
    RECT desktop{monitors_[0].left, monitors_[0].top, monitors_[0].right, monitors_[0].bottom};
    for (const MonitorRecord& m : monitors_) {
        desktop.left = std::min<LONG>(desktop.left, m.left);
        desktop.top = std::min<LONG>(desktop.top, m.top);
        desktop.right = std::max<LONG>(desktop.right, m.right);
        desktop.bottom = std::max<LONG>(desktop.bottom, m.bottom);
    }
    // origin_ turns desktop coordinates into window coordinates: with a monitor at -1920,0 the
    // origin is -1920,0 and that monitor's left edge draws at x 0.
    origin_ = {desktop.left, desktop.top};
    SetWindowPos(HWND_TOPMOST, desktop.left, desktop.top, desktop.right - desktop.left,
                 desktop.bottom - desktop.top, SWP_SHOWWINDOW);
    EnableWindow(m_hWnd, FALSE);  // it takes no pointer input
    {
        std::lock_guard lock(resultsMutex_);
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            // Each touchscreen starts mapped to its present monitor and device, unchanged, so a
            // skipped monitor keeps the old mapping.
            results_[i] = {monitorIds_[i], deviceIds_[i], false};
        }
    }
    SaveMultiDisplayInfo();
    HideCursor();
    // The walker starts only after every field it reads is set; it reads paths_, monitors_ and the
    // id lists without a lock.
    walker_ = platform::Thread("YolCpl attach", [this] { AttachThreadProc(); });
    walker_.SetPriority(THREAD_PRIORITY_HIGHEST);
    // The hook procedure reaches the dialog only once runningAttach is set; a failed hook is only
    // logged and the walk still runs.
    runningAttach = this;
    hook_ = SetWindowsHookExA(WH_KEYBOARD_LL, &CAttachDlg::KeyboardHookProc,
                              GetModuleHandleA(nullptr), 0);
    if (hook_ == nullptr) {
        OutputDebugStringA("SetWindowsHookEx failed.\n");
    }
    return true;
}

// Setting both events wakes a walker blocked in WaitFor at once rather than after its time slice;
// the join then waits for it to end.
void CAttachDlg::StopWalker() {
    stopWalk_ = true;
    if (touchEvent_ != nullptr) {
        touchEvent_->Set();
    }
    if (confirmEvent_ != nullptr) {
        confirmEvent_->Set();
    }
    if (walker_.Joinable()) {
        walker_.Join();
    }
}

void CAttachDlg::StopAttach() {
    // The walker ends and is waited for before the events it waits on go.
    StopWalker();
    // Window state changes only for a walk that set active_; the cursor comes back before the
    // window hides.
    if (m_hWnd != nullptr && active_) {
        EnableWindow(m_hWnd, TRUE);
        RestoreCursor();
        Invalidate(TRUE);
        ShowWindow(SW_HIDE);
    }
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
    CAttachDlg* self = this;
    // The pointer is cleared only if it still names this dialog, so another dialog's running walk
    // keeps its hook target.
    runningAttach.compare_exchange_strong(self, nullptr);
    touchEvent_.reset();
    confirmEvent_.reset();
    active_ = false;
}

bool CAttachDlg::Init() {
    OutputDebugStringA("Attach::Init");
    if (flags_.isWin2000) {
        // Raw input was looked up at run time there.
        const HMODULE user32 = LoadLibraryA("User32.dll");
        if (user32 == nullptr) {
            OutputDebugStringA("LoadLibray user32 failed.\n");
            return false;
        }
        // Both raw input functions must exist in User32.dll, else Init fails.
        const bool found = GetProcAddress(user32, "RegisterRawInputDevices") != nullptr &&
                           GetProcAddress(user32, "GetRawInputDeviceList") != nullptr;
        FreeLibrary(user32);
        if (!found) {
            OutputDebugStringA("GetProcAddress 1 failed.\n");
            return false;
        }
    }
    UINT count = 0;
    // The first call only reports the device count; the second fills the list, and a failure there
    // counts as no devices.
    GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST));
    std::vector<RAWINPUTDEVICELIST> devices(count);
    if (count > 0 &&
        GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST)) == UINT(-1)) {
        count = 0;
    }
    // Touch-capable Windows needs a HID device, others a mouse; with none of that type the
    // missing-device texts go to the debug output and Init fails.
    const DWORD wanted = flags_.IsTouchWindows() ? RIM_TYPEHID : RIM_TYPEMOUSE;
    const bool any =
        std::any_of(devices.begin(), devices.begin() + count,
                    [wanted](const RAWINPUTDEVICELIST& d) { return d.dwType == wanted; });
    if (!any) {
        OutputDebugStringA((panelshared::GetLanguageText(kTextMissingDevice1) +
                            panelshared::GetLanguageText(kTextMissingDevice2))
                               .c_str());
        return false;
    }
    // The first entry is a HID digitizer touch screen (page 0x0D, usage 0x04), the second a mouse
    // (page 0x01, usage 0x02); only touch Windows registers both. RIDEV_INPUTSINK delivers input
    // even when the window is not in the foreground.
    const RAWINPUTDEVICE touchAndMouse[] = {{0x0D, 0x04, RIDEV_INPUTSINK, m_hWnd},
                                            {0x01, 0x02, RIDEV_INPUTSINK, m_hWnd}};
    const UINT registered = flags_.IsTouchWindows() ? 2 : 1;
    if (!RegisterRawInputDevices(flags_.IsTouchWindows() ? touchAndMouse : touchAndMouse + 1,
                                 registered, sizeof(RAWINPUTDEVICE))) {
        OutputDebugStringA("Attach::Init - RegisterRawInputDevices failed.\n");
        return false;
    }
    return true;
}

void CAttachDlg::HideCursor() {
    // Lowers the display counter until it goes negative, which hides the cursor; the step limit
    // ends the loop if the counter never drops.
    for (int i = 0; i < kMaxCursorSteps && ShowCursor(FALSE) >= 0; ++i) {
    }
    cursorHidden_ = true;
}

// Only what the mapping hid is shown again: a display count that was never lowered stays.
void CAttachDlg::RestoreCursor() {
    if (!cursorHidden_) {
        return;
    }
    cursorHidden_ = false;
    // Raises the counter until it is 0 or more again, which shows the cursor.
    for (int i = 0; i < kMaxCursorSteps && ShowCursor(TRUE) < 0; ++i) {
    }
}

// --- The walk -------------------------------------------------------------------------------

bool CAttachDlg::WaitFor(platform::Event& event) {
    // False on a timeout too, so the caller's loop checks its stop flags every half second.
    return event.Wait(kWaitSliceMs) == platform::WaitResult::Signaled;
}

void CAttachDlg::AttachThreadProc() {
    // Runs on the walker thread, one pass per monitor in order, each ended by Enter confirming a
    // touch or by Enter skipping the monitor.
    const std::size_t touchscreens = paths_.size();
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        // skipMonitor_ is cleared for every monitor, so a skip from the hook affects only the one
        // being shown.
        skipMonitor_ = false;
        currentMonitor_ = static_cast<int>(i);
        if (stopWalk_ || IsWindow(m_hWnd) == FALSE) {
            break;
        }
        // The repaint shows the current monitor's mark and prompt.
        InvalidateRect(m_hWnd, nullptr, TRUE);
        Sleep(kSettleMs);
        while (!skipMonitor_ && !stopWalk_) {
            if (walkState_ == 1) {
                if (!WaitFor(*touchEvent_) || stopWalk_) {
                    continue;
                }
                const int p = touchedDevice_;
                // A touch that named no listed touchscreen (touchedDevice_ is still -1 at the
                // start) is dropped and the wait begins again.
                if (p < 0 || static_cast<std::size_t>(p) >= touchscreens) {
                    touchEvent_->Reset();
                    continue;
                }
                const auto index = static_cast<std::size_t>(p);
                {
                    std::lock_guard lock(resultsMutex_);
                    // Records that device p sits on monitor i; changed is true when the monitor or
                    // the device number differs from the table: device 1 listed on monitor 0 and
                    // touched on monitor 1 gives {1, 1, true}.
                    results_[index] = {
                        static_cast<int>(i), p,
                        p != deviceIds_[index] || static_cast<int>(i) != monitorIds_[index]};
                }
                // Now waiting for Enter; the confirm event is cleared for this monitor's wait.
                walkState_ = 0;
                InvalidateRect(m_hWnd, nullptr, TRUE);
                confirmEvent_->Reset();
            } else {
                if (!WaitFor(*confirmEvent_) || stopWalk_) {
                    continue;
                }
                // Confirmed: back to waiting for touches, with the touch event cleared so this
                // monitor's touch does not count for the next one.
                walkState_ = 1;
                InvalidateRect(m_hWnd, nullptr, TRUE);
                touchEvent_->Reset();
                // Leaves the wait loop and goes on to the next monitor.
                break;
            }
        }
        if (stopWalk_) {
            break;
        }
    }
    // Only a walk that was not stopped reports completion to the interface thread.
    if (!stopWalk_) {
        PostMessageA(m_hWnd, kAttachFinished, 0, 0);
    }
}

void CAttachDlg::OnAttachFinished() {
    if (!active_) {
        return;  // cancelled meanwhile
    }
    {
        std::lock_guard lock(resultsMutex_);
        // Any changed entry among the listed touchscreens picks the summary text the paint shows
        // and whether OK applies the mapping.
        mappingChanged_ = std::any_of(results_.begin(), results_.begin() + paths_.size(),
                                      [](const MapResult& r) { return r.changed; });
    }
    // In state 2 the hook's next Enter calls OnBnClickedOk.
    walkState_ = 2;
    Invalidate(TRUE);
}

// --- Keys -----------------------------------------------------------------------------------

LRESULT CAttachDlg::KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
    // The hook procedure is static, so the dialog comes from runningAttach; null means no walk is
    // running and keys pass untouched.
    CAttachDlg* dialog = runningAttach.load();
    // While Enter is down its repeats and its release do nothing: a press acts once.
    if (code == HC_ACTION && dialog != nullptr && (GetKeyState(VK_RETURN) & 0x8000) == 0) {
        const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (event->vkCode == VK_RETURN) {
            // Enter in state 1 skips the current monitor with no new mapping; in state 0 it
            // confirms the touch; in state 2 it applies.
            if (dialog->walkState_ == 1) {
                dialog->skipMonitor_ = true;
            } else if (dialog->walkState_ == 0) {
                if (dialog->confirmEvent_ != nullptr) {
                    dialog->confirmEvent_->Set();
                }
            } else {
                dialog->OnBnClickedOk();
            }
        } else if (event->vkCode == VK_ESCAPE) {
            dialog->OnBnClickedCancel();
        }
    }
    // Every key is passed on, so the mapping does not swallow Enter or Escape.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CAttachDlg::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
        case IDOK:
            OnBnClickedOk();
            return TRUE;
        case IDCANCEL:
            OnBnClickedCancel();
            return TRUE;
        default:
            return FALSE;
    }
}

void CAttachDlg::OnBnClickedOk() {
    if (!active_) {
        return;
    }
    StopWalker();  // the results and numbers are the interface thread's alone from here
    // The mapping is applied only when some touchscreen changed; WriteDigimonMapping runs for
    // every listed touchscreen either way.
    if (mappingChanged_) {
        ApplyMapResult();
        mappingChanged_ = false;
    }
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        WriteDigimonMapping(static_cast<int>(i), monitorIds_[i]);
    }
    StopAttach();
    SaveDeviceMonitorMap();
}

void CAttachDlg::OnBnClickedCancel() {
    // The cursor comes back even when StopAttach skips its window steps because active_ is false.
    RestoreCursor();
    StopAttach();
}

// --- Raw input ------------------------------------------------------------------------------

int CAttachDlg::FindTouchscreen(const std::string& name) const {
    for (std::size_t k = 0; k < paths_.size(); ++k) {
        // Each listed path is turned into its touch collection path before comparing; a path that
        // gives none never matches.
        const auto copy = TouchCollectionPath(paths_[k]);
        if (copy && IsSameDevicePath(name, *copy, name.size(), flags_.IsTouchWindows())) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

CAttachDlg::CloseMark CAttachDlg::MarkOf(int monitor) const {
    CloseMark mark;
    // An unknown monitor gives a default mark.
    if (monitor < 0 || static_cast<std::size_t>(monitor) >= monitors_.size()) {
        return mark;
    }
    const MonitorRecord& m = monitors_[static_cast<std::size_t>(monitor)];
    // Width and height of at least 1 keep the divisions below defined.
    const int width = std::max(m.width, 1);
    const int height = std::max(m.height, 1);
    // The centre sits 30 pixels in from the monitor's top right corner; on a 1920 by 1080 monitor
    // touchX = 1890 * 32768 / 1920 = 32256, touchY = 30 * 32768 / 1080 = 910 and touchRadius = 10
    // * 32768 / 1920 = 170.
    mark.x = m.right - origin_.x - kMarkInset;
    mark.y = m.top - origin_.y + kMarkInset;
    mark.touchX = (width - kMarkInset) * kTouchUnits / width;
    mark.touchY = kMarkInset * kTouchUnits / height;
    mark.touchRadius = kMarkArm * kTouchUnits / width;
    return mark;
}

bool CAttachDlg::HitsCloseMark(const RAWINPUT& header, const std::uint8_t* record,
                               std::uint16_t productId) {
    const CloseMark mark = MarkOf(currentMonitor_);
    const auto r = static_cast<long long>(mark.touchRadius);
    if (header.header.dwType == RIM_TYPEHID) {
        // OnInput made sure the report holds both values.
        const std::size_t at = productId == yol::kStandardProductId ? 7 : 3;
        const std::uint8_t* report = record + sizeof(RAWINPUTHEADER) + offsetof(RAWHID, bRawData);
        const long long dx = Read16(report + at) - mark.touchX;
        const long long dy = Read16(report + at + 2) - mark.touchY;
        // A touch counts when it lies strictly inside the circle of touchRadius around the mark.
        return dx * dx + dy * dy < r * r;
    }
    if (header.header.dwType == RIM_TYPEMOUSE &&
        header.data.mouse.usButtonFlags == RI_MOUSE_LEFT_BUTTON_UP) {
        // Only a left-button release is tested; the last position is divided by the monitor count
        // before comparing.
        const long long count = std::max<long long>(static_cast<long long>(monitors_.size()), 1);
        const long long dx = header.data.mouse.lLastX / count - mark.touchX;
        const long long dy = header.data.mouse.lLastY / count - mark.touchY;
        return std::llabs(dx) < r && std::llabs(dy) < r;  // inside the mark, not its row or column
    }
    return false;
}

void CAttachDlg::OnInput(WPARAM, HRAWINPUT input) {
    // Input is ignored unless a walk is running.
    if (!active_) {
        return;
    }
    UINT size = 0;
    // The first call only asks for the size, which must hold at least a header and stay within
    // kMaxRawInput.
    if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 ||
        size < sizeof(RAWINPUTHEADER) || size > kMaxRawInput) {
        OutputDebugStringA("Alloc space failed.\n");
        return;
    }
    std::vector<std::uint8_t> record(size);
    if (GetRawInputData(input, RID_INPUT, record.data(), &size, sizeof(RAWINPUTHEADER)) != size) {
        OutputDebugStringA("GetRawInputData does not return correct size !\n");
        return;
    }
    RAWINPUT raw{};
    // Only as much as fits in RAWINPUT is copied into raw; a longer HID report is read from record
    // itself.
    std::memcpy(&raw, record.data(), std::min(sizeof raw, record.size()));
    char name[kMaxDevicePath] = {};
    UINT chars = sizeof name;
    if (GetRawInputDeviceInfoA(raw.header.hDevice, RIDI_DEVICENAME, name, &chars) == UINT(-1)) {
        return;  // a name that does not fit is no touchscreen of the list
    }
    // Terminates the name even if the call filled the whole buffer.
    name[sizeof name - 1] = '\0';
    std::uint16_t productId = 0;
    // Devices whose product id cannot be read or is not in IsTakenProduct's set are ignored.
    if (GetProductID_P(name, &productId) == 0 || !IsTakenProduct(productId)) {
        return;
    }
    // HitsCloseMark reads the position from the report, so it must be 11 bytes for the standard
    // product (bytes 7 to 10), 7 otherwise (bytes 3 to 6), and fit in what was read.
    if (raw.header.dwType == RIM_TYPEHID) {
        // One report of the bytes the record holds, long enough for the position it carries.
        const std::size_t hidHead = offsetof(RAWHID, bRawData);
        if (record.size() < sizeof(RAWINPUTHEADER) + hidHead) {
            return;
        }
        const std::size_t available = record.size() - sizeof(RAWINPUTHEADER) - hidHead;
        const std::size_t needed = productId == yol::kStandardProductId ? 11 : 7;
        if (raw.data.hid.dwCount < 1 || raw.data.hid.dwSizeHid < needed ||
            raw.data.hid.dwSizeHid > available) {
            return;
        }
    } else if (raw.header.dwType != RIM_TYPEMOUSE || record.size() < sizeof(RAWINPUT)) {
        return;
    }
    // A touch on the close mark cancels the whole mapping.
    if (HitsCloseMark(raw, record.data(), productId)) {
        OnBnClickedCancel();
        return;
    }
    const int k = FindTouchscreen(name);
    // Only a touch from a different touchscreen than the last one signals the walker, so a held
    // finger's repeated reports set the event once.
    if (k >= 0 && k != touchedDevice_) {
        touchedDevice_ = k;
        if (touchEvent_ != nullptr) {
            touchEvent_->Set();
        }
    }
}

// --- Paint ----------------------------------------------------------------------------------

RECT CAttachDlg::MonitorInWindow(int monitor) const {
    // An empty rectangle for an unknown monitor makes OnPaint draw nothing.
    if (monitor < 0 || static_cast<std::size_t>(monitor) >= monitors_.size()) {
        return {};
    }
    const MonitorRecord& m = monitors_[static_cast<std::size_t>(monitor)];
    return {m.left - origin_.x, m.top - origin_.y, m.right - origin_.x, m.bottom - origin_.y};
}

void CAttachDlg::DrawPromptText(HDC dc, RECT rect, const std::string& text, int height,
                                int weight) {
    // A font is made and deleted on each call; the previous object is selected back before the
    // deletion.
    const HFONT font = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    const HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, kForeground);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), -1, &rect, DT_CENTER);
    SelectObject(dc, old);
    DeleteObject(font);
}

void CAttachDlg::OnPaint() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(m_hWnd, &paint);
    // currentMonitor_ is read once so the mark and the text belong to the same monitor while the
    // walker moves on.
    const int monitor = currentMonitor_;
    const RECT area = MonitorInWindow(monitor);
    if (dc != nullptr && area.right > area.left && area.bottom > area.top) {
        const CloseMark mark = MarkOf(monitor);
        const HPEN pen = CreatePen(PS_SOLID, 1, kForeground);
        const HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, mark.x - kMarkArm, mark.y - kMarkArm, nullptr);
        LineTo(dc, mark.x + kMarkArm, mark.y + kMarkArm);
        MoveToEx(dc, mark.x + kMarkArm, mark.y - kMarkArm, nullptr);
        LineTo(dc, mark.x - kMarkArm, mark.y + kMarkArm);
        SelectObject(dc, old);
        DeleteObject(pen);
        // The touch prompt starts at half the monitor's height, the smaller texts at three fifths:
        // 540 and 648 on a 1080-pixel monitor.
        const int height = area.bottom - area.top;
        RECT half = area;
        half.top += height / 2;
        RECT lower = area;
        lower.top += height * 3 / 5;
        switch (walkState_.load()) {
            case 1:
                DrawPromptText(dc, half, panelshared::GetLanguageText(kTextTouchHere), 30, 700);
                DrawPromptText(dc, lower, panelshared::GetLanguageText(kTextTouchHint), 20, 400);
                break;
            case 0:
                DrawPromptText(dc, lower, panelshared::GetLanguageText(kTextPressEnter), 20, 400);
                break;
            default:
                DrawPromptText(
                    dc, lower,
                    panelshared::GetLanguageText(mappingChanged_ ? kTextChanged : kTextUnchanged),
                    20, 400);
                break;
        }
    }
    EndPaint(m_hWnd, &paint);
}

LRESULT CAttachDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INPUT:
            OnInput(wParam, reinterpret_cast<HRAWINPUT>(lParam));
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        // Fills the whole client area with kBackground; returning 1 tells Windows the background
        // is erased.
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(&client);
            const HBRUSH brush = CreateSolidBrush(kBackground);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            DeleteObject(brush);
            return 1;
        }
        // Posted by the walker thread, so the summary is set up on the window's own thread.
        case kAttachFinished:
            OnAttachFinished();
            return 0;
        default:
            return CDialog::WindowProc(message, wParam, lParam);
    }
}

}  // namespace controlpanel::app
