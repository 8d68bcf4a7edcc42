/*
 * Builds dialogs from a DialogTemplate and runs them. Create registers the dialog class and
 * converts dialog units to pixels. It then creates a top-level window with this object as the
 * creation parameter, followed by the template's font and each control. DoModal sends
 * WM_INITDIALOG, shows and focuses the dialog, pumps the thread's messages in RunModalLoop until
 * EndDialog sets ending_, and then destroys the window; CreateModeless stops after showing.
 * PreTranslateChain and IsDialogMessage see messages first, turning Escape, Enter and Tab into
 * commands and focus moves.
 */
#include "platform/framework/dialog.h"

#include "platform/core/machine.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/win32_controls.h"
#include "platform/framework/window_map.h"
#include "platform/window/window_manager.h"

namespace platform::framework {

namespace {

void RegisterDialogClass() {
    // This runs on every Create; the class's messages go through CWnd::FrameworkProcedure.
    WNDCLASSEXA description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = &CWnd::FrameworkProcedure;
    description.lpszClassName = kDialogClassName;
    // A dialog erases to the face colour of buttons and dialogs.
    description.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t{15 + 1});  // COLOR_BTNFACE
    ThisMachine().Component<window::WindowManager>().RegisterSystemClass(description);
}

}  // namespace

CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* parent)
    : template_(dialogTemplate), parent_(parent) {}

CDialog::~CDialog() {
    // The window and its controls are destroyed before the font they were given by WM_SETFONT is
    // deleted.
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

bool CDialog::Create() {
    RegisterDialogClass();
    int width = DialogUnitsToPixelsX(template_.cx);
    int height = DialogUnitsToPixelsY(template_.cy);
    int x = DialogUnitsToPixelsX(template_.x);
    int y = DialogUnitsToPixelsY(template_.y);
    // DS_CENTER replaces the template position with the screen centre: a 400-pixel-wide dialog on
    // a 1920-pixel screen gets x = 760.
    if ((template_.style & DS_CENTER) != 0) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    // WS_VISIBLE is held back so the dialog is shown only after WM_INITDIALOG, by CreateModeless
    // or DoModal.
    const DWORD style = template_.style & ~(WS_VISIBLE | DS_CENTER);
    const HWND owner = parent_ != nullptr ? parent_->m_hWnd : nullptr;
    (void)owner;  // owned windows are top-level windows here: the owner only matters to z-order
    // The window gets no parent, and this object is passed as the creation parameter.
    if (CreateWindowExA(template_.exStyle, kDialogClassName, template_.caption.c_str(), style, x, y,
                        width, height, nullptr, nullptr, nullptr, this) == nullptr) {
        return false;
    }
    // A negative height asks for a character height. The font is made after the window, so a
    // failed window creation leaves no font behind.
    if (!template_.fontFace.empty()) {
        font_ = CreateFontA(-template_.fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                            template_.fontFace.c_str());
    }
    return CreateItems();
}

bool CDialog::CreateItems() {
    for (const DialogItemTemplate& item : template_.items) {
        // WS_CHILD is forced, and the item id travels as the menu handle, which is how a child
        // gets its control id.
        const HWND control = CreateWindowExA(
            0, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
            DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
            DialogUnitsToPixelsX(item.cx), DialogUnitsToPixelsY(item.cy), m_hWnd,
            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), nullptr, nullptr);
        if (control == nullptr) {
            // Creation stops at the first control that fails; the caller then destroys the dialog
            // together with the controls made so far.
            return false;
        }
        if (font_ != nullptr) {
            // FALSE means the control is not redrawn now.
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
    }
    return true;
}

BOOL CDialog::CreateModeless(CWnd* owner) {
    // A dialog object runs one window at a time.
    if (m_hWnd != nullptr) {
        return FALSE;
    }
    parent_ = owner;
    if (!Create()) {
        // Create can fail after the window already exists, when a control cannot be made, so that
        // window is destroyed here.
        if (m_hWnd != nullptr) {
            DestroyWindow();
        }
        return FALSE;
    }
    // The answer to WM_INITDIALOG is ignored here, so a modeless dialog moves no focus. The
    // handler may destroy the window, which is why the checks below test m_hWnd.
    SendMessage(WM_INITDIALOG, 0, 0);
    if ((template_.style & WS_VISIBLE) != 0 && m_hWnd != nullptr) {
        ShowWindow(SW_SHOW);
    }
    return m_hWnd != nullptr ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd != nullptr) {
        return -1;  // already running
    }
    ending_ = false;
    // Both are reset for each run, so a reused object neither keeps the last result nor ends at
    // once.
    result_ = -1;
    if (!Create()) {
        if (m_hWnd != nullptr) {
            DestroyWindow();
        }
        return -1;
    }
    // If EndDialog runs during WM_INITDIALOG, the dialog stays hidden, the loop exits at once, and
    // DoModal returns that result.
    const bool focusFirst = SendMessage(WM_INITDIALOG, 0, 0) != FALSE;
    if (!ending_ && (template_.style & WS_VISIBLE) != 0 && m_hWnd != nullptr) {
        ShowWindow(SW_SHOW);
    }
    // TRUE from the initialisation: the first control of the tab order takes the focus.
    if (focusFirst && !ending_ && m_hWnd != nullptr) {
        if (HWND first = GetNextDlgTabItem(m_hWnd, nullptr, FALSE)) {
            win32::SetFocus(first);
        }
    }
    // The loop returns when EndDialog has run, when the window is gone, or when WM_QUIT or a
    // GetMessageA failure arrives; the last two leave -1.
    RunModalLoop();
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
    return result_;
}

