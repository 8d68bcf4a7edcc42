// Check boxes, radio buttons and group boxes: the "BUTTON" kinds beside push buttons. A box or
// round mark at the left with the text after it; the auto kinds change their own check when
// clicked (an auto radio button also clears the others of its group) and tell the parent
// BN_CLICKED. A group box is a frame with its text in the top edge and takes no input.
#include <cairo.h>

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/desktop/control_drawing.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

using namespace platform::win32;

constexpr int kMarkSize = 13;
constexpr int kMarkGap = 4;

ControlStates& States() {
    return ThisMachine().Component<Desktop>().Controls();
}

DWORD Kind(HWND button) {
    return static_cast<DWORD>(GetWindowLongPtrA(button, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsRadio(DWORD kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

void DrawMark(HDC dc, const RECT& box, DWORD kind, bool checked, bool pushed, bool enabled) {
    DrawWithCairo(dc, [&](cairo_t* cr) {
        const double x = box.left + 0.5;
        const double y = box.top + 0.5;
        const double side = kMarkSize - 1.0;
        cairo_set_line_width(cr, 1.0);
        if (IsRadio(kind)) {
            cairo_arc(cr, x + side / 2, y + side / 2, side / 2, 0, 6.2832);
        } else {
            cairo_rectangle(cr, x, y, side, side);
        }
        SetCairoColor(cr, pushed || !enabled ? kFaceColor : kFieldColor);
        cairo_fill_preserve(cr);
        SetCairoColor(cr, enabled ? kFrameColor : kGreyTextColor);
        cairo_stroke(cr);
        if (!checked) {
            return;
        }
        SetCairoColor(cr, enabled ? kMarkColor : kGreyTextColor);
        if (IsRadio(kind)) {
            cairo_arc(cr, x + side / 2, y + side / 2, side / 4, 0, 6.2832);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 2.0);
            cairo_move_to(cr, x + 2.5, y + side / 2);
            cairo_line_to(cr, x + side / 2 - 1, y + side - 3);
            cairo_line_to(cr, x + side - 2.5, y + 2.5);
            cairo_stroke(cr);
        }
    });
}

void PaintCheck(HWND button, HDC dc) {
    const ControlState state = States().Get(button);
    RECT rect{};
    GetClientRect(button, &rect);
    FillSolid(dc, rect, kFaceColor);
    const bool enabled = IsEnabled(button);
    const int top = rect.top + (rect.bottom - rect.top - kMarkSize) / 2;
    DrawMark(dc, {rect.left, top, rect.left + kMarkSize, top + kMarkSize}, Kind(button),
             state.check == BST_CHECKED, state.pushed, enabled);
    const std::string text = WindowText(button);
    const int lineHeight = LineHeight(button);
    const int textTop = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    RECT textRect{rect.left + kMarkSize + kMarkGap, textTop, rect.right, textTop + lineHeight};
    DrawTextLines(button, dc, text, textRect, false, enabled ? kTextColor : kGreyTextColor);
    if (GetFocus() == button) {
        // Around the text only, as far as the button reaches.
        const int textRight =
            std::min<int>(rect.right, textRect.left + TextWidth(button, dc, text) + 3);
        DrawFocusFrame(dc, {textRect.left - 2, textRect.top - 1, textRight, textRect.bottom + 1});
    }
}

void PaintGroup(HWND box, HDC dc) {
    RECT rect{};
    GetClientRect(box, &rect);
    const int lineHeight = LineHeight(box);
    FrameSolid(dc, {rect.left, rect.top + lineHeight / 2, rect.right, rect.bottom}, kFrameColor);
    const std::string text = WindowText(box);
    if (text.empty()) {
        return;
    }
    // The text sits in a gap of the frame's top edge, on the face colour.
    const int width = static_cast<int>(text.size()) * 6 + 8;
    RECT gap{rect.left + 6, rect.top, std::min(rect.right - 6, rect.left + 6 + width),
             rect.top + lineHeight};
    FillSolid(dc, gap, kFaceColor);
    RECT textRect{gap.left + 2, gap.top, rect.right - 6, gap.bottom};
    DrawTextLines(box, dc, text, textRect, false, IsEnabled(box) ? kTextColor : kGreyTextColor);
}

void Paint(HWND button) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(button, &paint);
    if (Kind(button) == BS_GROUPBOX) {
        PaintGroup(button, dc);
    } else {
        PaintCheck(button, dc);
    }
    EndPaint(button, &paint);
}

void SetCheck(HWND button, LRESULT check) {
    bool changed = false;
    States().Update(button, [&](ControlState& state) {
        changed = state.check != check;
        state.check = check;
    });
    if (changed) {
        InvalidateRect(button, nullptr, TRUE);
    }
}

// What a click does before the parent hears of it.
void Click(HWND button) {
    const DWORD kind = Kind(button);
    if (kind == BS_AUTOCHECKBOX) {
        SetCheck(button, States().Get(button).check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    } else if (kind == BS_AUTORADIOBUTTON) {
        const HWND dialog = GetParent(button);
        for (HWND other = GetNextDlgGroupItem(dialog, button, FALSE);
             other != nullptr && other != button;
             other = GetNextDlgGroupItem(dialog, other, FALSE)) {
            if (Kind(other) == BS_AUTORADIOBUTTON) {
                SetCheck(other, BST_UNCHECKED);
            }
        }
        SetCheck(button, BST_CHECKED);
    }
    NotifyCommand(button, BN_CLICKED);
}

void SetPushed(HWND button, bool pushed) {
    bool changed = false;
    States().Update(button, [&](ControlState& state) {
        changed = state.pushed != pushed;
        state.pushed = pushed;
    });
    if (changed) {
        InvalidateRect(button, nullptr, TRUE);
    }
}

}  // namespace

bool IsCheckKind(HWND button) {
    const DWORD kind = Kind(button);
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || IsRadio(kind) || kind == BS_GROUPBOX;
}

LRESULT CheckButtonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool group = Kind(button) == BS_GROUPBOX;
    switch (message) {
        case WM_PAINT:
            Paint(button);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
        case WM_GETFONT:
        case WM_SETTEXT:
            return ControlDefault(button, message, wParam, lParam);
        case WM_ENABLE:
            InvalidateRect(button, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
            if (group) {
                return 0;
            }
            StartButtonPress(button);
            SetPushed(button, true);
            return 0;
        case WM_MOUSEMOVE:
            if (States().Get(button).tracking) {
                SetPushed(button, IsInClientArea(button, lParam));
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!EndButtonPress(button)) {
                return 0;
            }
            SetPushed(button, false);
            if (IsInClientArea(button, lParam)) {
                Click(button);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && !group) {
                Click(button);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(button, nullptr, TRUE);
            return 0;
        case BM_GETCHECK:
            return States().Get(button).check;
        case BM_SETCHECK:
            SetCheck(button, wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
            return 0;
        case BM_GETSTATE:
            return States().Get(button).check | (States().Get(button).pushed ? BST_PUSHED : 0) |
                   (GetFocus() == button ? BST_FOCUS : 0);
        case BM_SETSTATE:
            SetPushed(button, wParam != 0);
            return 0;
        case BM_CLICK:
            if (!group) {
                Click(button);
            }
            return 0;
        default:
            return DefWindowProcA(button, message, wParam, lParam);
    }
}

}  // namespace platform::window
