/*
 * Drawing and messaging helpers shared by the standard controls' window procedures. Fills and
 * frames use a brush made for the call, while cairo paths are drawn on the context's cairo surface
 * under the context's lock. Font metrics come from sending WM_GETFONT to the control, so every
 * control whose font is unset measures a 16-pixel line. The file also sends WM_COMMAND and
 * WM_NOTIFY to the parent, tagged with the control's id.
 */
#include "platform/desktop/control_drawing.h"

#include <cairo.h>

#include <cstdlib>

#include "platform/desktop/controls.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

using namespace platform::win32;

void SetCairoColor(cairo_t* cr, COLORREF color) {
    // Each 0..255 colour channel is scaled to cairo's 0..1 range, so 255 gives 1.0 and 51 gives
    // 0.2.
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

void DrawWithCairo(HDC dc, const std::function<void(cairo_t*)>& draw) {
    DeviceContext* context = AsContext(dc);
    if (context == nullptr) {
        return;
    }
    // The lock is held across save, draw and restore. The restore puts back the source, dash and
    // path that `draw` may have changed, so the next drawing on the context starts from the saved
    // state.
    auto lock = context->Lock();
    cairo_save(context->cr);
    draw(context->cr);
    cairo_restore(context->cr);
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
    // The brush is deleted right after use, so each call leaves no GDI object behind.
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void FrameSolid(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

void DrawFocusFrame(HDC dc, const RECT& rect) {
    DrawWithCairo(dc, [&rect](cairo_t* cr) {
        // The line is dashed one pixel on and one off. The 1.5 offsets put the one-pixel line on
        // pixel centres one pixel inside, so a rectangle from 0 to 20 is stroked from 1.5 to 18.5.
        const double dash[] = {1.0, 1.0};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, 1.0);
        SetCairoColor(cr, kMarkColor);
        cairo_rectangle(cr, rect.left + 1.5, rect.top + 1.5, rect.right - rect.left - 3.0,
                        rect.bottom - rect.top - 3.0);
        cairo_stroke(cr);
    });
}

int LineHeight(HWND control) {
    const LRESULT handle = SendMessageA(control, WM_GETFONT, 0, 0);
    const GdiObject* font = handle != 0 ? AsObject(reinterpret_cast<HGDIOBJ>(handle)) : nullptr;
    // When the control has no font, or the font has height 0, a 16-pixel line is used.
    if (font == nullptr || font->height == 0) {
        return 16;
    }
    // A negative height is taken as a character height, and a quarter is added, rounded up. For
    // example, -12 gives (60 + 3) / 4 = 15, while a positive height is used as it stands.
    return font->height < 0 ? (-font->height * 5 + 3) / 4 : font->height;
}

int TextWidth(HWND control, HDC dc, const std::string& text) {
    HGDIOBJ oldFont = nullptr;
    if (const LRESULT font = SendMessageA(control, WM_GETFONT, 0, 0); font != 0) {
        // The control's font is selected only for the measurement; the old font is put back, so
        // the caller's dc keeps its font.
        oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    }
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
    return size.cx;
}

int DrawTextLines(HWND control, HDC dc, const std::string& text, RECT rect, bool centred,
                  COLORREF color) {
    HGDIOBJ oldFont = nullptr;
    if (const LRESULT font = SendMessageA(control, WM_GETFONT, 0, 0); font != 0) {
        oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    const int lineHeight = LineHeight(control);
    int used = 0;
    std::size_t start = 0;
    // The `<=` test counts a final empty line, so "" gives one line, "a\nb" gives two and "a\n"
    // also gives two. Empty lines are not drawn but still add lineHeight to the height returned.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        RECT lineRect{rect.left, rect.top + used, rect.right, rect.top + used + lineHeight};
        if (!line.empty()) {
            DrawTextA(dc, line.c_str(), -1, &lineRect,
                      DT_SINGLELINE | DT_VCENTER | (centred ? DT_CENTER : 0u));
        }
        used += lineHeight;
        start = end + 1;
    }
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
    return used;
}

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    // The buffer has one extra byte for the terminator, and it is then cut to the count actually
    // copied; a failing call leaves an empty string.
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

bool IsEnabled(HWND window) {
    return IsWindowEnabled(window) != FALSE;
}

LRESULT Notify(HWND control, UINT code, void* record) {
    auto* header = static_cast<NMHDR*>(record);
    header->hwndFrom = control;
    // The control id goes into both the header and wParam, so the parent can use either one.
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header->code = code;
    return SendMessageA(GetParent(control), WM_NOTIFY, header->idFrom,
                        reinterpret_cast<LPARAM>(record));
}

bool IsInClientArea(HWND window, LPARAM point) {
    RECT rect{};
    GetClientRect(window, &rect);
    const int x = GET_X_LPARAM(point);
    const int y = GET_Y_LPARAM(point);
    // The right and bottom edges are excluded, so for a 100-pixel-wide client, x = 100 is outside.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

void NotifyCommand(HWND control, WORD code) {
    // The low word of wParam holds the control id and the high word the notification code; lParam
    // holds the control's handle.
    SendMessageA(GetParent(control), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

}  // namespace platform::window
