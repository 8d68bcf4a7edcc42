/*
 * Keeps the main window's icon in the notification area for the lifetime of a CTrayIcon. The
 * constructor adds it with kTrayCallback as its message, and the destructor removes it only if the
 * add succeeded. OnTrayNotification handles that message: a right button release pops up the tray
 * menu, and a double click sends the window the Setting command.
 */
#include "controlpanel/app/tray_icon.h"

#include <cstring>

#include "controlpanel/app/panel_window.h"
#include "panelshared/language_texts.h"
#include "platform/desktop/win32_menu.h"
#include "platform/resources/win32_resources.h"

namespace controlpanel::app {

using namespace platform::win32;

namespace {

constexpr int kTextMenuSetting = 157;
constexpr int kTextMenuExit = 158;

}  // namespace

CTrayIcon::CTrayIcon(HWND window, HICON icon, const char* tip) {
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = kTrayIconId;
    data_.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
    data_.uCallbackMessage = kTrayCallback;
    data_.hIcon = icon;
    // data_ starts zeroed and at most size-1 characters are copied, so the tip always ends in a
    // terminator. A null tip gives an empty one.
    std::strncpy(data_.szTip, tip != nullptr ? tip : "", sizeof data_.szTip - 1);
    added_ = Shell_NotifyIconA(NIM_ADD, &data_) != FALSE;
}

CTrayIcon::~CTrayIcon() {
    if (added_) {
        Shell_NotifyIconA(NIM_DELETE, &data_);
    }
}

void CTrayIcon::OnTrayNotification(WPARAM id, LPARAM mouseMessage) {
    if (id != kTrayIconId) {
        return;
    }
    const HWND window = data_.hWnd;
    if (mouseMessage == WM_RBUTTONUP) {
        // The menu resource shares its id with the icon. The popup is its first submenu.
        const HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTrayIconId));
        const HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
        if (popup == nullptr) {
            if (menu != nullptr) {
                DestroyMenu(menu);
            }
            return;
        }
        const std::string setting = panelshared::GetLanguageText(kTextMenuSetting);
        const std::string exit = panelshared::GetLanguageText(kTextMenuExit);
        // Only the texts are replaced, by position, keeping each item's command id.
        ModifyMenuA(popup, 0, MF_BYPOSITION | MF_STRING, GetMenuItemID(popup, 0), setting.c_str());
        ModifyMenuA(popup, 1, MF_BYPOSITION | MF_STRING, GetMenuItemID(popup, 1), exit.c_str());
        SetMenuDefaultItem(popup, 0, TRUE);
        // The window is brought to the foreground before TrackPopupMenu, so the menu closes when
        // the user clicks elsewhere.
        SetForegroundWindow(window);
        POINT at{};
        GetCursorPos(&at);
        TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, window, nullptr);
        // Destroying the loaded menu also destroys its popup.
        DestroyMenu(menu);
    } else if (mouseMessage == WM_LBUTTONDBLCLK) {
        SetForegroundWindow(window);
        SendMessageA(window, WM_COMMAND, kSettingCommand, 0);
    }
}

}  // namespace controlpanel::app
