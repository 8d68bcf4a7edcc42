// Dialog templates held as data: what a resource script would say of a dialog, in dialog units.
// Dialog units have one fixed base (the system font's average character cell, 6 by 13 pixels):
// a horizontal unit is a quarter of the cell's width, a vertical one an eighth of its height.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/desktop_types.h"

namespace platform::framework {

inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 13;

constexpr int DialogUnitsToPixelsX(int units) {
    return units * kDialogBaseUnitX / 4;
}
constexpr int DialogUnitsToPixelsY(int units) {
    return units * kDialogBaseUnitY / 8;
}

// Centres the dialog on the primary monitor instead of placing it at (x, y).
inline constexpr win32::DWORD DS_CENTER = 0x0800u;
// The dialog has a dialog frame (a page made a child drops it).
inline constexpr win32::DWORD DS_MODALFRAME = 0x0080u;

struct DialogItemTemplate {
    std::string className;  // "BUTTON", "STATIC" or any class the program registered
    std::string text;
    int id = 0;
    win32::DWORD style = 0;            // WS_CHILD is added
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units, relative to the dialog's client area
};

struct DialogTemplate {
    int resourceId = 0;
    std::string caption;
    // WS_VISIBLE: the dialog is shown when its initialisation ends (else it shows itself or stays
    // hidden). The dialog window is created hidden either way.
    win32::DWORD style = win32::WS_POPUP | win32::WS_VISIBLE;
    win32::DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units; (x, y) on the screen
    std::vector<DialogItemTemplate> items;
    std::string fontFace = "MS Shell Dlg";
    int fontHeight = 13;  // pixels; the controls get the font with WM_SETFONT
};

}  // namespace platform::framework
