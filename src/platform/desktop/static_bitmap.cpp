// Static bitmaps (SS_BITMAP): the bitmap STM_SETIMAGE gave, drawn at the top-left on the face
// colour. The program keeps owning the bitmap.
#include "platform/desktop/control_drawing.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

using namespace platform::win32;

// The bitmap handle is kept as a window property under this name, so it stays with the window and
// needs no other storage.
constexpr char kImageProperty[] = "StaticImage";

HBITMAP ImageOf(HWND text) {
    return reinterpret_cast<HBITMAP>(GetPropA(text, kImageProperty));
}

// The whole client area is filled with the face colour first. The bitmap is then copied at its own
// size to the top-left through a memory DC. The DC's old selection is put back before the DC is
// deleted.
void Paint(HWND text) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(text, &paint);
    RECT rect{};
    GetClientRect(text, &rect);
    FillSolid(dc, rect, kFaceColor);
    if (HBITMAP image = ImageOf(text)) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, image);
        BITMAP info{};
        GetObjectA(image, sizeof info, &info);
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    EndPaint(text, &paint);
}

}  // namespace

bool IsBitmapStatic(HWND text) {
    return (static_cast<DWORD>(GetWindowLongPtrA(text, GWL_STYLE)) & SS_TYPEMASK) == SS_BITMAP;
}

LRESULT BitmapStaticProcedure(HWND text, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(text);
            return 0;
        // Nonzero reports the background as handled; the paint fills it instead.
        case WM_ERASEBKGND:
            return 1;
        // Only IMAGE_BITMAP is taken; any other type returns 0 and leaves the image unchanged. The
        // previous bitmap is returned to the caller.
        case STM_SETIMAGE: {
            if (wParam != IMAGE_BITMAP) {
                return 0;
            }
            const HBITMAP before = ImageOf(text);
            SetPropA(text, kImageProperty, reinterpret_cast<HANDLE>(lParam));
            InvalidateRect(text, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(before);
        }
        case STM_GETIMAGE:
            return reinterpret_cast<LRESULT>(ImageOf(text));
        // Only the property is removed before default destruction; the bitmap itself is not
        // touched.
        case WM_NCDESTROY:
            RemovePropA(text, kImageProperty);
            return DefWindowProcA(text, message, wParam, lParam);
        default:
            return ControlDefault(text, message, wParam, lParam);
    }
}

}  // namespace platform::window
