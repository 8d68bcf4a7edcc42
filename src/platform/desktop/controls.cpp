// Push buttons and static texts. A button shows itself pushed while the left button is held on it
// (or BM_SETSTATE says so) and tells its parent WM_COMMAND / BN_CLICKED when the button is
// released over it. BS_OWNERDRAW, also set after creation, leaves the drawing to the parent.
#include "platform/desktop/controls.h"

#include "platform/core/machine.h"
#include "platform/desktop/control_drawing.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_controls.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::window {

namespace {

using namespace platform::win32;

// Each control's per-window state lives in the current machine's Desktop. Get returns a copy, so a
// value read is a snapshot, and changes go through Update.
ControlStates& States() {
    return ThisMachine().Component<Desktop>().Controls();
}

// Only the type bits of the style count, so BS_OWNERDRAW set after creation takes effect at the
// next paint or redraw.
bool IsOwnerDrawn(HWND button) {
    return (static_cast<DWORD>(GetWindowLongPtrA(button, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW;
}

// The parent draws an owner-drawn button, told what changed (ODA_*) and how it looks (ODS_*).
void SendDrawItem(HWND button, HDC dc, UINT action) {
    const ControlState state = States().Get(button);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
    item.itemAction = action;
    // The pushed flag and focus are read at send time, so a parent drawing for ODA_SELECT or
    // ODA_FOCUS sees the look after the change.
    item.itemState = (state.pushed ? ODS_SELECTED : 0u) | (GetFocus() == button ? ODS_FOCUS : 0u);
    item.hwndItem = button;
    item.hDC = dc;
    GetClientRect(button, &item.rcItem);
    // The control ID goes both in wParam and in the struct. The parent draws into the button's own
    // DC, with rcItem as the button's client rectangle.
    SendMessageA(GetParent(button), WM_DRAWITEM, static_cast<WPARAM>(item.CtlID),
                 reinterpret_cast<LPARAM>(&item));
}

// A plain face: light grey (darker while pushed), a dark frame and the text centred.
void DrawPushButton(HWND button, HDC dc) {
    const ControlState state = States().Get(button);
    RECT rect{};
    GetClientRect(button, &rect);
    HBRUSH face = CreateSolidBrush(state.pushed ? RGB(200, 200, 200) : RGB(225, 225, 225));
    FillRect(dc, &rect, face);
    DeleteObject(face);
    // The default button (the one Enter presses) has a second frame.
    const bool isDefault = (static_cast<DWORD>(GetWindowLongPtrA(button, GWL_STYLE)) &
                            BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    // A default button gets a 2-pixel blue pen, any other button a 1-pixel grey one.
    HPEN frame =
        CreatePen(PS_SOLID, isDefault ? 2 : 1, isDefault ? RGB(0, 84, 153) : RGB(112, 112, 112));
    HGDIOBJ oldPen = SelectObject(dc, frame);
    // Client right and bottom are exclusive, so the frame runs along right-1 and bottom-1. For a
    // 75x23 button the corners are (0,0), (74,0), (74,22) and (0,22).
    MoveToEx(dc, rect.left, rect.top, nullptr);
    LineTo(dc, rect.right - 1, rect.top);
    LineTo(dc, rect.right - 1, rect.bottom - 1);
    LineTo(dc, rect.left, rect.bottom - 1);
    LineTo(dc, rect.left, rect.top);
    SelectObject(dc, oldPen);
    DeleteObject(frame);
    DrawControlText(button, dc, rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER,
                    IsWindowEnabled(button) ? RGB(0, 0, 0) : kGreyTextColor);
    // The focus frame is inset 2 pixels, inside a frame of up to 2 pixels; for 75x23 it spans
    // (2,2) to (73,21).
    if (GetFocus() == button) {
        DrawFocusFrame(dc, {rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2});
    }
}

// Both paths draw between BeginPaint and EndPaint, so the update region is validated even when the
// parent draws nothing.
void Paint(HWND button) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(button, &paint);
    if (IsOwnerDrawn(button)) {
        SendDrawItem(button, dc, ODA_DRAWENTIRE);
    } else {
        DrawPushButton(button, dc);
    }
    EndPaint(button, &paint);
}

// A change of look: an owner-drawn button is redrawn at once with what changed, a plain one later.
void Redraw(HWND button, UINT action) {
    // A hidden owner-drawn button or any plain one is only invalidated, and is drawn whole at its
    // next WM_PAINT.
    if (IsOwnerDrawn(button) && IsWindowVisible(button)) {
        HDC dc = GetDC(button);
        SendDrawItem(button, dc, action);
        ReleaseDC(button, dc);
        return;
    }
    InvalidateRect(button, nullptr, TRUE);
}

void SetPushed(HWND button, bool pushed) {
    // Redraw only on a real change: moves inside a held button send BM_SETSTATE TRUE again and
    // again without redrawing.
    bool changed = false;
    States().Update(button, [&](ControlState& state) {
        changed = state.pushed != pushed;
        state.pushed = pushed;
    });
    if (changed) {
        Redraw(button, ODA_SELECT);
    }
}

LRESULT ButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE and WM_CREATE always take this switch's default path. Every other message for a
    // check kind goes to CheckButtonProcedure.
    if (message != WM_NCCREATE && message != WM_CREATE && IsCheckKind(button)) {
        return CheckButtonProcedure(button, message, wParam, lParam);
    }
    switch (message) {
        case WM_PAINT:
            Paint(button);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole button
        case WM_SETFONT:
        case WM_GETFONT:
        case WM_SETTEXT:
            return ControlDefault(button, message, wParam, lParam);
        case WM_LBUTTONDOWN:
            // Capture and focus are taken before the pushed look is set, so the redraw it causes
            // already shows the focus.
            StartButtonPress(button);
            SendMessageA(button, BM_SETSTATE, TRUE, 0);
            return 0;
        case WM_MOUSEMOVE:
            // Only while this button holds the press does leaving or re-entering its client area
            // toggle the pushed look.
            if (States().Get(button).tracking) {
                SendMessageA(button, BM_SETSTATE, IsInClientArea(button, lParam) ? TRUE : FALSE, 0);
            }
            return 0;
        case WM_LBUTTONUP: {
            // A release with no press begun on this button does nothing.
            if (!EndButtonPress(button)) {
                return 0;
            }
            SendMessageA(button, BM_SETSTATE, FALSE, 0);
            // Releasing outside after dragging away cancels: the look is reset but no BN_CLICKED
            // is sent.
            if (IsInClientArea(button, lParam)) {
                NotifyCommand(button, BN_CLICKED);
            }
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Redraw(button, ODA_FOCUS);
            return 0;
        case BM_SETSTATE:
            SetPushed(button, wParam != 0);
            return 0;
        case BM_GETSTATE:
            // Only the pushed and focus bits are reported; check kinds answer through
            // CheckButtonProcedure.
            return (States().Get(button).pushed ? BST_PUSHED : 0) |
                   (GetFocus() == button ? BST_FOCUS : 0);
        case BM_CLICK:
            // BM_CLICK and the space key notify at once, without showing the pushed look.
            NotifyCommand(button, BN_CLICKED);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                NotifyCommand(button, BN_CLICKED);
            }
            return 0;
        case WM_ENABLE:
            InvalidateRect(button, nullptr, TRUE);
            return 0;
        default:
            return DefWindowProcA(button, message, wParam, lParam);
    }
}

LRESULT StaticProcedure(HWND text, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NCCREATE && message != WM_CREATE && IsBitmapStatic(text)) {
        return BitmapStaticProcedure(text, message, wParam, lParam);
    }
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(text, &paint);
            RECT rect{};
            GetClientRect(text, &rect);
            // The parent may colour the text and give the background brush (a hollow brush
            // leaves the parent's pixels); without an answer the face colour and black text.
            SetTextColor(dc, RGB(0, 0, 0));
            // The DC goes as wParam so the parent can set its text colour on it. The answer is
            // taken as a brush and is null when the parent does not handle the message.
            const auto brush = reinterpret_cast<HBRUSH>(
                SendMessageA(GetParent(text), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(text)));
            if (brush != nullptr) {
                FillRect(dc, &rect, brush);
            } else {
                HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
                FillRect(dc, &rect, face);
                DeleteObject(face);
            }
            // A disabled text is grey whatever colour its parent gives, as the controls beside
            // it are.
            const COLORREF color = SetTextColor(dc, 0);
            // The SetTextColor just above returns the colour that was in the DC, reading back what
            // the parent chose, or the black set before asking.
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(text, GWL_STYLE));
            // Only SS_CENTER is checked; any other static is drawn left-aligned on one line.
            DrawControlText(text, dc, rect, (style & SS_CENTER) != 0 ? DT_CENTER : 0u,
                            IsWindowEnabled(text) ? color : kGreyTextColor);
            EndPaint(text, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
        case WM_GETFONT:
        case WM_SETTEXT:
            return ControlDefault(text, message, wParam, lParam);
        case WM_ENABLE:
            InvalidateRect(text, nullptr, TRUE);
            return 0;
        default:
            return DefWindowProcA(text, message, wParam, lParam);
    }
}

}  // namespace

