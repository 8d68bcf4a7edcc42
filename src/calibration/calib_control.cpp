/*
 * Runs the modal calibration window for one screen area. It shows target points, collects the
 * touches accepted for them, fits a calibration through a CalibTransaction and lets the user keep
 * it, redo it or cancel. Touch data reaches the window through module_.shared, guarded by
 * module_.mutex, with generation bumped on each change made here. kPointMessage and kStatusMessage
 * make the window re-read that data in OnPointChanged and OnStatus. StartCalib sets collecting_
 * and StopCalib sets confirming_; Ok and Cancel end the window and run only once because of
 * closing_, while ReCalibrate and a failed fit go back to collecting. A one-second timer drives
 * both timeouts, and every key-down goes to OnKeyDown.
 */
#include "calibration/calib_control.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calib_debug.h"
#include "calibration/calib_placement.h"
#include "calibration/touch_acceptance.h"
#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/readers/reader_exports.h"
#include "devicelib/second_generation/yol_exports.h"
#include "platform/framework/wait_cursor.h"

namespace yol::calib {

namespace {

using platform::framework::CWaitCursor;
using platform::framework::DialogItemTemplate;
using platform::framework::DialogTemplate;
using platform::framework::INT_PTR;

// Every control starts at 48 by 30; ShowButtons later moves and sizes the buttons.
DialogItemTemplate Item(const char* className, const char* text, int id, DWORD style) {
    DialogItemTemplate item;
    item.className = className;
    item.text = text;
    item.id = id;
    item.style = style;
    item.cx = 48;
    item.cy = 30;
    return item;
}

// ShowCursor keeps a display count. Looping until that count drops below zero hides the cursor
// however many times it was shown.
void HideCursor() {
    while (ShowCursor(FALSE) >= 0) {
    }
}

// Room on either side of a button's text.
constexpr int kButtonTextMargin = 8;

void ShowCursorAgain() {
    // The mirror of HideCursor: raises the count until the cursor shows.
    while (ShowCursor(TRUE) < 0) {
    }
}

}  // namespace

const DialogTemplate& CalibDialogTemplate() {
    // Built once on first use and shared by every window.
    static const DialogTemplate kTemplate = [] {
        DialogTemplate made;
        made.resourceId = kCalibDialogId;
        made.style = WS_POPUP;  // shown by the window once it is placed
        made.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
        made.cx = 320;
        made.cy = 200;
        made.items = {Item("BUTTON", "ReCalibrate", kReCalibrateId, WS_TABSTOP),
                      Item("BUTTON", "OK", kOkId, WS_TABSTOP),
                      Item("BUTTON", "Cancel", kCancelId, WS_TABSTOP),
                      Item("STATIC", "", kStaticId, 0)};
        return made;
    }();
    return kTemplate;
}

CalibControl::CalibControl(CalibModule& module, const CalibArea& area)
    : CDialog(CalibDialogTemplate()), module_(module), area_(area) {
    // The area is copied into the module's record; the destructor clears its device and callback
    // again.
    AreaValues& values = module_.area;
    values.device = area.device;
    values.areaCount = area.areaCount;
    values.areaIndex = area.areaIndex;
    values.pointCount = area.pointCount;
    values.regionType = area.regionType;
    values.callback = area.callback;
    {
        // A new window starts with no accepted points and no target window.
        std::lock_guard lock(module_.mutex);
        module_.shared.acceptedCount = 0;
        module_.shared.accepted = {};
        module_.shared.target = nullptr;
    }
    transaction_ = std::make_unique<CalibTransaction>(module_.flags, values.productId);
    transaction_->Info().Orientation = area.orientationWord;
    module_.targets = {};
    if (IsWin8CalibProduct(values.productId)) {
        std::optional<ScreenProperty> screen;
        ScreenProperty property{};
        // Physical screen parameters are asked only of a real device and are used only when the
        // call returns 1; otherwise the targets are laid out without them.
        if (area.device != kInvalidDevice &&
            Yol_GetScreenPhysicalParams(area.device, &property) == 1) {
            screen = property;
        }
        Win8_CreateTargetPoints(module_.targets, area.pointCount, area.orientationWord, screen);
    } else {
        CreateGridTargetPoints(module_.targets, area.pointCount, area.orientationWord);
    }
}

CalibControl::~CalibControl() {
    transaction_.reset();
    // The module is left without a device or callback once the window is gone.
    module_.area.device = kInvalidDevice;
    module_.area.callback = nullptr;
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

BOOL CalibControl::OnInitDialog() {
    CDialog::OnInitDialog();
    {
        std::lock_guard lock(module_.mutex);
        module_.shared.sample.count = 0;
    }
    // Settings load first, because the button texts and sizes they carry are used by the buttons
    // below and by PlaceWindow.
    LoadCalibConfig();
    font_ = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "KaiTi");
    if (font_ == nullptr) {
        font_ = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    }
    // Needs font_ from above, since each button is sent it with WM_SETFONT.
    CreateButtons();
    StartCalib();
    // One tick a second drives OnTimer's countdowns.
    SetTimer(m_hWnd, kSecondTimer, 1000, nullptr);
    if (area_.device != kInvalidDevice) {
        GetDeviceConfig(area_.device, &module_.area.deviceConfig);
    }
    // Built before PlaceWindow, which chooses its monitor through the module.
    BuildMonitorTable(module_);
    PlaceWindow();
    // A stop that came before the window existed still ends it.
    if (!module_.RecordOpenWindow(m_hWnd)) {
        PostMessage(WM_CLOSE);
    }
    return TRUE;
}

void CalibControl::LoadCalibConfig() {
    settings_ = LoadCalibSettings();
    // Only texts present in the settings replace the template's captions.
    const std::array<std::pair<int, const std::optional<std::string>*>, 3> texts{
        {{kReCalibrateId, &settings_.recalibrateText},
         {kOkId, &settings_.okText},
         {kCancelId, &settings_.cancelText}}};
    for (const auto& [id, text] : texts) {
        if (*text) {
            SetWindowTextA(GetDlgItem(id), (*text)->c_str());
        }
    }
}

void CalibControl::CreateButtons() {
    static constexpr std::array<int, 3> kIds{kReCalibrateId, kOkId, kCancelId};
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        const HWND button = GetDlgItem(kIds[i]);
        SetWindowLongPtrA(
            button, GWL_STYLE,
            GetWindowLongPtrA(button, GWL_STYLE) | static_cast<LONG_PTR>(BS_OWNERDRAW));
        buttons_[i].SubclassWindow(button);
        buttons_[i].Bind(this);
        buttons_[i].SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
}

void CalibControl::PlaceWindow() {
    const ChosenMonitor chosen = ChooseMonitor(module_, "CalibControl::OnInitDialog");
    const MonitorEntry& monitor = chosen.monitor;
    const AreaRect rect =
        ComputeCalibWindowRect(area_.areaCount, area_.areaIndex, area_.regionType, monitor.width,
                               monitor.height, settings_.minWidth, settings_.minHeight);
    // When the chosen monitor is shifted, the rect computed in monitor terms moves by the
    // monitor's origin: rect.x 100 on a monitor whose left is 1920 gives x 2020.
    const int x = rect.x + (chosen.shift ? monitor.left : 0);
    const int y = rect.y + (chosen.shift ? monitor.top : 0);
    DebugFormat("\nMonitorID = %d,x = %d,y=%d\n", module_.area.deviceConfig.MonitorID, x, y);
    SetWindowPos(HWND_TOPMOST, x, y, rect.width, rect.height, SWP_SHOWWINDOW);
    SetFocus(m_hWnd);
}

void CalibControl::StartCalib() {
    {
        std::lock_guard lock(module_.mutex);
        module_.shared.acceptedCount = 0;
        module_.shared.sample.nearGuard = false;
        module_.shared.sample.guardEveryProduct = false;
        // Clears the accepted count and guards and names this window as target; the bumped
        // generation marks a new run in the shared state.
        module_.shared.target = m_hWnd;
        ++module_.shared.generation;
    }
    noResponseSeconds_ = 0;
    confirmSeconds_ = 0;
    collecting_ = true;
    confirming_ = false;
    // Before the first point, resizing is allowed for a whole-screen run (areaCount below 1) or
    // for region type 0; Movable also requires areaCount above 0.
    resizable_ = area_.areaCount < 1 || area_.regionType == 0;
    if (area_.device == kInvalidDevice) {
        // Without a device the window still collects points, but begins no transaction and
        // registers no callback.
        return;
    }
    CWaitCursor wait;
    transaction_->Begin(area_.device, area_.areaIndex);
    Yol_RegisterCalibDataCallback(area_.device, &CalibDataCallback);
    // The buttons stay hidden while collecting; ShowButtons brings them back after a fit.
    for (CMyButton& button : buttons_) {
        button.ShowWindow(SW_HIDE);
    }
    if (auto text = ReadCalibSetting("Language", "YolCalib_Static_Calibrating")) {
        SetStatus(*text);
    }
    if (area_.areaCount == 0) {
        // The cursor is hidden only on a whole-screen run, where areaCount is 0.
        HideCursor();
    }
    Refresh();
}

void CalibControl::OnPointChanged() {
    // Any point change, whether a point was added or dropped, restarts the no-response count.
    noResponseSeconds_ = 0;
    if (collecting_) {
        int accepted = 0;
        {
            std::lock_guard lock(module_.mutex);
            accepted = module_.shared.acceptedCount;
        }
        // Resizing stays allowed only until the first point is accepted.
        resizable_ = accepted == 0 && (area_.areaCount < 1 || area_.regionType == 0);
        // With pointCount 4, the cursor is hidden on a whole-screen run and shown on a partial
        // area while no point is accepted. One to three points hide it, four ends collection and
        // fits, and five or more start over.
        if (accepted == 0) {
            if (area_.areaCount == 0) {
                HideCursor();
            } else {
                ShowCursorAgain();
            }
        } else if (accepted < area_.pointCount) {
            HideCursor();
        } else if (accepted == area_.pointCount) {
            ShowCursorAgain();
            StopCalib();
        } else {
            StartCalib();
        }
    }
    Refresh();
}

void CalibControl::OnStatus() {
    // With 5 samples required: 3 samples show receiving followed by " 3 / 5 ", 0 shows
    // receiveBegin, 6 shows receiveEnd, and 5 leaves the text as it was.
    const int required = RequiredSamples(module_.area.productId);
    int samples = 0;
    {
        std::lock_guard lock(module_.mutex);
        samples = module_.shared.sample.count;
    }
    // A failure notice stays until a new touch is sampled.
    if (samples > 0 && samples < required) {
        fitFailed_ = false;
        char counter[32];
        std::snprintf(counter, sizeof counter, " %d / %d ", samples, required);
        SetStatus(settings_.receiving + counter);
    } else if (!fitFailed_ && samples == 0) {
        SetStatus(settings_.receiveBegin);
    } else if (!fitFailed_ && samples == required + 1) {
        SetStatus(settings_.receiveEnd);
    }
    Refresh();
}

void CalibControl::SetStatus(std::string text) {
    status_ = std::move(text);
}

void CalibControl::StopCalib() {
    std::array<std::int32_t, kMaxTargets> touchX{}, touchY{};
    {
        std::lock_guard lock(module_.mutex);
        module_.shared.acceptedCount = 0;  // the table keeps its entries for the fit
        module_.shared.target = nullptr;
        ++module_.shared.generation;
    }
    // With collecting_ false, OnPointChanged and Backspace leave the points alone.
    collecting_ = false;
    confirming_ = true;
    resizable_ = false;
    // Without a device, the method returns before the fit, the buttons and the status.
    if (area_.device == kInvalidDevice) {
        return;
    }
    {
        CWaitCursor wait;
        const ChosenMonitor chosen = ChooseMonitor(module_, "CalibControl::StopCalib");
        RECT window{};
        GetWindowRect(&window);
        // At most kMaxTargets points take part, even when pointCount asks for more.
        const int count = std::min(area_.pointCount, kMaxTargets);
        std::array<std::int32_t, kMaxTargets> screenX{}, screenY{};
        // Each target's position is turned into screen coordinates for this window on the chosen
        // monitor.
        for (int i = 0; i < count; ++i) {
            const ScreenPoint point =
                TargetOnMonitor(module_.targets.points[i], window, chosen.monitor, chosen.shift,
                                area_.orientationWord);
            screenX[i] = point.x;
            screenY[i] = point.y;
        }
        Yol_UnRegisterCalibDataCallback();
        {
            std::lock_guard lock(module_.mutex);
            for (int i = 0; i < count; ++i) {
                touchX[i] = module_.shared.accepted[i].x;
                touchY[i] = module_.shared.accepted[i].y;
            }
        }
        // The area goes to the fit relative to the monitor's origin when the monitor is shifted,
        // and in absolute screen terms otherwise.
        const int originX = chosen.shift ? chosen.monitor.left : 0;
        const int originY = chosen.shift ? chosen.monitor.top : 0;
        AreaGeometry geometry{window.left - originX,   window.top - originY, window.right - originX,
                              window.bottom - originY, chosen.monitor.width, chosen.monitor.height};
        // The fit gets copies of the screen points, so the screen positions stored in info below
        // stay as computed.
        std::array<std::int32_t, kMaxTargets> fitX = screenX, fitY = screenY;
        if (!transaction_->Compute(geometry, touchX.data(), touchY.data(), fitX.data(), fitY.data(),
                                   count, area_.areaCount, module_.targets.order.data())) {
            AskForThePointsAgain();
            return;
        }
        _CalibrationInfor& info = transaction_->Info();
        info.ProductId = module_.area.productId;
        info.left = static_cast<std::uint32_t>(geometry.left);
        info.top = static_cast<std::uint32_t>(geometry.top);
        info.right = static_cast<std::uint32_t>(geometry.right);
        info.bottom = static_cast<std::uint32_t>(geometry.bottom);
        // The region type is recorded only for a partial area; a whole-screen run stores 0.
        info.nRetionCalib = area_.areaCount == 0 ? 0 : static_cast<std::uint32_t>(area_.regionType);
        info.Orientation = area_.orientationWord;
        info.width = static_cast<std::uint32_t>(window.right - window.left);
        info.height = static_cast<std::uint32_t>(window.bottom - window.top);
        info.cxScreen = static_cast<std::uint32_t>(chosen.monitor.width);
        info.cyScreen = static_cast<std::uint32_t>(chosen.monitor.height);
        info.count = static_cast<std::uint32_t>(count);
        // Entries past count are zeroed rather than left over from an earlier run.
        for (int i = 0; i < kMaxTargets; ++i) {
            const bool used = i < count;
            info.TouchPointX[i] = used ? touchX[i] : 0;
            info.TouchPointY[i] = used ? touchY[i] : 0;
            info.ScreenPointX[i] = used ? screenX[i] : 0;
            info.ScreenPointY[i] = used ? screenY[i] : 0;
        }
    }
    ShowButtons();
    SetStatus(settings_.calibrated);
    RECT window{};
    GetWindowRect(&window);
    // The cursor goes to the centre of the window: a window spanning x 0 to 800 puts it at x 400.
    SetCursorPos((window.left + window.right) / 2, (window.top + window.bottom) / 2);
    Refresh();
}

// The points gave no calibration (a stuck axis, touches away from their targets): nothing was
// applied, and the window says so and collects again from the first target.
// The finger that gave the last point may still be down, and its lift may have come while no
// reader ran: a new run starts only away from where it is, whatever the product. The notice
// stays until the next touch is sampled.
void CalibControl::AskForThePointsAgain() {
    transaction_->End(CalibTransaction::EndKind::ReCalibrate);
    // StartCalib clears nearGuard and guardEveryProduct, so the guard below has to be set after
    // it, not before.
    StartCalib();
    {
        std::lock_guard lock(module_.mutex);
        SampleState& sample = module_.shared.sample;
        sample.count = 0;
        // The guard's reference is the last sampled touch position.
        sample.refX = sample.lastX;
        sample.refY = sample.lastY;
        sample.nearGuard = true;
        sample.guardEveryProduct = true;
    }
    fitFailed_ = true;
    SetStatus(settings_.calibrateFailed);
    Refresh();
}

// The buttons share one width: the settings' width, or wider where a text (the Cancel button's
// countdown included) would not fit in it.
int CalibControl::ButtonWidth() {
    std::vector<std::string> texts;
    for (CMyButton& button : buttons_) {
        texts.push_back(button.GetWindowText());
    }
    char countdown[1024 + 16];
    std::snprintf(countdown, sizeof countdown, "%s(%d)",
                  settings_.cancelText.value_or("Cancel").c_str(), settings_.confirmTimeout);
    texts.emplace_back(countdown);
    int widest = 0;
    HDC dc = platform::win32::GetDC(buttons_[0].m_hWnd);
    if (dc == nullptr) {
        // Without a device context, the settings' width is used unmeasured.
        return settings_.buttonWidth;
    }
    if (font_ != nullptr) {
        SelectObject(dc, font_);
    }
    for (const std::string& text : texts) {
        SIZE size{};
        if (GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
            widest = std::max<int>(widest, size.cx);
        }
    }
    platform::win32::ReleaseDC(buttons_[0].m_hWnd, dc);
    // With a margin of 8 on each side, a widest text of 70 gives 86, which wins over a setting of
    // 80.
    return std::max(settings_.buttonWidth, widest + 2 * kButtonTextMargin);
}

void CalibControl::ShowButtons() {
    RECT client{};
    GetClientRect(&client);
    const std::array<AreaRect, 3> rects = ConfirmButtonRects(
        client.right, client.bottom, ButtonWidth(), settings_.buttonHeight, settings_.buttonSpace);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i].MoveWindow(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        buttons_[i].ShowWindow(SW_SHOW);
    }
    // The keyboard focus index starts on ReCalibrate. The status is cleared here, and StopCalib
    // sets it again right after.
    focused_ = 0;
    status_.clear();
}

