// Drop-down lists ("COMBOBOX", CBS_DROPDOWNLIST): a field showing the selected string with an
// arrow at the right. A click opens the list below it (a pop-up of class "ComboLBox" holding the
// pointer); a click on a string selects it and closes the list, a click elsewhere only closes
// it. Up and Down step the selection; while the list is open Enter takes its highlighted string
// and Escape closes it; F4 opens and closes it. A changed selection is told to the parent as
// CBN_SELCHANGE. CB_SETCURSEL of an index outside the strings leaves no selection and answers
// CB_ERR.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/control_drawing.h"
#include "platform/desktop/control_objects.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

using namespace platform::win32;

// DropDown creates the pop-up under this class name; DropList's Handle is the procedure for it.
constexpr char kDropListClass[] = "ComboLBox";
// Paint draws the arrow box this many pixels wide at the right edge and ends the text field one
// pixel left of it. With a client 120 pixels wide, the box covers x = 103 to 120.
constexpr int kArrowWidth = 17;
// The list is sized for at most this many rows: 20 strings give 8 rows, 3 strings give 3 rows.
constexpr int kVisibleRows = 8;
// CB_ADDSTRING refuses strings beyond this count, so every index fits an int.
constexpr std::size_t kMaxStrings = 32767;
// WM_GETDLGCODE returns this only while the list is open, so Enter and Escape reach the combo
// then.
constexpr LRESULT kWantAllKeys = 0x0004;
constexpr WPARAM kOpenKey = 0x73;  // F4 opens and closes the list

// strings_ holds the items in index order. selected_ is the string shown in the field, highlight_
// is the row lit in the open list, and list_ is non-null exactly while the list is open.
class ComboBox final : public ControlObject {
  public:
    LRESULT Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::vector<std::string>& Strings() const { return strings_; }
    int Highlight() const { return highlight_; }
    // The list window's height and DropList's y-to-row mapping both use this value, so they agree.
    // A 16-pixel line gives rows 18 pixels high.
    int RowHeight(HWND self) const { return LineHeight(self) + 2; }
    // A row outside -1 to count - 1, or equal to the current highlight, is ignored. The list is
    // repainted only while it is open.
    void SetHighlight(HWND self, int row);
    // Closes the list; `take` selects the highlighted string first.
    void CloseUp(HWND self, bool take);

  private:
    void Paint(HWND self);
    void DropDown(HWND self);
    void Choose(HWND self, int index);

    std::vector<std::string> strings_;
    // -1 means no selection: the field shows no text, and CB_GETCURSEL returns -1.
    int selected_ = -1;
    // DropDown copies the selection into the highlight, and Enter, F4 or a click on a row takes
    // it.
    int highlight_ = -1;
    HWND list_ = nullptr;
};

// Has no item state of its own: every message reads or changes the owning combo's object through
// combo_.
class DropList final : public ControlObject {
  public:
    LRESULT Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // Set at WM_NCCREATE from the creation parameter that DropDown passes.
    HWND combo_ = nullptr;
};

