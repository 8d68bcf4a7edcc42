// List views ("SysListView32") in icon view: items in a grid of cells, left to right, each with
// its image above its label (lines split at "\n"). A selected item's label is drawn on the
// selection colour (also without focus when LVS_SHOWSELALWAYS); the focused item has a dotted
// frame while the control has the focus. Clicks and arrow keys move the selection; every state
// change is told to the parent as LVN_ITEMCHANGED through WM_NOTIFY, a deselection before the
// selection that replaces it.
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

// Gap in pixels before the first cell, above the image, between image and label, and below the
// label.
constexpr int kCellMargin = 4;
// Cells never get narrower than this: with the default 32-pixel images the width is max(124, 32 +
// 8) = 124.
constexpr int kMinCellWidth = 124;
// Every cell reserves height for this many label lines, whatever its text.
constexpr int kLabelLines = 2;
// Cap on the item count; once reached, InsertItem returns -1.
constexpr std::size_t kMaxItems = 65536;

// One item: image -1 draws no picture, state holds LVIS_ bits, and param is copied into each
// notification about the item.
struct Item {
    std::string text;
    int image = -1;
    UINT state = 0;
    LPARAM param = 0;
};

// The icon-view control: items_ order is the display order, and an item's index is its position in
// the grid.
class ListView final : public ControlObject {
  public:
    LRESULT Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    std::size_t Count() const { return items_.size(); }
    bool Valid(WPARAM index) const { return index < items_.size(); }
    RECT CellRect(HWND self, std::size_t index) const;
    int HitTest(HWND self, LPARAM point) const;
    void Paint(HWND self);
    void PaintItem(HWND self, HDC dc, std::size_t index, bool showSelection);
    // Sets the state bits of `mask` to `state` for one item, telling the parent of a change.
    void ChangeState(HWND self, std::size_t index, UINT state, UINT mask);
    // Single selection: the item becomes the selected and focused one.
    void SelectOnly(HWND self, int index);
    LRESULT SetItemState(HWND self, WPARAM index, const LVITEMA* item);
    LRESULT InsertItem(HWND self, const LVITEMA* item);
    LRESULT GetItem(const LVITEMA* item) const;
    LRESULT SetItem(HWND self, const LVITEMA* item);
    LRESULT GetNextItem(WPARAM start, LPARAM flags) const;
    void DeleteItem(HWND self, std::size_t index);
    void Key(HWND self, WPARAM key);
    int Columns(HWND self) const;

    // Indices sent in messages and notifications are positions in this vector, so inserting or
    // deleting shifts the indices of later items.
    std::vector<Item> items_;
    // Only the handle is stored; LVM_SETIMAGELIST hands back the previous one.
    HIMAGELIST images_ = nullptr;
    // Column titles from LVM_INSERTCOLUMNA, kept in insertion order.
    std::vector<std::string> columns_;
};

// Without an image list, layout uses 32×32; if ImageList_GetIconSize fails, the defaults stay.
int ImageWidth(HIMAGELIST images) {
    int width = 32, height = 32;
    if (images != nullptr) {
        ImageList_GetIconSize(images, &width, &height);
    }
    return width;
}
int ImageHeight(HIMAGELIST images) {
    int width = 32, height = 32;
    if (images != nullptr) {
        ImageList_GetIconSize(images, &width, &height);
    }
    return height;
}

// Columns are as many cells as fit in the client width after the left margin, at least 1: a
// 400-pixel-wide client with 124-pixel cells gives (400 − 4) / 124 = 3.
int ListView::Columns(HWND self) const {
    RECT client{};
    GetClientRect(self, &client);
    const int cellWidth = std::max(kMinCellWidth, ImageWidth(images_) + 2 * kCellMargin);
    return std::max(1, static_cast<int>(client.right - client.left - kCellMargin) / cellWidth);
}