void CalibControl::ClearPushedButtons() {
    for (CMyButton& button : buttons_) {
        button.SendMessage(BM_SETSTATE, FALSE);
    }
    focused_ = -1;
}

void CalibControl::FocusButton(int index) {
    // Exactly one button is drawn pushed: the one at index, or none when index lies outside 0..2.
    focused_ = index;
    for (int i = 0; i < 3; ++i) {
        buttons_[static_cast<std::size_t>(i)].SendMessage(BM_SETSTATE, i == index ? TRUE : FALSE);
    }
}

void CalibControl::ReCalibrate() {
    CWaitCursor wait;
    // Ending as ReCalibrate closes the transaction before StartCalib begins a new one.
    transaction_->End(CalibTransaction::EndKind::ReCalibrate);
    {
        std::lock_guard lock(module_.mutex);
        module_.shared.sample.count = 0;
    }
    StartCalib();
}

void CalibControl::Ok() {
    // closing_ lets Ok and Cancel run once between them, whether they come from a click, a key,
    // the timer or WM_CLOSE.
    if (closing_) {
        return;
    }
    closing_ = true;
    bool written = false;
    {
        CWaitCursor wait;
        Yol_UnRegisterCalibDataCallback();
        transaction_->End(CalibTransaction::EndKind::Ok);
        // A device call that failed anywhere in the transaction leaves the latch set: nothing
        // (or not everything) was written, and the window must not report a calibration.
        written = area_.device != kInvalidDevice && confirming_ && !transaction_->Failed();
    }
    // IDABORT makes RunCalibDialog report no calibration, as a cancel does.
    EndDialog(written ? IDOK : IDABORT);
}

