// Trackbars ("msctls_trackbar32"), horizontal: a channel, a thumb at the position and ticks
// below (every tick frequency with TBS_AUTOTICKS, else at the ends; none with TBS_NOTICKS).
// Painting asks the parent first with NM_CUSTOMDRAW (CDRF_SKIPDEFAULT leaves the drawing to it,
// CDRF_NOTIFYITEMDRAW asks it again for the ticks, the channel and the thumb). The thumb is
// dragged, a click beside it pages, the keys step by the line size (arrows), the page size
// (Page Up, Page Down) or to the ends (Home, End); each move tells the parent WM_HSCROLL with
// its code, and TB_ENDTRACK follows when the button or key is released.
#include <algorithm>

#include "platform/desktop/control_drawing.h"
#include "platform/desktop/control_objects.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

using namespace platform::win32;

// The channel runs from 8 px inside the left edge to 8 px inside the right edge of the client
// area.
constexpr int kChannelInset = 8;
constexpr int kChannelTop = 8;
constexpr int kThumbHalfWidth = 5;
constexpr int kThumbHeight = 18;
constexpr int kTickTop = 24;
constexpr int kTickLength = 4;
// Caps the automatic ticks drawn between the two ends and the count TBM_GETNUMTICS reports.
constexpr int kMaxTicks = 1000;

class Trackbar final : public ControlObject {
  public:
    LRESULT Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    int Left() const { return kChannelInset; }
    int Right(HWND self) const;
    int XOf(HWND self, int position) const;
    int PositionAt(HWND self, int x) const;
    RECT ThumbRect(HWND self) const;
    void Paint(HWND self);
    void DrawPart(HWND self, HDC dc, DWORD_PTR part);
    // Moves to `position` (kept in the range) and tells the parent with `code`.
    void MoveTo(HWND self, int position, WORD code);
    void Tell(HWND self, WORD code);
    void SetRange(HWND self, int low, int high, bool redraw);
    void Key(HWND self, WPARAM key);

    // SetRange keeps max_ at or above min_, and MoveTo, SetRange and TBM_SETPOS keep position_
    // within [min_, max_].
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int line_ = 1;
    int page_ = 20;
    int frequency_ = 1;
    // Both flags are set only on a button press that took capture, and WM_LBUTTONUP clears them.
    bool dragging_ = false;
    bool paging_ = false;
};

// Never less than Left() + 1, so the channel width is at least 1 and PositionAt never divides by
// zero.
int Trackbar::Right(HWND self) const {
    RECT rect{};
    GetClientRect(self, &rect);
    return std::max(Left() + 1, static_cast<int>(rect.right) - kChannelInset);
}

int Trackbar::XOf(HWND self, int position) const {
    if (max_ <= min_) {
        return Left();
    }
    // 64-bit arithmetic keeps spans near the int limits from overflowing. Example: range 0..100,
    // client width 216, so the channel runs 8..208, and position 50 maps to 8 + 50 * 200 / 100 =
    // 108.
    const long long span = static_cast<long long>(max_) - min_;
    return Left() + static_cast<int>((static_cast<long long>(position) - min_) *
                                     (Right(self) - Left()) / span);
}

int Trackbar::PositionAt(HWND self, int x) const {
    const int width = Right(self) - Left();
    const long long span = static_cast<long long>(max_) - min_;
    // x is clamped onto the channel, and adding width / 2 rounds to the nearest position. With the
    // same layout, x = 109 gives offset 101 and (10100 + 100) / 200 = 51. An empty range always
    // gives min_.
    const long long offset = std::clamp(x - Left(), 0, width);
    return static_cast<int>(min_ + (offset * span + width / 2) / width);
}

RECT Trackbar::ThumbRect(HWND self) const {
    const int x = XOf(self, position_);
    // Eleven pixels wide centred on the position, with the right edge exclusive; WM_LBUTTONDOWN
    // hit-tests against these same edges.
    return {x - kThumbHalfWidth, kChannelTop - 6, x + kThumbHalfWidth + 1,
            kChannelTop - 6 + kThumbHeight};
}

