// Up-down controls ("msctls_updown32"): two arrow halves over a 32-bit range and position. A
// click on a half, or an arrow key, asks the parent first with UDN_DELTAPOS (a non-zero answer
// refuses the step), then moves the position within the range (UDS_WRAP: round to the other
// end) and tells the parent WM_VSCROLL SB_THUMBPOSITION. Pressing the upper half steps up.
#include <cairo.h>

#include <algorithm>

#include "platform/desktop/control_drawing.h"
#include "platform/desktop/control_objects.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

using namespace platform::win32;

class UpDown final : public ControlObject {
  public:
    LRESULT Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Step(HWND self, int delta);
    void Paint(HWND self);

    // The two ends may come in either order; every use sorts them with min and max.
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    int pressed_ = 0;  // +1 upper half held, -1 lower half held
};

// A delta of +1 steps up and -1 steps down. The parent sees the current position and the delta
// first and may refuse the step.
void UpDown::Step(HWND self, int delta) {
    NMUPDOWN ask{};
    ask.iPos = position_;
    ask.iDelta = delta;
    if (Notify(self, UDN_DELTAPOS, &ask) != 0) {
        return;
    }
    // The step is read back from ask after the notification, so whatever ask.iDelta holds by then
    // is what gets applied.
    const int low = std::min(lower_, upper_);
    const int high = std::max(lower_, upper_);
    // A range given high to low counts the other way.
    const long long step = lower_ <= upper_ ? ask.iDelta : -static_cast<long long>(ask.iDelta);
    // 64-bit arithmetic lets a step past the int limits be caught by the range checks below.
    long long next = static_cast<long long>(position_) + step;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(self, GWL_STYLE));
    // A wrap jumps to the opposite end however far the step overshot. Without UDS_WRAP the value
    // stops at the end: in range 0..100 at position 100, a step up gives 0 with UDS_WRAP and 100
    // without.
    if (next > high) {
        next = (style & UDS_WRAP) != 0 ? low : high;
    } else if (next < low) {
        next = (style & UDS_WRAP) != 0 ? high : low;
    }
    // A step that changes nothing, such as one against an end without wrapping, sends no
    // WM_VSCROLL.
    if (next == position_) {
        return;
    }
    position_ = static_cast<int>(next);
    // WM_VSCROLL carries only the low 16 bits of the 32-bit position.
    SendMessageA(GetParent(self), WM_VSCROLL,
                 MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(position_ & 0xFFFF)),
                 reinterpret_cast<LPARAM>(self));
}

void UpDown::Paint(HWND self) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(self, &paint);
    RECT rect{};
    GetClientRect(self, &rect);
    // The client area is split at its vertical middle, and the half being pressed is drawn darker.
    const int middle = (rect.top + rect.bottom) / 2;
    const RECT upper{rect.left, rect.top, rect.right, middle};
    const RECT lower{rect.left, middle, rect.right, rect.bottom};
    FillSolid(dc, upper, pressed_ > 0 ? RGB(200, 200, 200) : RGB(225, 225, 225));
    FillSolid(dc, lower, pressed_ < 0 ? RGB(200, 200, 200) : RGB(225, 225, 225));
    FrameSolid(dc, upper, kFrameColor);
    FrameSolid(dc, lower, kFrameColor);
    const bool enabled = IsEnabled(self);
    DrawWithCairo(dc, [&](cairo_t* cr) {
        SetCairoColor(cr, enabled ? kMarkColor : kGreyTextColor);
        const double cx = (rect.left + rect.right) / 2.0;
        // The arrows are a fifth of the control's width on each side of the centre, and never less
        // than 2.
        const double half = std::max(2.0, (rect.right - rect.left) / 5.0);
        const double upY = (upper.top + upper.bottom) / 2.0;
        cairo_move_to(cr, cx - half, upY + half / 2);
        cairo_line_to(cr, cx + half, upY + half / 2);
        cairo_line_to(cr, cx, upY - half / 2);
        cairo_close_path(cr);
        const double downY = (lower.top + lower.bottom) / 2.0;
        cairo_move_to(cr, cx - half, downY - half / 2);
        cairo_line_to(cr, cx + half, downY - half / 2);
        cairo_line_to(cr, cx, downY + half / 2);
        cairo_close_path(cr);
        // One fill paints both closed triangles, the upper one pointing up and the lower one
        // pointing down.
        cairo_fill(cr);
    });
    EndPaint(self, &paint);
}

LRESULT UpDown::Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(self);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_ENABLE:
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN: {
            RECT rect{};
            GetClientRect(self, &rect);
            const int y = GET_Y_LPARAM(lParam);
            // A press above the middle steps up by 1, and a press at or below the middle steps
            // down by 1. The sign is kept in pressed_ for painting and for WM_LBUTTONUP.
            pressed_ = y < (rect.top + rect.bottom) / 2 ? 1 : -1;
            SetCapture(self);
            InvalidateRect(self, nullptr, TRUE);
            // Steps once for each press; holding the button does not repeat.
            Step(self, pressed_);
            return 0;
        }
        case WM_LBUTTONUP:
            // SB_ENDSCROLL goes to the parent only when the press began on this control.
            if (pressed_ != 0) {
                pressed_ = 0;
                ReleaseCapture();
                InvalidateRect(self, nullptr, TRUE);
                SendMessageA(GetParent(self), WM_VSCROLL,
                             MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(position_ & 0xFFFF)),
                             reinterpret_cast<LPARAM>(self));
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_UP) {
                Step(self, 1);
            } else if (wParam == VK_DOWN) {
                Step(self, -1);
            }
            return 0;
        case UDM_SETRANGE32:
            // wParam holds the lower end and lParam the upper end. The position is clamped into
            // the sorted range, and nobody is notified.
            lower_ = static_cast<int>(static_cast<std::intptr_t>(wParam));
            upper_ = static_cast<int>(lParam);
            position_ = std::clamp(position_, std::min(lower_, upper_), std::max(lower_, upper_));
            return 0;
        case UDM_GETRANGE32:
            // A null pointer in either parameter skips that end.
            if (auto* low = reinterpret_cast<int*>(wParam)) {
                *low = lower_;
            }
            if (auto* high = reinterpret_cast<int*>(lParam)) {
                *high = upper_;
            }
            return 0;
        // Returns the previous position, and the new one is clamped into the range without
        // notifying the parent.
        case UDM_SETPOS32: {
            const int before = position_;
            position_ = std::clamp(static_cast<int>(lParam), std::min(lower_, upper_),
                                   std::max(lower_, upper_));
            return before;
        }
        case UDM_GETPOS32:
            if (auto* error = reinterpret_cast<BOOL*>(lParam)) {
                *error = FALSE;
            }
            return position_;
        default:
            return DefWindowProcA(self, message, wParam, lParam);
    }
}

}  // namespace

WNDPROC UpDownClassProcedure() {
    return &ObjectProcedure<UpDown>;
}

}  // namespace platform::window