void CalibControl::Cancel() {
    if (closing_) {
        return;
    }
    closing_ = true;
    // Collection may have hidden the cursor, so it is shown again before the window goes.
    ShowCursorAgain();
    {
        CWaitCursor wait;
        Yol_UnRegisterCalibDataCallback();
        transaction_->End(CalibTransaction::EndKind::Cancel);
    }
    EndDialog(IDCANCEL);
}

BOOL CalibControl::OnCommand(WPARAM wParam, LPARAM) {
    // Only button clicks are handled; other notifications are left alone.
    if (HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
        case kReCalibrateId:
            ReCalibrate();
            return TRUE;
        case kOkId:
            Ok();
            return TRUE;
        case kCancelId:
            Cancel();
            return TRUE;
        default:
            return FALSE;
    }
}

void CalibControl::OnTimer() {
    if (closing_) {
        return;
    }
    if (!confirming_) {
        // While not confirming, noResponseSeconds_ counts the seconds since the last point change,
        // and reaching noResponseTimeout cancels.
        if (++noResponseSeconds_ >= settings_.noResponseTimeout) {
            Cancel();
        }
        return;
    }
    ++confirmSeconds_;
    // With confirmTimeout 10, the third tick shows Cancel(7) and the tenth cancels.
    const int left = settings_.confirmTimeout - confirmSeconds_;
    char text[1024 + 16];
    if (auto cancel = ReadCalibSetting("Language", "YolCalib_Button_Cancel")) {
        std::snprintf(text, sizeof text, "%s(%d)", cancel->c_str(), left);
    } else {
        std::snprintf(text, sizeof text, "Cancel(%d)", left);
    }
    buttons_[2].SetWindowText(text);
    if (confirmSeconds_ >= settings_.confirmTimeout) {
        Cancel();
    }
}