void Trackbar::DrawPart(HWND self, HDC dc, DWORD_PTR part) {
    const bool enabled = IsEnabled(self);
    if (part == TBCD_CHANNEL) {
        const RECT channel{Left(), kChannelTop, Right(self) + 1, kChannelTop + 4};
        FillSolid(dc, channel, kFieldColor);
        FrameSolid(dc, channel, kFrameColor);
    } else if (part == TBCD_THUMB) {
        const RECT thumb = ThumbRect(self);
        // The thumb is grey while it is dragged, blue while the control is enabled, and grey text
        // colour when it is disabled.
        FillSolid(dc, thumb,
                  dragging_ ? RGB(200, 200, 200)
                  : enabled ? RGB(0, 120, 215)
                            : kGreyTextColor);
        FrameSolid(dc, thumb, kFrameColor);
    } else if (part == TBCD_TICS) {
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(self, GWL_STYLE));
        if ((style & TBS_NOTICKS) != 0) {
            return;
        }
        // The brush is made on each paint of the ticks and deleted after the last tick.
        HBRUSH mark = CreateSolidBrush(enabled ? kMarkColor : kGreyTextColor);
        auto tick = [&](int value) {
            const int x = XOf(self, value);
            const RECT line{x, kTickTop, x + 1, kTickTop + kTickLength};
            FillRect(dc, &line, mark);
        };
        tick(min_);
        if ((style & TBS_AUTOTICKS) != 0 && frequency_ > 0) {
            int drawn = 0;
            // Automatic ticks start one frequency after min_ and stop before max_. Range 0..10
            // with frequency 3 draws 0, 3, 6, 9 and 10.
            for (long long value = static_cast<long long>(min_) + frequency_;
                 value < max_ && drawn < kMaxTicks; value += frequency_, ++drawn) {
                tick(static_cast<int>(value));
            }
        }
        tick(max_);
        DeleteObject(mark);
    }
}

void Trackbar::Paint(HWND self) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(self, &paint);
    RECT rect{};
    GetClientRect(self, &rect);
    // The background is filled before the parent is asked, so a parent that skips the default
    // drawing still paints over a cleared control.
    FillSolid(dc, rect, kFaceColor);
    NMCUSTOMDRAW draw{};
    draw.dwDrawStage = CDDS_PREPAINT;
    draw.hdc = dc;
    draw.rc = rect;
    // CDRF_SKIPDEFAULT at this stage skips every part, but the focus frame below is still drawn.
    const LRESULT answer = Notify(self, NM_CUSTOMDRAW, &draw);
    if ((answer & CDRF_SKIPDEFAULT) == 0) {
        // Parts are drawn in this order so the thumb lands on top of the channel. With item
        // notifications, each part can be skipped on its own.
        for (DWORD_PTR part : {TBCD_TICS, TBCD_CHANNEL, TBCD_THUMB}) {
            if ((answer & CDRF_NOTIFYITEMDRAW) != 0) {
                NMCUSTOMDRAW item{};
                item.dwDrawStage = CDDS_ITEMPREPAINT;
                item.hdc = dc;
                item.rc = rect;
                item.dwItemSpec = part;
                if ((Notify(self, NM_CUSTOMDRAW, &item) & CDRF_SKIPDEFAULT) != 0) {
                    continue;
                }
            }
            DrawPart(self, dc, part);
        }
    }
    if (GetFocus() == self) {
        DrawFocusFrame(dc, rect);
    }
    EndPaint(self, &paint);
}

void Trackbar::Tell(HWND self, WORD code) {
    // Only the two thumb codes carry the position, and only its low 16 bits. The other codes send
    // 0, and lParam always carries the control's handle.
    const WORD position = code == TB_THUMBTRACK || code == TB_THUMBPOSITION
                              ? static_cast<WORD>(position_ & 0xFFFF)
                              : 0;
    SendMessageA(GetParent(self), WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(self));
}

void Trackbar::MoveTo(HWND self, int position, WORD code) {
    const int kept = std::clamp(position, min_, max_);
    // The repaint happens only when the position changes, but the parent is told either way, for
    // example on Page Up already at min_.
    if (kept != position_) {
        position_ = kept;
        InvalidateRect(self, nullptr, TRUE);
    }
    Tell(self, code);
}

void Trackbar::SetRange(HWND self, int low, int high, bool redraw) {
    min_ = low;
    // A high end below the low end is raised to it, so the range collapses to the single value
    // low.
    max_ = std::max(low, high);
    // The position is kept within the range: a value outside shows at the nearest end.
    position_ = std::clamp(position_, min_, max_);
    if (redraw) {
        InvalidateRect(self, nullptr, TRUE);
    }
}

void Trackbar::Key(HWND self, WPARAM key) {
    // Left and Up move towards min_, Right and Down towards max_. Every case goes through MoveTo,
    // which clamps the result.
    switch (key) {
        case VK_LEFT:
        case VK_UP:
            MoveTo(self, position_ - line_, TB_LINEUP);
            break;
        case VK_RIGHT:
        case VK_DOWN:
            MoveTo(self, position_ + line_, TB_LINEDOWN);
            break;
        case VK_PRIOR:
            MoveTo(self, position_ - page_, TB_PAGEUP);
            break;
        case VK_NEXT:
            MoveTo(self, position_ + page_, TB_PAGEDOWN);
            break;
        case VK_HOME:
            MoveTo(self, min_, TB_TOP);
            break;
        case VK_END:
            MoveTo(self, max_, TB_BOTTOM);
            break;
        default:
            break;
    }
}