RECT ListView::CellRect(HWND self, std::size_t index) const {
    const int cellWidth = std::max(kMinCellWidth, ImageWidth(images_) + 2 * kCellMargin);
    // Cell height is the image, three margins (above the image, between image and label, below the
    // label) and two label lines.
    const int cellHeight = ImageHeight(images_) + 3 * kCellMargin + kLabelLines * LineHeight(self);
    const int columns = Columns(self);
    // Cells fill rows left to right: with 3 columns, index 7 is column 1, row 2, so left = 4 + 124
    // = 128 and top = 4 + 2 × cellHeight.
    const int column = static_cast<int>(index % static_cast<std::size_t>(columns));
    const int row = static_cast<int>(index / static_cast<std::size_t>(columns));
    const int left = kCellMargin + column * cellWidth;
    const int top = kCellMargin + row * cellHeight;
    return {left, top, left + cellWidth, top + cellHeight};
}

// Hit testing walks every cell rectangle; a point in the margins or below the last item gives -1.
int ListView::HitTest(HWND self, LPARAM point) const {
    const int x = GET_X_LPARAM(point);
    const int y = GET_Y_LPARAM(point);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const RECT cell = CellRect(self, i);
        if (x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ListView::PaintItem(HWND self, HDC dc, std::size_t index, bool showSelection) {
    const Item& item = items_[index];
    const RECT cell = CellRect(self, index);
    const int imageWidth = ImageWidth(images_);
    const int imageHeight = ImageHeight(images_);
    if (images_ != nullptr && item.image >= 0) {
        // The image is centred across the cell and placed one margin below the cell's top.
        ImageList_Draw(images_, item.image, dc,
                       cell.left + (cell.right - cell.left - imageWidth) / 2,
                       cell.top + kCellMargin, ILD_NORMAL);
    }
    // The label sits one margin under the image, inset one pixel at each side so the focus frame
    // drawn one pixel outside it stays within the cell.
    const RECT label{cell.left + 1, cell.top + 2 * kCellMargin + imageHeight, cell.right - 1,
                     cell.bottom - kCellMargin};
    // With showSelection false, a selected item looks unselected.
    const bool selected = (item.state & LVIS_SELECTED) != 0 && showSelection;
    if (selected) {
        // Without focus, a shown selection uses light grey with normal text colour; with focus, it
        // uses the selection colour with field-coloured text.
        FillSolid(dc, label, GetFocus() == self ? kSelectionColor : RGB(204, 204, 204));
    }
    DrawTextLines(self, dc, item.text, label, true,
                  selected && GetFocus() == self ? kFieldColor : kTextColor);
    if ((item.state & LVIS_FOCUSED) != 0 && GetFocus() == self) {
        DrawFocusFrame(dc, {label.left - 1, label.top - 1, label.right + 1, label.bottom + 1});
    }
}

void ListView::Paint(HWND self) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(self, &paint);
    RECT rect{};
    GetClientRect(self, &rect);
    // The whole client is filled here, which is why WM_ERASEBKGND can return 1 without erasing.
    FillSolid(dc, rect, IsEnabled(self) ? kFieldColor : kFaceColor);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(self, GWL_STYLE));
    // Selection shows while the control has focus, or always with LVS_SHOWSELALWAYS.
    const bool showSelection = GetFocus() == self || (style & LVS_SHOWSELALWAYS) != 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        PaintItem(self, dc, i, showSelection);
    }
    // The frame is drawn last, so it lies over anything painted at the edges.
    FrameSolid(dc, rect, kFrameColor);
    EndPaint(self, &paint);
}

// Only the bits in mask change: old SELECTED|FOCUSED with state 0 and mask SELECTED gives FOCUSED.
// An unchanged state returns early with no repaint and no notification, so repeating a call is
// silent.
void ListView::ChangeState(HWND self, std::size_t index, UINT state, UINT mask) {
    if (index >= items_.size()) {
        return;
    }
    const UINT old = items_[index].state;
    const UINT updated = (old & ~mask) | (state & mask);
    if (updated == old) {
        return;
    }
    items_[index].state = updated;
    InvalidateRect(self, nullptr, TRUE);
    NMLISTVIEW change{};
    change.iItem = static_cast<int>(index);
    change.uNewState = updated;
    change.uOldState = old;
    change.uChanged = LVIF_STATE;
    change.lParam = items_[index].param;
    // The new state is stored before notifying, so a parent that reads the item during
    // LVN_ITEMCHANGED sees it.
    Notify(self, LVN_ITEMCHANGED, &change);
}

