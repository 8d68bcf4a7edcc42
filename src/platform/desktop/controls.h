// The desktop's own controls, found by every program: push buttons ("BUTTON", also owner-drawn
// through WM_DRAWITEM to the parent) and static texts ("STATIC"). What a control keeps besides
// its window (pushed look, font) lives here, per window.
#pragma once

#include <map>
#include <mutex>

#include "platform/desktop/desktop_types.h"

namespace platform::window {

struct ControlState {
    bool pushed = false;
    bool tracking = false;  // the left button went down on it and is still down
    win32::HFONT font = nullptr;
    win32::LRESULT check = 0;  // check boxes and radio buttons: BST_CHECKED or not
};

class ControlStates {
  public:
    ControlState Get(win32::HWND window) const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(window);
        return it != states_.end() ? it->second : ControlState{};
    }
    template <class Change>
    ControlState Update(win32::HWND window, Change change) {
        std::lock_guard lock(mutex_);
        ControlState& state = states_[window];
        change(state);
        return state;
    }
    void Forget(win32::HWND window) {
        std::lock_guard lock(mutex_);
        states_.erase(window);
    }

  private:
    mutable std::mutex mutex_;
    std::map<win32::HWND, ControlState> states_;
};

// Registers the controls' classes with the window system.
void RegisterControlClasses();
// What every control does with its font and text (WM_SETFONT, WM_GETFONT, WM_SETTEXT).
win32::LRESULT ControlDefault(win32::HWND control, win32::UINT message, win32::WPARAM wParam,
                              win32::LPARAM lParam);
// A "BUTTON" window of the push kinds (plain, default, owner-drawn).
bool IsPushButton(win32::HWND window);
// The left button going down on a button: the button takes the mouse and the focus until it
// comes up. EndButtonPress, when it comes up: true (and the mouse let go) if it went down here.
void StartButtonPress(win32::HWND button);
bool EndButtonPress(win32::HWND button);
// Check boxes, radio buttons and group boxes: the "BUTTON" kinds that are not push buttons.
bool IsCheckKind(win32::HWND button);
win32::LRESULT CheckButtonProcedure(win32::HWND button, win32::UINT message, win32::WPARAM wParam,
                                    win32::LPARAM lParam);
// Static bitmaps (SS_BITMAP).
bool IsBitmapStatic(win32::HWND text);
win32::LRESULT BitmapStaticProcedure(win32::HWND text, win32::UINT message, win32::WPARAM wParam,
                                     win32::LPARAM lParam);
// The other standard classes ("EDIT", list views, up-down controls, drop-down lists, trackbars).
void RegisterStandardControlClasses();
// The control's text in its font, on a transparent background.
void DrawControlText(win32::HWND control, win32::HDC dc, win32::RECT rect, win32::UINT format,
                     win32::COLORREF color);

}  // namespace platform::window