void ComboBox::Paint(HWND self) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(self, &paint);
    RECT rect{};
    GetClientRect(self, &rect);
    const bool enabled = IsEnabled(self);
    FillSolid(dc, rect, enabled ? kFieldColor : kFaceColor);
    FrameSolid(dc, rect, kFrameColor);
    const RECT arrow{rect.right - kArrowWidth, rect.top, rect.right, rect.bottom};
    // The fill is inset by one pixel, so the frame drawn next outlines a grey face.
    FillSolid(dc, {arrow.left, arrow.top + 1, arrow.right - 1, arrow.bottom - 1},
              RGB(225, 225, 225));
    FrameSolid(dc, arrow, kFrameColor);
    DrawWithCairo(dc, [&](cairo_t* cr) {
        SetCairoColor(cr, enabled ? kMarkColor : kGreyTextColor);
        const double cx = (arrow.left + arrow.right) / 2.0;
        const double cy = (arrow.top + arrow.bottom) / 2.0;
        // A downward triangle 8 pixels wide and 4 high, centred in the arrow box.
        cairo_move_to(cr, cx - 4, cy - 2);
        cairo_line_to(cr, cx + 4, cy - 2);
        cairo_line_to(cr, cx, cy + 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const int lineHeight = LineHeight(self);
    // Centres one line vertically: a client 24 pixels high with a 16-pixel line gives top = 4.
    const int top = (rect.bottom - rect.top - lineHeight) / 2;
    RECT field{rect.left + 2, top, arrow.left - 1, top + lineHeight};
    const bool focused = GetFocus() == self;
    if (selected_ >= 0) {
        if (focused) {
            FillSolid(dc, field, kSelectionColor);
        }
        RECT text = field;
        text.left += 2;
        // Grey when disabled, whatever the focus; white on the selection fill when focused;
        // otherwise black.
        DrawTextLines(self, dc, strings_[static_cast<std::size_t>(selected_)], text, false,
                      !enabled  ? kGreyTextColor
                      : focused ? kFieldColor
                                : kTextColor);
    }
    if (focused) {
        // The dotted frame lies one pixel outside the field, and it is drawn even when nothing is
        // selected.
        DrawFocusFrame(dc, {field.left - 1, field.top - 1, field.right + 1, field.bottom + 1});
    }
    EndPaint(self, &paint);
}

void ComboBox::Choose(HWND self, int index) {
    // Rejecting the current index means CBN_SELCHANGE is sent only on a real change. Down on the
    // last string gives an index equal to the count, which is dropped here.
    if (index < 0 || index >= static_cast<int>(strings_.size()) || index == selected_) {
        return;
    }
    selected_ = index;
    InvalidateRect(self, nullptr, TRUE);
    NotifyCommand(self, CBN_SELCHANGE);
}

void ComboBox::SetHighlight(HWND self, int row) {
    (void)self;
    if (row >= -1 && row < static_cast<int>(strings_.size()) && row != highlight_) {
        highlight_ = row;
        if (list_ != nullptr) {
            InvalidateRect(list_, nullptr, TRUE);
        }
    }
}

void ComboBox::DropDown(HWND self) {
    // A second call while the list is open, or a call with no strings, does nothing and sends no
    // CBN_DROPDOWN.
    if (list_ != nullptr || strings_.empty()) {
        return;
    }
    NotifyCommand(self, CBN_DROPDOWN);
    RECT rect{};
    GetClientRect(self, &rect);
    // The client's bottom-left corner is converted to screen coordinates, because the pop-up has
    // no parent; the list opens just below the field and is as wide as the control.
    POINT corner{0, rect.bottom};
    ClientToScreen(self, &corner);
    const int rows = std::min(kVisibleRows, static_cast<int>(strings_.size()));
    highlight_ = selected_;
    // The height adds 2 pixels for the top and bottom frame lines. Passing `self` as the creation
    // parameter lets DropList find this combo.
    list_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kDropListClass, "",
                            WS_POPUP | WS_VISIBLE, corner.x, corner.y, rect.right - rect.left,
                            rows * RowHeight(self) + 2, nullptr, nullptr, nullptr, self);
    if (list_ != nullptr) {
        // Capture sends every mouse message to the list, even outside it, so DropList can close
        // the list on a press elsewhere.
        SetCapture(list_);
    }
}

void ComboBox::CloseUp(HWND self, bool take) {
    if (list_ == nullptr) {
        return;
    }
    const HWND list = list_;
    // list_ is cleared before the window is destroyed, so a nested CloseUp during destruction
    // returns at the first check.
    list_ = nullptr;
    if (GetCapture() == list) {
        ReleaseCapture();
    }
    DestroyWindow(list);
    if (take) {
        // The highlight is taken after the window is gone; a highlight of -1 chooses nothing.
        // CBN_CLOSEUP then follows any CBN_SELCHANGE.
        Choose(self, highlight_);
    }
    NotifyCommand(self, CBN_CLOSEUP);
}

LRESULT ComboBox::Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(self);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole client area, so the background erase is skipped.
            return 1;
        case WM_SETFOCUS:
        case WM_ENABLE:
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            // Losing focus closes the list without taking the highlight.
            CloseUp(self, false);
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
            // Focus is taken first, so the field paints as focused. The same click then toggles
            // the list.
            SetFocus(self);
            if (list_ != nullptr) {
                CloseUp(self, false);
            } else {
                DropDown(self);
            }
            return 0;
        case WM_GETDLGCODE:
            return list_ != nullptr ? kWantAllKeys : 0;
        case WM_KEYDOWN:
            if (list_ != nullptr) {
                if (wParam == VK_RETURN || wParam == kOpenKey) {
                    CloseUp(self, true);
                } else if (wParam == VK_ESCAPE) {
                    CloseUp(self, false);
                } else if (wParam == VK_UP || wParam == VK_DOWN) {
                    const int step = wParam == VK_UP ? -1 : 1;
                    // The highlight is clamped to the strings: from -1, both Up (-2) and Down (0)
                    // land on 0, and Down at the last row stays there.
                    SetHighlight(self, std::clamp(highlight_ + step, 0,
                                                  static_cast<int>(strings_.size()) - 1));
                }
                // Every key is consumed while the list is open.
                return 0;
            }
            if (wParam == VK_UP || wParam == VK_DOWN) {
                const int step = wParam == VK_UP ? -1 : 1;
                // With no selection, either key selects the first string. Otherwise the selection
                // moves by one, and a step past either end is ignored by Choose.
                Choose(self, selected_ < 0 ? 0 : selected_ + step);
            } else if (wParam == kOpenKey) {
                DropDown(self);
            }
            return 0;
        case WM_DESTROY:
            // The pop-up is destroyed with the combo, and the parent still gets CBN_CLOSEUP.
            CloseUp(self, false);
            return 0;
        case CB_ADDSTRING:
            // A null pointer or a full list gives CB_ERR. Otherwise the text is copied in, and its
            // new index is returned.
            if (lParam == 0 || strings_.size() >= kMaxStrings) {
                return CB_ERR;
            }
            strings_.emplace_back(reinterpret_cast<const char*>(lParam));
            return static_cast<LRESULT>(strings_.size() - 1);
        case CB_DELETESTRING: {
            // WPARAM is unsigned, so a negative index arrives as a large value and fails here.
            if (wParam >= strings_.size()) {
                return CB_ERR;
            }
            strings_.erase(strings_.begin() + static_cast<std::ptrdiff_t>(wParam));
            const int index = static_cast<int>(wParam);
            // The selection keeps pointing at the same string. With selected 3, deleting 1 gives
            // 2, deleting 3 gives -1 and deleting 5 leaves 3. The return value is the remaining
            // count.
            selected_ = selected_ == index ? -1 : selected_ > index ? selected_ - 1 : selected_;
            InvalidateRect(self, nullptr, TRUE);
            return static_cast<LRESULT>(strings_.size());
        }
        case CB_RESETCONTENT:
            strings_.clear();
            selected_ = -1;
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(strings_.size());
        case CB_GETCURSEL:
            return selected_;
        case CB_SETCURSEL:
            // Unlike keyboard and mouse choices, this sends no CBN_SELCHANGE, and the field is
            // repainted in both branches.
            InvalidateRect(self, nullptr, TRUE);
            if (wParam >= strings_.size()) {
                selected_ = -1;
                return CB_ERR;
            }
            selected_ = static_cast<int>(wParam);
            return selected_;
        case CB_GETLBTEXTLEN:
            // The returned length excludes the terminator.
            return wParam < strings_.size() ? static_cast<LRESULT>(strings_[wParam].size())
                                            : CB_ERR;
        case CB_GETLBTEXT: {
            // The caller's buffer holds CB_GETLBTEXTLEN + 1 characters.
            if (wParam >= strings_.size() || lParam == 0) {
                return CB_ERR;
            }
            const std::string& text = strings_[wParam];
            // The terminator is copied too, and the returned length excludes it.
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            return static_cast<LRESULT>(text.size());
        }
        case CB_SHOWDROPDOWN:
            // A nonzero wParam opens the list; zero closes it without taking the highlight. Either
            // way the answer is TRUE.
            if (wParam != 0) {
                DropDown(self);
            } else {
                CloseUp(self, false);
            }
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return list_ != nullptr ? TRUE : FALSE;
        default:
            return ControlDefault(self, message, wParam, lParam);
    }
}

