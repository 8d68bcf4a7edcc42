/*
 * Provides the base of the skinned dialogs. OnInitDialog runs the subclass hooks in a fixed order:
 * placeholders, pages, items, then done. Each paint fills one memory bitmap white, lets the
 * subclass draw its items through the DrawItem helpers, and copies the bitmap to the window in one
 * BitBlt. Mouse messages go to the subclass's HitTest and OnItem handlers, and every one ends in a
 * full repaint. Pages are hidden child dialogs that only supply placeholder rectangles.
 * PlaceholderRect maps those rectangles into the owner's client area through the chain of
 * PlaceInOwner offsets.
 */
#include "controlpanel/skin/common_dialog.h"

#include <cmath>

#include "controlpanel/skin/text_wrap.h"
#include "platform/core/win32_base.h"

namespace controlpanel::skin {

namespace {

constexpr UINT kMessageCtlColorStatic = WM_CTLCOLORSTATIC;
// The list's header image carries its drop-down arrow in its last 18 px; entries keep off the
// row's right edge by a few pixels.
constexpr int kListArrowSpace = 18;
constexpr int kListRowMargin = 4;

// Casting each word to a signed 16-bit value keeps negative coordinates negative, so a point left
// of or above the window does not become a large positive number.
POINT PointOf(LPARAM at) {
    return {static_cast<std::int16_t>(at & 0xFFFF),
            static_cast<std::int16_t>((static_cast<std::uintptr_t>(at) >> 16) & 0xFFFF)};
}

int Width(const RECT& rect) {
    return rect.right - rect.left;
}
int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

}  // namespace

// GDI+ is started for each dialog, and the token is kept so that the destructor can shut that
// start down.
CCommonDlg::CCommonDlg(const platform::framework::DialogTemplate& dialogTemplate,
                       platform::framework::CWnd* parent)
    : CDialog(dialogTemplate, parent) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr);
}

// The window goes first, then the fonts, then GDI+. Items held as subclass members are destroyed
// before this body runs, so their GDI+ images are freed before GdiplusShutdown.
CCommonDlg::~CCommonDlg() {
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
    if (normalFont_ != nullptr) {
        DeleteObject(normalFont_);
    }
    if (smallFont_ != nullptr) {
        DeleteObject(smallFont_);
    }
    Gdiplus::GdiplusShutdown(gdiplusToken_);
}

// The window rectangle is recorded before any hook runs, so OnSize has something to compare
// against. Items are bound after the pages exist, because BindItem reads controls of the pages.
BOOL CCommonDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    GetWindowRect(&recordedWindowRect_);
    HidePlaceholders();
    CreatePages();
    CreateItems();
    OnInitDone();
    return TRUE;
}

LRESULT CCommonDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return EraseBackground();
        // The default handling runs first, and then the subclass's item logic sees the message.
        // The message is then reported as handled.
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            DefWindowProc(message, wParam, lParam);
            OnButton(message, wParam, lParam);
            return 0;
        case WM_SIZE:
            DefWindowProc(message, wParam, lParam);
            OnSize();
            return 0;
        // A non-null brush from the hook is returned as the result. Otherwise 0 leaves the static
        // control's colours unset.
        case kMessageCtlColorStatic:
            if (HBRUSH brush =
                    CtlColorHook(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) {
                return reinterpret_cast<LRESULT>(brush);
            }
            return 0;
        default:
            return CDialog::WindowProc(message, wParam, lParam);
    }
}

// Drawing into a memory bitmap the size of the client area and copying it once means the window
// never shows a half-drawn frame. The objects are deselected and deleted in reverse order of
// creation.
void CCommonDlg::OnPaint() {
    PAINTSTRUCT paint{};
    HDC windowDc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(&client);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, Width(client), Height(client));
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(memory, &client, white);
    DeleteObject(white);
    DrawItems(memory);
    BitBlt(windowDc, 0, 0, Width(client), Height(client), memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(m_hWnd, &paint);
}