void CDialog::RunModalLoop() {
    MSG message{};
    // A null window filter takes every message of the thread, so the thread's other windows keep
    // working while the dialog runs.
    while (!ending_ && m_hWnd != nullptr) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));  // for the loop outside
            }
            result_ = -1;
            return;
        }
        // A message consumed by either hook is neither translated nor dispatched.
        if (PreTranslateChain(message) || IsDialogMessage(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool CDialog::PreTranslateChain(MSG& message) {
    // From the message's window up to this dialog; a message for another window of the thread
    // (an outer dialog's) is that window's business only.
    for (HWND window = message.hwnd; window != nullptr; window = GetParent(window)) {
        // Only windows with a permanent framework object take part; any other window is passed
        // over and the walk goes on to its parent.
        if (CWnd* object = CWnd::FromHandlePermanent(window);
            object != nullptr && object->PreTranslateMessage(&message)) {
            return true;
        }
        if (window == m_hWnd) {
            break;
        }
    }
    return false;
}

bool CDialog::IsDialogMessage(const MSG& message) {
    if (message.message != WM_KEYDOWN) {
        return false;
    }
    bool ours = false;
    // The walk goes all the way up, so a key for any descendant of the dialog counts, not only one
    // for a direct child.
    for (HWND window = message.hwnd; window != nullptr; window = GetParent(window)) {
        ours = ours || window == m_hWnd;
    }
    if (!ours) {
        return false;
    }
    // A control that wants every key (an open drop-down list) has it first.
    constexpr LRESULT kWantAllKeys = 0x0004;
    // The control is asked with the key code in wParam; the dialog itself is never asked.
    if (message.hwnd != m_hWnd &&
        (win32::SendMessageA(message.hwnd, WM_GETDLGCODE, message.wParam, 0) & kWantAllKeys) != 0) {
        return false;
    }
    switch (message.wParam) {
        case VK_ESCAPE:
            // Escape always becomes IDCANCEL, sent with the handle GetDlgItem returns for that id
            // as lParam.
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0),
                        reinterpret_cast<LPARAM>(win32::GetDlgItem(m_hWnd, IDCANCEL)));
            return true;
        case VK_RETURN: {
            // Enter reports EnterTarget's choice as a BN_CLICKED command from that control.
            const int id = EnterTarget(message.hwnd);
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(win32::GetDlgItem(m_hWnd, id)));
            return true;
        }
        case VK_TAB: {
            // The high bit of the key state is set while Shift is down, which reverses the
            // direction of the move.
            const bool back = (win32::GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
            const HWND focus = win32::GetFocus();
            // When the dialog itself has the focus, the search starts from no control.
            if (HWND next = GetNextDlgTabItem(m_hWnd, focus == m_hWnd ? nullptr : focus, back)) {
                win32::SetFocus(next);
            }
            // Tab is consumed even when no control takes the focus.
            return true;
        }
        default:
            return false;
    }
}

int CDialog::EnterTarget(HWND focus) const {
    // A focused push button is pressed itself; else the default button (DM_GETDEFID, then the
    // button drawn as default), else IDOK.
    if (focus != nullptr && focus != m_hWnd && win32::GetParent(focus) == m_hWnd &&
        window::IsPushButton(focus)) {
        // Only a push button that is a direct child of the dialog counts; focus on any other
        // control falls through to the default button.
        return win32::GetDlgCtrlID(focus);
    }
    const LRESULT defaultId = win32::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0);
    // An answer with DC_HASDEFID in the high word and 1 in the low word gives id 1; an answer of 0
    // falls through to IDOK.
    if (HIWORD(static_cast<std::uintptr_t>(defaultId)) == DC_HASDEFID) {
        return LOWORD(static_cast<std::uintptr_t>(defaultId));
    }
    return IDOK;
}

void CDialog::EndDialog(INT_PTR result) {
    // Only the first call counts, so the first result wins.
    if (ending_) {
        return;
    }
    ending_ = true;
    result_ = result;
    if (m_hWnd != nullptr) {
        // The window is hidden rather than destroyed; DoModal destroys it once its loop has seen
        // ending_.
        ShowWindow(SW_HIDE);
        PostMessage(WM_NULL);  // wakes the loop when it waits
    }
}

BOOL CDialog::OnInitDialog() {
    // TRUE makes DoModal give the focus to the first control of the tab order.
    return TRUE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            // When OnCommand returns true, the IDOK and IDCANCEL defaults are skipped; any other
            // command returns 0 without reaching DefWindowProc.
            if (OnCommand(wParam, lParam)) {
                return 0;
            }
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                return 0;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return 0;
            }
            return 0;
        default:
            return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Closing is handled as Cancel: the command goes through WindowProc to OnCancel unless
        // OnCommand takes it first.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    }
    if (message == DM_GETDEFID) {
        // The child drawn as the default button.
        for (const DialogItemTemplate& item : template_.items) {
            // The search reads the template rather than the live controls; the class name must be
            // exactly "BUTTON", and the first match wins.
            if (item.className == "BUTTON" && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                return MAKELPARAM(item.id, static_cast<int>(DC_HASDEFID));
            }
        }
        // An answer of 0 lacks DC_HASDEFID, so EnterTarget falls back to IDOK.
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

}  // namespace platform::framework