void StartButtonPress(HWND button) {
    // WM_MOUSEMOVE and EndButtonPress check the tracking flag. The capture keeps mouse messages
    // coming here after the pointer leaves.
    States().Update(button, [](ControlState& state) { state.tracking = true; });
    SetCapture(button);
    SetFocus(button);
}

bool EndButtonPress(HWND button) {
    bool wasTracking = false;
    // The flag is read and cleared under one lock, so of two releases only the first sees true and
    // lets go of the capture.
    States().Update(button, [&](ControlState& state) {
        wasTracking = state.tracking;
        state.tracking = false;
    });
    if (wasTracking) {
        ReleaseCapture();
    }
    return wasTracking;
}

bool IsPushButton(HWND window) {
    const auto found = ThisMachine().Component<WindowManager>().Find(window);
    // The window must be known to the window manager and of class "BUTTON"; an unknown handle
    // gives false.
    if (found == nullptr || found->windowClass == nullptr || found->windowClass->name != "BUTTON") {
        return false;
    }
    const DWORD kind = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_OWNERDRAW;
}

LRESULT ControlDefault(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETFONT:
            // The font is kept per window. WM_GETFONT on a control never sent WM_SETFONT returns
            // null, since Get yields a default state.
            States().Update(control, [&](ControlState& state) {
                state.font = reinterpret_cast<HFONT>(wParam);
            });
            // A nonzero low word of lParam asks for a repaint; zero only stores the font.
            if (LOWORD(static_cast<std::uintptr_t>(lParam)) != 0) {
                InvalidateRect(control, nullptr, TRUE);
            }
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(States().Get(control).font);
        case WM_SETTEXT: {
            // The default procedure stores the text, then the control is repainted so it shows;
            // the default's result is returned.
            const LRESULT result = DefWindowProcA(control, message, wParam, lParam);
            InvalidateRect(control, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcA(control, message, wParam, lParam);
    }
}

void DrawControlText(HWND control, HDC dc, RECT rect, UINT format, COLORREF color) {
    char text[256] = {};
    // At most 255 characters fit with the terminator; a longer text is drawn cut off.
    GetWindowTextA(control, text, sizeof text);
    HGDIOBJ oldFont = nullptr;
    // With no font set, the DC keeps its current font.
    if (HFONT font = States().Get(control).font) {
        oldFont = SelectObject(dc, font);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextA(dc, text, -1, &rect, format | DT_SINGLELINE);
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
}

void RegisterControlClasses() {
    auto& windows = ThisMachine().Component<WindowManager>();
    WNDCLASSEXA description{};
    // One description serves both classes: only the procedure and name change between the two
    // registrations, and everything else stays zero.
    description.cbSize = sizeof description;
    description.lpfnWndProc = &ButtonProcedure;
    description.lpszClassName = "BUTTON";
    windows.RegisterSystemClass(description);
    description.lpfnWndProc = &StaticProcedure;
    description.lpszClassName = "STATIC";
    windows.RegisterSystemClass(description);
    RegisterStandardControlClasses();
}

}  // namespace platform::window