bool CalibControl::Movable() const {
    // Only a partial-area window can be moved or resized with the mouse, and only before its first
    // accepted point.
    return area_.areaCount > 0 && resizable_;
}

// Hit-tests the four edge handles at the middle of each side: 1 is left, 2 top, 3 right, 4 bottom
// and 0 anywhere else. Where handles overlap on a small window, a later test overrides an earlier
// one. For a 200 by 100 client with 20 by 20 handles, x 0..20 with y 40..60 is zone 1.
int CalibControl::ZoneAt(int x, int y) const {
    RECT client{};
    platform::win32::GetClientRect(m_hWnd, &client);
    const int cx = client.right / 2;
    const int cy = client.bottom / 2;
    const int hw = handleWidth_;
    const int hh = handleHeight_;
    const bool middleY = y >= cy - hh / 2 && y <= cy + hh / 2;
    const bool middleX = x >= cx - hw / 2 && x <= cx + hw / 2;
    int zone = 0;
    if (x >= 0 && x <= hw && middleY)
        zone = 1;
    if (middleX && y >= 0 && y <= hh)
        zone = 2;
    if (x >= client.right - hw && x <= client.right && middleY)
        zone = 3;
    if (middleX && y >= client.bottom - hh && y <= client.bottom)
        zone = 4;
    return zone;
}

