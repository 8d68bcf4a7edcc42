// Win32 drawing and window-placement types and constants of the desktop.
#pragma once

#include <cstdint>

#include "platform/window/window_types.h"

namespace platform::win32 {

// Each handle kind points to its own incomplete struct, so the compiler keeps contexts, pens,
// fonts, bitmaps and regions apart; the drawing code reinterpret_casts these pointers to its own
// DeviceContext and GdiObject instead.
struct HDC__;
struct HPEN__;
struct HFONT__;
struct HBITMAP__;
struct HRGN__;
using HDC = HDC__*;
// Any drawing object converts to it, as a pointer converts to void*.
using HGDIOBJ = void*;
using HPEN = HPEN__*;
using HFONT = HFONT__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;
using COLORREF = DWORD;
using TIMERPROC = void (*)(HWND window, UINT message, std::uintptr_t id, DWORD time);
using UINT_PTR = std::uintptr_t;
using SHORT = std::int16_t;

// Packs red into bits 0-7, green into 8-15 and blue into 16-23, leaving the top byte zero: RGB(0,
// 120, 215) is 0x00 | 0x7800 | 0xD70000 = 0x00D77800.
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}
// Each getter shifts its byte back down and masks it off: GetGValue(0x00D77800) is 0x00D778 & 0xFF
// = 0x78 = 120.
constexpr BYTE GetRValue(COLORREF color) {
    return static_cast<BYTE>(color & 0xFF);
}
constexpr BYTE GetGValue(COLORREF color) {
    return static_cast<BYTE>((color >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF color) {
    return static_cast<BYTE>((color >> 16) & 0xFF);
}

// What a context's clip region came out as.
inline constexpr int ERROR = 0;
// IntersectClipRect gives NULLREGION when the narrowed clip has no area and SIMPLEREGION
// otherwise; SelectClipRgn gives SIMPLEREGION or ERROR.
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// Fields follow the Win32 structure in order; rcPaint is the area to repaint and the reserved
// bytes only keep the size.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Extended window styles.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
// A tool window shows neither in the task bar nor in the task switcher; an application window
// does.
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;

// SetWindowPos.
inline const HWND HWND_TOP = nullptr;
// These insert-after values are sentinels, -1 and -2 cast to handles (HWND_TOP is null), so they
// must be compared before a handle is taken as a real window.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
// Flags are bits OR-ed together: SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE is 0x0013 and changes
// only the z-order.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Stock cursors (LoadCursorA with a null instance).
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(std::uintptr_t{32512});
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(std::uintptr_t{32514});
inline const LPCSTR IDC_SIZEWE = reinterpret_cast<LPCSTR>(std::uintptr_t{32644});
inline const LPCSTR IDC_SIZENS = reinterpret_cast<LPCSTR>(std::uintptr_t{32645});
inline const LPCSTR IDC_SIZEALL = reinterpret_cast<LPCSTR>(std::uintptr_t{32646});

// Pointer messages: button flags in wParam, client coordinates in lParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
// The bits combine: the left button held with Shift gives wParam 0x0005.
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr LONG HTCLIENT = 1;
inline constexpr LONG HTCAPTION = 2;

// WM_SYSCOMMAND: moving and sizing with the pointer; WM_SIZING edges.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
// Edges are numbered 1 to 8, not bits, so they are compared for equality: WMSZ_TOPLEFT is 4, not
// WMSZ_LEFT | WMSZ_TOP, which would be 3.
inline constexpr UINT WMSZ_LEFT = 1;
inline constexpr UINT WMSZ_RIGHT = 2;
inline constexpr UINT WMSZ_TOP = 3;
inline constexpr UINT WMSZ_TOPLEFT = 4;
inline constexpr UINT WMSZ_TOPRIGHT = 5;
inline constexpr UINT WMSZ_BOTTOM = 6;
inline constexpr UINT WMSZ_BOTTOMLEFT = 7;
inline constexpr UINT WMSZ_BOTTOMRIGHT = 8;

// Buttons.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
// BS_PUSHBUTTON and SS_LEFT are zero and cannot be tested with AND, so a button's type is masked
// out and compared: a style ending in 0xB gives (style & BS_TYPEMASK) == BS_OWNERDRAW.
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK = 0x00F5;
// BST_ values are bits within the BM_GETSTATE result, tested with AND.
inline constexpr LRESULT BST_PUSHED = 0x0004;
inline constexpr LRESULT BST_FOCUS = 0x0008;
inline constexpr WORD BN_CLICKED = 0;
// Static texts.
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;

// Owner drawing (WM_DRAWITEM).
inline constexpr UINT ODT_BUTTON = 4;
// ODA_ bits say what a WM_DRAWITEM asks to draw and ODS_ bits give the item's state; both are
// tested with AND.
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_FOCUS = 0x0010;

// Fields follow the Win32 structure in order; hDC and rcItem give the context and the rectangle to
// draw the control in.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    std::uintptr_t itemData;
};

// GetSystemMetrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;
inline constexpr int SM_DIGITIZER = 94;
inline constexpr int SM_MAXIMUMTOUCHES = 95;
// SM_DIGITIZER bits.
inline constexpr int NID_INTEGRATED_TOUCH = 0x01;
// Bits of the SM_DIGITIZER result: 0xC1 means integrated touch, multiple input and ready together.
inline constexpr int NID_MULTI_INPUT = 0x40;
inline constexpr int NID_READY = 0x80;

// Pens, background modes, DrawText formats, raster operations.
inline constexpr int PS_SOLID = 0;
// CreatePen makes a PS_NULL pen hollow so it draws nothing; SRCCOPY is the only raster operation
// BitBlt takes.
inline constexpr int PS_NULL = 5;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr DWORD SRCCOPY = 0x00CC0020u;
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

}  // namespace platform::win32