// All other items are cleared first, so the parent hears each deselection before the new
// selection; index -1, such as a click on empty space, only clears.
void ListView::SelectOnly(HWND self, int index) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (static_cast<int>(i) != index) {
            ChangeState(self, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    if (index >= 0) {
        ChangeState(self, static_cast<std::size_t>(index), LVIS_SELECTED | LVIS_FOCUSED,
                    LVIS_SELECTED | LVIS_FOCUSED);
    }
}

LRESULT ListView::SetItemState(HWND self, WPARAM index, const LVITEMA* item) {
    if (item == nullptr) {
        return FALSE;
    }
    // Index -1 applies the state to every item.
    const bool all = index == static_cast<WPARAM>(-1);
    if (!all && !Valid(index)) {
        return FALSE;
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(self, GWL_STYLE));
    const bool selecting =
        (item->stateMask & LVIS_SELECTED) != 0 && (item->state & LVIS_SELECTED) != 0;
    const bool focusing =
        (item->stateMask & LVIS_FOCUSED) != 0 && (item->state & LVIS_FOCUSED) != 0;
    // This first pass clears the other items. A request that sets focus removes focus from them,
    // and with LVS_SINGLESEL a request that sets selection removes their selection. When the
    // change targets all items, this pass does nothing.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (all || i == index) {
            continue;
        }
        // One selected and one focused item at most.
        UINT clear = focusing ? LVIS_FOCUSED : 0u;
        if (selecting && (style & LVS_SINGLESEL) != 0) {
            clear |= LVIS_SELECTED;
        }
        ChangeState(self, i, 0, clear);
    }
    // The requested bits are applied last: for index 2 with state SELECTED and mask
    // SELECTED|FOCUSED, no other item is touched, and item 2 gains SELECTED and loses FOCUSED.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (all || i == index) {
            ChangeState(self, i, item->state, item->stateMask);
        }
    }
    return TRUE;
}

// Returns the position used; an iItem past the end appends, so iItem 10 with 3 items inserts at 3.
LRESULT ListView::InsertItem(HWND self, const LVITEMA* item) {
    if (item == nullptr || item->iItem < 0 || items_.size() >= kMaxItems) {
        return -1;
    }
    Item added;
    if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr) {
        added.text = item->pszText;
    }
    if ((item->mask & LVIF_IMAGE) != 0) {
        added.image = item->iImage;
    }
    if ((item->mask & LVIF_PARAM) != 0) {
        added.param = item->lParam;
    }
    const std::size_t at = std::min(static_cast<std::size_t>(item->iItem), items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), added);
    // State goes through SetItemState after insertion, so other items give up focus or single
    // selection as needed and the parent is notified; an insert without LVIF_STATE sends no
    // notification.
    if ((item->mask & LVIF_STATE) != 0) {
        LVITEMA state{};
        state.state = item->state;
        state.stateMask = item->stateMask;
        SetItemState(self, at, &state);
    }
    InvalidateRect(self, nullptr, TRUE);
    return static_cast<LRESULT>(at);
}

