// The desktop in the shape programs call it: window places, paint, timers and GDI drawing. Every
// call acts on the calling thread's machine.
#pragma once

#include "platform/desktop/desktop_types.h"
#include "platform/desktop/win32_text.h"
#include "platform/window/win32_window.h"

namespace platform::win32 {

// Windows have no frame: the client rectangle is the window's own size at (0, 0).
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// HWND_TOPMOST / HWND_NOTOPMOST set or clear WS_EX_TOPMOST; other z-order requests are accepted.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

// The primary monitor's size, the virtual screen over all attached monitors, their count.
int GetSystemMetrics(int index);

// Input: focus (keys go to the focused window, else to the top visible window), pointer capture,
// key state (the high bit set while down; either shift key also moves VK_SHIFT).
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
SHORT GetKeyState(int key);
SHORT GetAsyncKeyState(int key);
// The deepest visible window under a screen point (topmost windows first).
HWND WindowFromPoint(POINT point);

// Paint. WM_PAINT comes after everything posted while part of a visible window is invalid.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Sends WM_PAINT at once when the window has something to paint.
BOOL UpdateWindow(HWND window);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);

// Timers of the caller's windows, on the machine's clock. 0 for a window of another thread.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// The pointer. ShowCursor returns the show counter (shown while it is at least 0).
int ShowCursor(BOOL show);
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);
// The stock cursors (null instance), or a module's RT_CURSOR resource (win32_icons.h).
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Returns the shape shown before.
HCURSOR SetCursor(HCURSOR cursor);

// Drawing objects.
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
// An empty face is the machine's default; a face fontconfig does not know maps to the nearest one
// it has. height < 0: character height, > 0: cell height, 0: the default (win32_text.h).
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HBITMAP CreateCompatibleBitmap(HDC context, int width, int height);
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HDC CreateCompatibleDC(HDC context);
BOOL DeleteDC(HDC context);

COLORREF SetTextColor(HDC context, COLORREF color);
COLORREF SetBkColor(HDC context, COLORREF color);
int SetBkMode(HDC context, int mode);
int FillRect(HDC context, const RECT* rect, HBRUSH brush);
// A one-pixel frame inside the rectangle in the brush's colour.
int FrameRect(HDC context, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC context, int left, int top, int right, int bottom);
BOOL Ellipse(HDC context, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC context, int x, int y, POINT* previous);
BOOL LineTo(HDC context, int x, int y);
// Formats of win32_text.h; returns the text's height (for DT_VCENTER or DT_BOTTOM of a single
// line, from the rectangle's top to the text's bottom). DT_CALCRECT sets the rectangle's right and
// bottom to the text's and draws nothing.
int DrawTextA(HDC context, LPCSTR text, int count, LPRECT rect, UINT format);
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD operation);
// The context's own clip region: IntersectClipRect narrows it to a rectangle (drawing then reaches
// only what lies inside every rectangle given, and inside a paint's invalid region); SelectClipRgn
// with a null region takes the narrowing away (other regions are not supported: ERROR). Selecting a
// bitmap into a memory context takes it away too.
int IntersectClipRect(HDC context, int left, int top, int right, int bottom);
int SelectClipRgn(HDC context, HRGN region);

}  // namespace platform::win32