void CCommonDlg::OnButton(UINT message, WPARAM flags, LPARAM at) {
    const POINT p = PointOf(at);
    const auto buttons = static_cast<UINT>(flags);
    if (message == WM_LBUTTONDOWN) {
        const int code = HitTest(buttons, p, FALSE);
        OnItemDown(code, p);
        Invalidate(TRUE);
        // This is stored after OnItemDown, so during that call pressPoint_ still holds the
        // previous press.
        pressPoint_ = p;
    } else if (message == WM_MOUSEMOVE) {
        const int code = HitTest(buttons, p, FALSE);
        OnItemMove(code, buttons, p);
        Invalidate(TRUE);
    } else {
        const int dx = p.x - pressPoint_.x;
        const int dy = p.y - pressPoint_.y;
        // A release counts as a tap when it lies within about 2 px of the press. A squared
        // distance below 5 allows offsets such as (1,1) or (2,0), but not (2,1).
        tap_ = dx * dx + dy * dy < 5;
        const int code = HitTest(buttons, p, TRUE);
        OnItemClick(code, buttons, p);
        Invalidate(TRUE);
    }
}

void CCommonDlg::OnSize() {
    // Before the placeholders are recorded there is nothing to move. A WM_SIZE that arrives during
    // creation is ignored.
    if (!placeholdersRecorded_) {
        return;
    }
    RECT now{};
    GetWindowRect(&now);
    if (now.left == recordedWindowRect_.left && now.top == recordedWindowRect_.top &&
        now.right == recordedWindowRect_.right && now.bottom == recordedWindowRect_.bottom) {
        return;
    }
    // Only a real change of the window rectangle reaches the subclass's Rescale. The new rectangle
    // then becomes the one the next WM_SIZE is compared with.
    Rescale(now);
    recordedWindowRect_ = now;
}

// --- Placeholders and pages ---------------------------------------------------------------

void CCommonDlg::HidePlaceholderControls(const std::vector<int>& ids) {
    // Calling this again replaces the earlier record. placeholderBase_ becomes the window
    // rectangle of this call. Ids without a control are skipped and not recorded.
    placeholders_.clear();
    GetWindowRect(&placeholderBase_);
    for (const int id : ids) {
        const HWND control = GetDlgItem(id);
        if (control == nullptr) {
            continue;
        }
        platform::win32::ShowWindow(control, SW_HIDE);
        Placeholder recorded{id, {}};
        platform::win32::GetWindowRect(control, &recorded.rect);
        placeholders_.push_back(recorded);
    }
    placeholdersRecorded_ = true;
}

void CCommonDlg::RescalePlaceholders(const RECT& newWindowRect) {
    // Against the size the placeholders were recorded at, so that sizing twice does not compound.
    const RECT& base = placeholderBase_;
    // The scale is the new window size over the recorded size. A zero base keeps the factor at 1.
    // For example, a base 400 px wide and a new window 600 px wide give sx 1.5, so a placeholder
    // at left 100 with width 50 moves to left 150 with width 75.
    const double sx =
        Width(base) != 0 ? static_cast<double>(Width(newWindowRect)) / Width(base) : 1.0;
    const double sy =
        Height(base) != 0 ? static_cast<double>(Height(newWindowRect)) / Height(base) : 1.0;
    for (const Placeholder& placeholder : placeholders_) {
        const RECT& r = placeholder.rect;
        // Positions are truncated toward zero, not rounded.
        const int left = static_cast<int>(r.left * sx);
        const int top = static_cast<int>(r.top * sy);
        const int width = static_cast<int>(Width(r) * sx + left) - left;
        const int height = static_cast<int>(Height(r) * sy + top) - top;
        platform::win32::MoveWindow(GetDlgItem(placeholder.id), left, top, width, height, TRUE);
    }
}