// Results are written into the caller's structure; the const is cast away because the request and
// the answer share it.
LRESULT ListView::GetItem(const LVITEMA* item) const {
    if (item == nullptr || item->iItem < 0 || !Valid(static_cast<WPARAM>(item->iItem))) {
        return FALSE;
    }
    auto* out = const_cast<LVITEMA*>(item);
    const Item& found = items_[static_cast<std::size_t>(item->iItem)];
    // Text is cut to cchTextMax − 1 characters and terminated: cchTextMax 4 with "Hello" gives
    // "Hel".
    if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        const std::size_t copied =
            std::min(found.text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(out->pszText, found.text.data(), copied);
        out->pszText[copied] = '\0';
    }
    if ((item->mask & LVIF_IMAGE) != 0) {
        out->iImage = found.image;
    }
    if ((item->mask & LVIF_PARAM) != 0) {
        out->lParam = found.param;
    }
    if ((item->mask & LVIF_STATE) != 0) {
        // Only the state bits named in stateMask are reported.
        out->state = found.state & item->stateMask;
    }
    return TRUE;
}

// A null text with LVIF_TEXT clears the label. State is applied last through SetItemState, which
// reads state and stateMask from this same structure.
LRESULT ListView::SetItem(HWND self, const LVITEMA* item) {
    if (item == nullptr || item->iItem < 0 || !Valid(static_cast<WPARAM>(item->iItem))) {
        return FALSE;
    }
    Item& found = items_[static_cast<std::size_t>(item->iItem)];
    if ((item->mask & LVIF_TEXT) != 0) {
        found.text = item->pszText != nullptr ? item->pszText : "";
    }
    if ((item->mask & LVIF_IMAGE) != 0) {
        found.image = item->iImage;
    }
    if ((item->mask & LVIF_PARAM) != 0) {
        found.param = item->lParam;
    }
    InvalidateRect(self, nullptr, TRUE);
    if ((item->mask & LVIF_STATE) != 0) {
        SetItemState(self, static_cast<WPARAM>(item->iItem), item);
    }
    return TRUE;
}

LRESULT ListView::GetNextItem(WPARAM start, LPARAM flags) const {
    // A start of -1 arrives as an all-ones WPARAM; going through intptr_t turns it back into -1,
    // so the search begins at 0. Otherwise the search begins after start.
    const auto from = static_cast<std::ptrdiff_t>(static_cast<std::intptr_t>(start)) + 1;
    for (auto i = std::max<std::ptrdiff_t>(from, 0); i < static_cast<std::ptrdiff_t>(items_.size());
         ++i) {
        const UINT state = items_[static_cast<std::size_t>(i)].state;
        // Flags with neither bit set match the next item at all; only LVNI_SELECTED and
        // LVNI_FOCUSED are checked. No match returns -1.
        const bool wantSelected = (flags & LVNI_SELECTED) != 0;
        const bool wantFocused = (flags & LVNI_FOCUSED) != 0;
        if ((!wantSelected || (state & LVIS_SELECTED) != 0) &&
            (!wantFocused || (state & LVIS_FOCUSED) != 0)) {
            return i;
        }
    }
    return -1;
}

// The caller must pass a valid index. param is copied before the erase, and the parent is told
// after the item is gone; no LVN_ITEMCHANGED is sent for lost selection.
void ListView::DeleteItem(HWND self, std::size_t index) {
    NMLISTVIEW gone{};
    gone.iItem = static_cast<int>(index);
    gone.lParam = items_[index].param;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    InvalidateRect(self, nullptr, TRUE);
    Notify(self, LVN_DELETEITEM, &gone);
}

void ListView::Key(HWND self, WPARAM key) {
    if (items_.empty()) {
        return;
    }
    // Arrow moves start from the focused item; with none focused, any handled key selects item 0.
    const auto focused = static_cast<int>(GetNextItem(static_cast<WPARAM>(-1), LVNI_FOCUSED));
    const int columns = Columns(self);
    const int last = static_cast<int>(items_.size()) - 1;
    int next = focused;
    switch (key) {
        case VK_LEFT:
            next = focused - 1;
            break;
        case VK_RIGHT:
            next = focused + 1;
            break;
        case VK_UP:
            next = focused - columns;
            break;
        case VK_DOWN:
            next = focused + columns;
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = last;
            break;
        default:
            return;
    }
    if (focused < 0) {
        next = 0;
    }
    // Moves that leave the item range do nothing: with 5 items in 3 columns, VK_DOWN from item 3
    // gives 6, past the last index 4. VK_LEFT from a row's first item goes to the previous row's
    // last item.
    if (next < 0 || next > last) {
        return;
    }
    SelectOnly(self, next);
}

