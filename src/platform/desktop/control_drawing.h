// Drawing shared by the standard controls, in the desktop's own plain style: flat faces, one-pixel
// frames, a blue selection, a dotted focus frame.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/win32_desktop.h"

typedef struct _cairo cairo_t;

namespace platform::window {

inline constexpr win32::COLORREF kFaceColor = win32::RGB(240, 240, 240);
inline constexpr win32::COLORREF kFrameColor = win32::RGB(112, 112, 112);
inline constexpr win32::COLORREF kTextColor = win32::RGB(0, 0, 0);
inline constexpr win32::COLORREF kGreyTextColor = win32::RGB(160, 160, 160);
inline constexpr win32::COLORREF kSelectionColor = win32::RGB(51, 153, 255);
inline constexpr win32::COLORREF kFieldColor = win32::RGB(255, 255, 255);
inline constexpr win32::COLORREF kMarkColor = win32::RGB(32, 32, 32);

void FillSolid(win32::HDC dc, const win32::RECT& rect, win32::COLORREF color);
void FrameSolid(win32::HDC dc, const win32::RECT& rect, win32::COLORREF color);
// A dotted frame one pixel inside the rectangle.
void DrawFocusFrame(win32::HDC dc, const win32::RECT& rect);
// Lines of `text` (split at "\n", a "\r" before it dropped) in the control's font; each line is
// centred when `centred`, else starts at the left; returns the height used.
int DrawTextLines(win32::HWND control, win32::HDC dc, const std::string& text, win32::RECT rect,
                  bool centred, win32::COLORREF color);
// The height of one line of the control's font.
int LineHeight(win32::HWND control);
// The width of one line of `text` in the control's font, measured on `dc`.
int TextWidth(win32::HWND control, win32::HDC dc, const std::string& text);
std::string WindowText(win32::HWND window);
bool IsEnabled(win32::HWND window);
// Whether a mouse message's point (client coordinates) lies in the window's client area.
bool IsInClientArea(win32::HWND window, win32::LPARAM point);
// Sends WM_NOTIFY with the header filled in; returns the parent's answer.
win32::LRESULT Notify(win32::HWND control, win32::UINT code, void* record);
// WM_COMMAND with a notification code to the parent.
void NotifyCommand(win32::HWND control, win32::WORD code);

// Runs `draw` with cairo on the context, locked for the call (nothing for a context that is gone).
void DrawWithCairo(win32::HDC dc, const std::function<void(cairo_t*)>& draw);
void SetCairoColor(cairo_t* cr, win32::COLORREF color);

}  // namespace platform::window