void CalibControl::OnMouseMove(LPARAM point) {
    if (!Movable()) {
        return;
    }
    zone_ = ZoneAt(GET_X_LPARAM(point), GET_Y_LPARAM(point));
    LPCSTR shape = IDC_ARROW;
    if (zone_ == 1 || zone_ == 3) {
        shape = IDC_SIZEWE;
    } else if (zone_ == 2 || zone_ == 4) {
        shape = IDC_SIZENS;
    }
    SetCursor(LoadCursorA(nullptr, shape));
}

void CalibControl::OnLeftButtonDown(LPARAM point) {
    if (!Movable()) {
        return;
    }
    zone_ = ZoneAt(GET_X_LPARAM(point), GET_Y_LPARAM(point));
    // Indexed by zone; entry 0 is never used for sizing.
    static constexpr std::array<UINT, 5> kEdges{0, WMSZ_LEFT, WMSZ_TOP, WMSZ_RIGHT, WMSZ_BOTTOM};
    if (zone_ == 0) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        // SC_MOVE with HTCAPTION starts the system's drag as if the title bar were held.
        SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION);
    } else {
        SetCursor(LoadCursorA(nullptr, zone_ == 1 || zone_ == 3 ? IDC_SIZEWE : IDC_SIZENS));
        SendMessage(WM_SYSCOMMAND, SC_SIZE | kEdges[static_cast<std::size_t>(zone_)]);
    }
}