// A page that fails CreateModeless keeps its new place but has no window, so later GetDlgItem
// calls on it find no controls.
void CCommonDlg::CreatePage(CCommonDlg& page, const RECT& area) {
    // Known before the page's own pages are created within it.
    page.placeInOwner_ = {placeInOwner_.x + area.left, placeInOwner_.y + area.top};
    if (!page.CreateModeless(this)) {
        return;
    }
    // Dropping the modal frame and adding WS_CHILD makes the page a borderless child clipped to
    // this window. It is then moved over `area` and kept hidden.
    page.ModifyStyle(platform::framework::DS_MODALFRAME, WS_CHILD);
    page.SetWindowPos(nullptr, area.left, area.top, Width(area), Height(area),
                      SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    page.ShowWindow(SW_HIDE);
}

RECT CCommonDlg::PlaceholderRect(CCommonDlg& page, int controlId) const {
    RECT rect{};
    const HWND control = page.GetDlgItem(controlId);
    // A missing control yields the all-zero rectangle.
    if (control == nullptr) {
        return rect;
    }
    platform::win32::GetWindowRect(control, &rect);
    if (&page == this) {
        POINT topLeft{rect.left, rect.top};
        POINT bottomRight{rect.right, rect.bottom};
        ScreenToClient(m_hWnd, &topLeft);
        ScreenToClient(m_hWnd, &bottomRight);
        return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    // A page is a hidden window that only lends its placeholders: their place in the page,
    // moved to where the page lies in this window.
    RECT pageRect{};
    page.GetWindowRect(&pageRect);
    const POINT place = page.PlaceInOwner();
    // Subtracting the page's screen origin gives the control's place in the page. Adding the
    // page's offset relative to this window then places it here. For example, a page at (100,50)
    // in an owner at (0,0), with its window at screen (300,200), turns a control at screen
    // (310,220) into (110,70).
    const int dx = place.x - placeInOwner_.x - pageRect.left;
    const int dy = place.y - placeInOwner_.y - pageRect.top;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// --- Binding ------------------------------------------------------------------------------

void CCommonDlg::BindItem(CCommonDlg& page, SkinItem& item, int controlId, int align,
                          std::uint32_t png0, std::uint32_t png1, std::uint32_t png2,
                          std::uint32_t png3) {
    item.rect = PlaceholderRect(page, controlId);
    // An item bound with no images at all becomes text-only. State -1 makes DrawItemImage skip it,
    // and HitTestItem leaves its state alone.
    if (png0 == 0 && png1 == 0 && png2 == 0 && png3 == 0) {
        item.state = -1;
    }
    const std::array<std::uint32_t, 4> ids{png0, png1, png2, png3};
    // All six slots are reset, so rebinding drops the previous images. Slots 4 and 5 always end up
    // empty. A PNG that fails to load leaves its slot empty.
    for (std::size_t i = 0; i < kItemImages; ++i) {
        item.pngIds[i] = i < ids.size() ? ids[i] : 0;
        item.images[i].reset();
        if (item.pngIds[i] != 0) {
            item.images[i] = LoadPngResource(item.pngIds[i]);
        }
    }
    item.align = align;
}

void CCommonDlg::BindText(CCommonDlg& page, SkinItem& item, int controlId) {
    BindItem(page, item, controlId, kAlignRect);
}

// --- Drawing ------------------------------------------------------------------------------

void CCommonDlg::DrawImage(HDC dc, Gdiplus::Image* image, int mode, const RECT& rect,
                           std::uint32_t* width, std::uint32_t* height) {
    if (image == nullptr) {
        return;
    }
    // The natural size is reported through width and height even when the image is stretched.
    const auto w = static_cast<int>(image->GetWidth());
    const auto h = static_cast<int>(image->GetHeight());
    Gdiplus::Graphics graphics(dc);
    if (mode == kDrawNatural) {
        graphics.DrawImage(image, rect.left, rect.top, w, h);
    } else if (mode == kDrawCentredOnLeft) {
        graphics.DrawImage(image, rect.left - w / 2, rect.top, w, h);
    } else {
        graphics.DrawImage(image, rect.left, rect.top, Width(rect), Height(rect));
    }
    if (width != nullptr) {
        *width = static_cast<std::uint32_t>(w);
    }
    if (height != nullptr) {
        *height = static_cast<std::uint32_t>(h);
    }
}

// Example: an enabled item in state 1 that is not selected shows image 1. The same item disabled
// shows image 3. A disabled item in state 0 shows image 2.
int ImageIndex(const SkinItem& item) {
    if (item.enabled != 0) {
        return item.selected != 0 ? 2 : item.state;
    }
    return item.type == kOwnDisabledButton ? 3 : item.state + 2;
}

void CCommonDlg::DrawItemImage(HDC dc, SkinItem& item) {
    // Text-only items draw no image.
    if (item.state == -1) {
        return;
    }
    switch (item.type) {
        case kSlider: {
            // The track is image 2, or image 3 when the slider is disabled and has one. The thumb
            // is image 0 when enabled and image 1 when disabled, centred on thumb.left. Its size
            // goes into imageWidth and imageHeight.
            Gdiplus::Image* track =
                item.enabled == 0 && item.Image(3) != nullptr ? item.Image(3) : item.Image(2);
            DrawImage(dc, track, kDrawStretched, item.rect, nullptr, nullptr);
            DrawImage(dc, item.Image(item.enabled != 0 ? 0 : 1), kDrawCentredOnLeft, item.thumb,
                      &item.imageWidth, &item.imageHeight);
            return;
        }
        case kPicture:
            DrawImage(dc, item.Image(0), kDrawStretched, item.rect, nullptr, nullptr);
            return;
        case kDropDownList:
            DrawListImages(dc, item);
            return;
        default:
            // The item's type doubles as the drawing mode here. A check box (1) draws at natural
            // size, and push buttons, own-disabled buttons and the other types stretch.
            DrawImage(dc, item.Image(ImageIndex(item)), item.type, item.rect, &item.imageWidth,
                      &item.imageHeight);
            return;
    }
}

void CCommonDlg::DrawListImages(HDC dc, SkinItem& item) {
    const RECT& row = item.list.rowRect;
    const int rowHeight = Height(row);
    // Without a row rectangle, the whole list is one stretched image 0.
    if (Width(row) <= 0 || rowHeight <= 0) {
        DrawImage(dc, item.Image(0), kDrawStretched, item.rect, nullptr, nullptr);
        return;
    }
    // Example: an item 100 px high with 20 px rows draws 5 rows. Row 0 is the header with image 0.
    // The other rows use image 1, or image 2 for the hovered row while the item's state is 1.
    const int rows = Height(item.rect) / rowHeight;
    for (int i = 0; i < rows; ++i) {
        const RECT box{row.left, row.top + i * rowHeight, row.right, row.top + (i + 1) * rowHeight};
        int index = 0;
        if (i > 0) {
            index = item.state == 1 && i == item.list.hoverRow ? 2 : 1;
        }
        DrawImage(dc, item.Image(index), kDrawStretched, box, nullptr, nullptr);
    }
}

void CCommonDlg::DrawListTexts(HDC dc, SkinItem& item) {
    const SkinList& list = item.list;
    // An empty list draws no text, not even the header.
    if (list.count < 1) {
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, item.colour != static_cast<COLORREF>(-1) ? item.colour : textColour);
    HGDIOBJ oldFont = smallFont_ != nullptr ? SelectObject(dc, smallFont_) : nullptr;
    // A row rectangle with no width falls back to the whole item. The row height is at least 1,
    // which keeps the division below from dividing by zero.
    const RECT& rowRect = list.rowRect.right > list.rowRect.left ? list.rowRect : item.rect;
    const int rowHeight = std::max(1L, static_cast<long>(Height(rowRect)));
    const int rows = std::max(1, static_cast<int>(Height(item.rect) / rowHeight));
    // The header row shows the selected entry up to its drop-down arrow, each further row one
    // entry across the row; an entry never is cut short, so that serial numbers that differ only
    // at their end tell their touchscreens apart.
    const auto draw = [&](int row, int entry, int right) {
        const std::string text = "  " + list.entries[static_cast<std::size_t>(entry)];
        RECT box{rowRect.left, rowRect.top + row * rowHeight, right,
                 rowRect.top + (row + 1) * rowHeight};
        box.right = std::max(box.right, box.left + MeasureText(dc, text).width);
        DrawWrappedText(dc, text, box, item.format, item.wrap);
    };
    // Example: with count 3 and 5 rows, row 0 shows the selected entry, and rows 1 to 3 show
    // entries 0 to 2. The loop stops at the first row whose entry index is not held.
    if (list.HoldsEntry(list.selectedEntry)) {
        draw(0, list.selectedEntry, rowRect.right - kListArrowSpace);
    }
    for (int i = 1; i < rows && list.HoldsEntry(i - 1); ++i) {
        draw(i, i - 1, rowRect.right - kListRowMargin);
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
}

void CCommonDlg::DrawItemText(HDC dc, SkinItem& item) {
    SetBkMode(dc, TRANSPARENT);
    COLORREF colour = item.colour;
    // An item without its own colour takes one from its type. Tabs use the fixed text colour,
    // information lines use the highlight colour, and others use the text or disabled colour
    // depending on enabled.
    if (colour == static_cast<COLORREF>(-1)) {
        if (item.type == kTab) {
            colour = kTextColour;
        } else if (item.type == kInformationLine) {
            colour = highlightColour;
        } else {
            colour = item.enabled != 0 ? textColour : disabledColour;
        }
    }
    SetTextColor(dc, colour);
    RECT box = item.rect;
    const int height = Height(box);
    switch (item.align) {
        // Example: for a box 50 px high, the caption box becomes the lower 10 px.
        case kAlignBottomFifth:
            box.top = box.bottom - height / 5;
            break;
        case kAlignRightOfImage:
            box.left += static_cast<LONG>(item.imageWidth) + 5;
            break;
        // The box keeps its bottom and grows upward by a third of its height.
        case kAlignRaised:
            box.top -= height / 3;
            break;
        default:
            break;
    }
    // Information lines and small text use the small font. When a font was never created, the DC's
    // current font stays.
    const bool small = item.type == kInformationLine || item.type == kSmallText;
    HFONT font = small ? smallFont_ : normalFont_;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const std::string caption = Caption(item);
    // An unwrapped caption grows upward to the height of one line and widens to its full width, so
    // that it is never cut.
    if (item.wrap != 0) {
        DrawWrappedCaption(dc, caption, box, item.format);
    } else {
        const TextSize size = MeasureText(dc, caption);
        if (Height(box) < size.height) {
            box.top -= size.height - Height(box);
        }
        if (size.width > Width(box)) {
            box.right = box.left + size.width;
        }
        DrawWrappedText(dc, caption, box, item.format, item.wrap);
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
}

void CCommonDlg::DrawWrappedCaption(HDC dc, const std::string& caption, RECT box, UINT format) {
    const std::string wrapped = WrapText(
        caption, Width(box), [dc](std::string_view line) { return MeasureText(dc, line).width; });
    // The box holds every line: it grows upward, and no line is cut at its right edge.
    int lines = 0;
    int widest = 0;
    // Every line is taken to be as high as the caption's first line.
    int lineHeight = MeasureText(dc, caption).height;
    // Lines end at "\r\n", "\r" or "\n", matching what WrapText may produce. Every line is
    // measured to find the widest.
    for (std::string_view rest = wrapped;;) {
        const std::size_t end = rest.find_first_of("\r\n");
        widest = std::max(widest, MeasureText(dc, rest.substr(0, end)).width);
        ++lines;
        if (end == std::string_view::npos) {
            break;
        }
        const bool pair = rest.substr(end, 2) == "\r\n";
        rest.remove_prefix(end + (pair ? 2 : 1));
    }
    // Example: 3 lines of 16 px need 48 px, so a 30 px box has its top moved to bottom minus 48.
    const int needed = lines * lineHeight;
    if (Height(box) < needed) {
        box.top = box.bottom - needed;
    }
    if (Width(box) < widest) {
        box.right = box.left + widest;
    }
    // A single-line format centres the lines as one block.
    if ((format & DT_SINGLELINE) != 0) {
        if ((format & DT_VCENTER) != 0) {
            box.top += (Height(box) - needed) / 2;
        }
        // DT_SINGLELINE would make DrawTextA ignore the line breaks. The flag is removed after the
        // vertical centring has been done by hand.
        format &= ~(DT_SINGLELINE | DT_VCENTER | DT_BOTTOM);
    }
    DrawTextA(dc, wrapped.c_str(), -1, &box, format);
}

// With wrap 0 the text is drawn unchanged. Otherwise it is wrapped to the box's width first.
void CCommonDlg::DrawWrappedText(HDC dc, const std::string& text, RECT box, UINT format, int wrap) {
    if (wrap == 0) {
        DrawTextA(dc, text.c_str(), -1, &box, format);
        return;
    }
    const std::string wrapped = WrapText(
        text, Width(box), [dc](std::string_view line) { return MeasureText(dc, line).width; });
    DrawTextA(dc, wrapped.c_str(), -1, &box, format);
}

void CCommonDlg::DrawItem(HDC dc, SkinItem& item) {
    DrawItemImage(dc, item);
    // An item with text shows its caption. Only a drop-down list without text shows its entries.
    if (item.HasText()) {
        DrawItemText(dc, item);
    } else if (item.type == kDropDownList) {
        DrawListTexts(dc, item);
    }
}

// --- Fonts --------------------------------------------------------------------------------

void CCommonDlg::CreateFonts(const std::string& faceName) {
    // The earlier fonts are deleted first, so that repeated calls replace them instead of keeping
    // them.
    if (normalFont_ != nullptr) {
        DeleteObject(normalFont_);
    }
    if (smallFont_ != nullptr) {
        DeleteObject(smallFont_);
    }
    normalFont_ = CreateFontA(16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, faceName.c_str());
    // If the requested face cannot be created, Arial is used instead.
    if (normalFont_ == nullptr) {
        normalFont_ = CreateFontA(16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    }
    smallFont_ = CreateFontA(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    if (smallFont_ == nullptr) {
        smallFont_ = CreateFontA(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    }
    // Each call also resets the three colours to their defaults.
    textColour = kTextColour;
    disabledColour = kDisabledColour;
    highlightColour = kHighlightColour;
}

// --- Hit testing --------------------------------------------------------------------------

bool HitTestItem(SkinItem& item, POINT p) {
    const bool inside = Inside(item.rect, p);
    item.hover = inside ? 1 : 0;
    // Only push buttons, own-disabled buttons and lists track hover in `state`, and text-only
    // items (-1) keep their -1.
    if ((item.type == kPushButton || item.type == kOwnDisabledButton ||
         item.type == kDropDownList) &&
        item.state != -1) {
        item.state = inside ? 1 : 0;
    }
    return inside;
}

// rowRect is left as it is, so the list's geometry survives the reset.
void ResetSkinList(SkinList& list) {
    list.open = 0;
    list.count = 0;
    list.selectedEntry = -1;
    list.hoverRow = -1;
    for (auto& entry : list.entries) {
        entry.clear();
    }
}

}  // namespace controlpanel::skin