LRESULT ListView::Handle(HWND self, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(self);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            InvalidateRect(self, nullptr, TRUE);
            return 0;
        // Focus is taken before the selection changes, so the repaint after SelectOnly draws the
        // selection in focused colours.
        case WM_LBUTTONDOWN:
            SetFocus(self);
            SelectOnly(self, HitTest(self, lParam));
            return 0;
        case WM_KEYDOWN:
            Key(self, wParam);
            return 0;
        case WM_NCDESTROY:
            return DefWindowProcA(self, message, wParam, lParam);
        // Only the normal image list is kept; other kinds return 0 unchanged. The previous handle
        // is returned so the caller can dispose of it.
        case LVM_SETIMAGELIST: {
            if (wParam != LVSIL_NORMAL) {
                return 0;
            }
            const HIMAGELIST before = images_;
            images_ = reinterpret_cast<HIMAGELIST>(lParam);
            InvalidateRect(self, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(before);
        }
        case LVM_GETITEMCOUNT:
            return static_cast<LRESULT>(Count());
        case LVM_INSERTCOLUMNA: {
            const auto* column = reinterpret_cast<const LVCOLUMNA*>(lParam);
            if (column == nullptr) {
                return -1;
            }
            // A column position past the end appends.
            const std::size_t at = std::min<std::size_t>(wParam, columns_.size());
            columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at),
                            (column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr
                                ? column->pszText
                                : "");
            return static_cast<LRESULT>(at);
        }
        case LVM_INSERTITEMA:
            return InsertItem(self, reinterpret_cast<const LVITEMA*>(lParam));
        case LVM_GETITEMA:
            return GetItem(reinterpret_cast<const LVITEMA*>(lParam));
        case LVM_SETITEMA:
            return SetItem(self, reinterpret_cast<const LVITEMA*>(lParam));
        // wParam is the item index; the return value is the number of characters copied, excluding
        // the terminator.
        case LVM_GETITEMTEXTA: {
            auto* item = reinterpret_cast<LVITEMA*>(lParam);
            if (item == nullptr || !Valid(wParam) || item->pszText == nullptr ||
                item->cchTextMax <= 0) {
                return 0;
            }
            const std::string& text = items_[wParam].text;
            const std::size_t copied =
                std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, text.data(), copied);
            item->pszText[copied] = '\0';
            return static_cast<LRESULT>(copied);
        }
        case LVM_SETITEMSTATE:
            return SetItemState(self, wParam, reinterpret_cast<const LVITEMA*>(lParam));
        case LVM_GETITEMSTATE:
            // lParam is the mask of state bits to return.
            return Valid(wParam) ? static_cast<LRESULT>(items_[wParam].state & lParam) : 0;
        case LVM_GETNEXTITEM:
            return GetNextItem(wParam, lParam);
        case LVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (rect == nullptr || !Valid(wParam)) {
                return FALSE;
            }
            *rect = CellRect(self, wParam);
            return TRUE;
        }
        case LVM_DELETEITEM:
            if (!Valid(wParam)) {
                return FALSE;
            }
            DeleteItem(self, wParam);
            return TRUE;
        // LVN_DELETEALLITEMS goes out first with iItem -1, then items are removed from the back,
        // each with its own LVN_DELETEITEM, so no remaining item shifts.
        case LVM_DELETEALLITEMS: {
            NMLISTVIEW all{};
            all.iItem = -1;
            Notify(self, LVN_DELETEALLITEMS, &all);
            while (!items_.empty()) {
                DeleteItem(self, items_.size() - 1);
            }
            return TRUE;
        }
        default:
            return ControlDefault(self, message, wParam, lParam);
    }
}

}  // namespace

WNDPROC ListViewClassProcedure() {
    return &ObjectProcedure<ListView>;
}

}  // namespace platform::window