void CalibControl::OnMovingOrSizing(RECT* rect) {
    if (rect == nullptr) {
        return;
    }
    const ChosenMonitor chosen = ChooseMonitor(module_, "ResizeProcess");
    MonitorEntry bounds = chosen.monitor;
    // An unshifted monitor is treated as starting at the screen origin.
    if (!chosen.shift) {
        bounds = {0, 0, bounds.width, bounds.height, bounds.width, bounds.height};
    }
    // ResizeProcess adjusts the proposed rect in place using the monitor bounds and the minimum
    // size.
    ResizeProcess(*rect, bounds, settings_.minWidth, settings_.minHeight);
    Invalidate(FALSE);
}

BOOL CalibControl::PreTranslateMessage(MSG* message) {
    if (message->message != WM_KEYDOWN) {
        return CDialog::PreTranslateMessage(message);
    }
    // Tab, Enter and Escape therefore never reach the dialog's default handling.
    OnKeyDown(message->wParam);
    return TRUE;  // every key-down is the window's
}

void CalibControl::OnKeyDown(WPARAM key) {
    switch (key) {
        case VK_TAB:
            if (confirming_) {
                const bool back = GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_LSHIFT) < 0 ||
                                  GetKeyState(VK_RSHIFT) < 0;
                // The modulo wraps both ways: going back from 0 gives 2, and going forward from -1
                // (none focused) gives 0.
                FocusButton((((focused_ + (back ? -1 : 1)) % 3) + 3) % 3);
            }
            break;
        case VK_RETURN:
            if (confirming_) {
                switch (focused_) {
                    case 0:
                        ReCalibrate();
                        break;
                    case 1:
                        Ok();
                        break;
                    case 2:
                        Cancel();
                        break;
                    default:
                        break;
                }
            }
            break;
        case VK_BACK:
            if (collecting_) {
                bool dropped = false;
                {
                    std::lock_guard lock(module_.mutex);
                    SharedPoints& shared = module_.shared;
                    if (shared.acceptedCount > 0) {
                        // Drops the latest accepted point and clears its entry.
                        shared.accepted[static_cast<std::size_t>(--shared.acceptedCount)] = {};
                        shared.sample.nearGuard = false;
                        ++shared.generation;
                        dropped = true;
                    }
                }
                if (dropped) {
                    // Posted rather than called, so OnPointChanged runs after the lock is released
                    // and this key handling has finished.
                    PostMessage(kPointMessage);
                }
            }
            break;
        case VK_ESCAPE:
            Cancel();
            break;
        default:
            break;
    }
}