// These are the same keys Key acts on, so WM_KEYUP sends TB_ENDTRACK only after a key that moved
// the thumb.
bool IsStepKey(WPARAM key) {
    return key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN || key == VK_PRIOR ||
           key == VK_NEXT || key == VK_HOME || key == VK_END;
}

LRESULT Trackbar::Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(self);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole background itself, so erasing is reported as done.
            return 1;
        case WM_SETFOCUS:
        // The focus frame and the colours depend on these states, so the whole control is
        // repainted.
        case WM_KILLFOCUS:
        case WM_ENABLE:
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(self);
            const int x = GET_X_LPARAM(lParam);
            const RECT thumb = ThumbRect(self);
            // Capture keeps WM_MOUSEMOVE and WM_LBUTTONUP coming while the pointer is outside the
            // control.
            SetCapture(self);
            if (x >= thumb.left && x < thumb.right) {
                dragging_ = true;
                InvalidateRect(self, nullptr, TRUE);
            } else {
                paging_ = true;
                // A click beside the thumb pages once towards the click; holding the button does
                // not repeat it.
                if (x < thumb.left) {
                    MoveTo(self, position_ - page_, TB_PAGEUP);
                } else {
                    MoveTo(self, position_ + page_, TB_PAGEDOWN);
                }
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) {
                MoveTo(self, PositionAt(self, GET_X_LPARAM(lParam)), TB_THUMBTRACK);
            }
            return 0;
        case WM_LBUTTONUP:
            // A finished drag reports TB_THUMBPOSITION and then TB_ENDTRACK; a finished page
            // reports only TB_ENDTRACK.
            if (dragging_ || paging_) {
                ReleaseCapture();
                if (dragging_) {
                    dragging_ = false;
                    InvalidateRect(self, nullptr, TRUE);
                    Tell(self, TB_THUMBPOSITION);
                }
                paging_ = false;
                Tell(self, TB_ENDTRACK);
            }
            return 0;
        case WM_KEYDOWN:
            Key(self, wParam);
            return 0;
        case WM_KEYUP:
            if (IsStepKey(wParam)) {
                Tell(self, TB_ENDTRACK);
            }
            return 0;
        case TBM_GETPOS:
            return position_;
        case TBM_GETRANGEMIN:
            return min_;
        case TBM_GETRANGEMAX:
            return max_;
        case TBM_SETPOS:
            // wParam only decides whether to repaint; the parent is not notified.
            position_ = std::clamp(static_cast<int>(lParam), min_, max_);
            if (wParam != 0) {
                InvalidateRect(self, nullptr, TRUE);
            }
            return 0;
        case TBM_SETRANGE:
            // Both ends are signed 16-bit halves of lParam, so MAKELPARAM(-10, 10) sets the range
            // -10..10.
            SetRange(self, static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                     static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam))),
                     wParam != 0);
            return 0;
        case TBM_SETRANGEMIN:
            SetRange(self, static_cast<int>(lParam), max_, wParam != 0);
            return 0;
        case TBM_SETRANGEMAX:
            SetRange(self, min_, static_cast<int>(lParam), wParam != 0);
            return 0;
        // Returns the previous size and stores the new one unchanged, without a range check.
        case TBM_SETLINESIZE: {
            const int before = line_;
            line_ = static_cast<int>(lParam);
            return before;
        }
        case TBM_GETLINESIZE:
            return line_;
        case TBM_SETPAGESIZE: {
            const int before = page_;
            page_ = static_cast<int>(lParam);
            return before;
        }
        case TBM_GETPAGESIZE:
            return page_;
        case TBM_SETTICFREQ:
            // A frequency of 0 or less is stored as 1.
            frequency_ = std::max(1, static_cast<int>(wParam));
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        case TBM_GETNUMTICS: {
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(self, GWL_STYLE));
            if ((style & TBS_NOTICKS) != 0) {
                return 0;
            }
            // Without automatic ticks there are only the two end ticks, or one when both ends fall
            // on the same place.
            if ((style & TBS_AUTOTICKS) == 0 || max_ == min_) {
                return max_ == min_ ? 1 : 2;
            }
            // Counts the same ticks DrawPart draws: range 0..10 with frequency 3 gives (10 - 0 -
            // 1) / 3 = 3 inner ticks plus 2 ends, which is 5.
            const long long inner = (static_cast<long long>(max_) - min_ - 1) / frequency_;
            return static_cast<LRESULT>(std::min<long long>(inner, kMaxTicks) + 2);
        }
        default:
            return ControlDefault(self, message, wParam, lParam);
    }
}

}  // namespace

WNDPROC TrackbarClassProcedure() {
    return &ObjectProcedure<Trackbar>;
}

}  // namespace platform::window