LRESULT DropList::Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // The combo handle comes from the creation parameter that DropDown passes.
        combo_ = static_cast<HWND>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        return DefWindowProcA(self, message, wParam, lParam);
    }
    const std::shared_ptr<ComboBox> combo = ObjectOf<ComboBox>(combo_);
    // Once the combo's object is gone, the list only gets default handling.
    if (combo == nullptr) {
        return DefWindowProcA(self, message, wParam, lParam);
    }
    RECT rect{};
    GetClientRect(self, &rect);
    const int rowHeight = combo->RowHeight(combo_);
    const bool inside = IsInClientArea(self, lParam);
    // The 1 skips the top frame line. With 18-pixel rows, y = 40 gives row 39 / 18 = 2, and any
    // point outside the client gives -1.
    const int row = inside ? (GET_Y_LPARAM(lParam) - 1) / rowHeight : -1;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(self, &paint);
            FillSolid(dc, rect, kFieldColor);
            const auto& strings = combo->Strings();
            for (std::size_t i = 0; i < strings.size(); ++i) {
                // Row i starts 1 + i * rowHeight below the top. Rows past the window's height fall
                // outside its client area.
                const RECT line{1, 1 + static_cast<int>(i) * rowHeight, rect.right - 1,
                                1 + static_cast<int>(i + 1) * rowHeight};
                const bool lit = static_cast<int>(i) == combo->Highlight();
                if (lit) {
                    FillSolid(dc, line, kSelectionColor);
                }
                RECT text{line.left + 3, line.top + 1, line.right, line.bottom};
                // The text uses the combo's font and white on the lit row.
                DrawTextLines(combo_, dc, strings[i], text, false, lit ? kFieldColor : kTextColor);
            }
            // The frame is drawn last, so the row fills do not cover it.
            FrameSolid(dc, rect, kFrameColor);
            EndPaint(self, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE:
            if (row >= 0) {
                // A row past the last string is ignored by SetHighlight.
                combo->SetHighlight(combo_, row);
            }
            return 0;
        case WM_LBUTTONUP:
            // Releasing the button on a string takes it. Releasing on the bottom frame line gives
            // a row equal to the count, which fails this check.
            if (row >= 0 && row < static_cast<int>(combo->Strings().size())) {
                combo->SetHighlight(combo_, row);
                combo->CloseUp(combo_, true);
            }
            return 0;
        case WM_LBUTTONDOWN:
            // A press inside the list does nothing, because the choice is made on release.
            if (!inside) {
                combo->CloseUp(combo_, false);
            }
            return 0;
        default:
            return DefWindowProcA(self, message, wParam, lParam);
    }
}

}  // namespace

WNDPROC ComboBoxClassProcedure() {
    // ObjectProcedure gives each combobox window its own ComboBox, made at WM_NCCREATE.
    return &ObjectProcedure<ComboBox>;
}

WNDPROC DropListClassProcedure() {
    return &ObjectProcedure<DropList>;
}

}  // namespace platform::window