LRESULT CalibControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // The background is never erased; WM_PAINT goes to Paint.
            return TRUE;
        case WM_LBUTTONDOWN:
            OnLeftButtonDown(lParam);
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(lParam);
            break;
        case WM_SIZING:
        case WM_MOVING: {
            // Default processing runs before OnMovingOrSizing, so the window's own adjustment of
            // the rect comes last.
            const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
            OnMovingOrSizing(reinterpret_cast<RECT*>(lParam));
            return result;
        }
        case WM_TIMER:
            if (wParam == kSecondTimer) {
                OnTimer();
            }
            return 0;
        case WM_HELP:
            // Help requests are swallowed.
            return TRUE;
        case WM_CLOSE:
            // Closing the window counts as Cancel; the message then still goes to the default
            // handler.
            Cancel();
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            for (CMyButton& button : buttons_) {
                // Only draw requests for the three buttons are handled here; others go to the
                // default handler.
                if (item != nullptr && item->hwndItem == button.m_hWnd) {
                    button.DrawItem(*item);
                    return TRUE;
                }
            }
            break;
        }
        case kStatusMessage:
            OnStatus();
            return 0;
        case kPointMessage:
            OnPointChanged();
            return 0;
        default:
            break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

bool RunCalibDialog(CalibModule& module, const CalibArea& area) {
    CalibControl window(module, area);
    const INT_PTR result = window.DoModal();
    // Pairs with RecordOpenWindow in OnInitDialog and runs once the window is gone.
    module.ForgetOpenWindow();
    // True only when Ok ended the dialog with the calibration written.
    return result == IDOK;
}

}  // namespace yol::calib
