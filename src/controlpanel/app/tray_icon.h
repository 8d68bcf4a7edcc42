// The main window's icon in the notification area: added with the window's icon and language
// text 1 as its tip; a right click opens the tray menu, a double click shows the window.
#pragma once

#include "platform/shell/win32_shell.h"

namespace controlpanel::app {

inline constexpr platform::win32::UINT kTrayIconId = 240;

class CTrayIcon {
  public:
    // Adds the icon; Added() tells whether the notification area took it.
    CTrayIcon(platform::win32::HWND window, platform::win32::HICON icon, const char* tip);
    ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    bool Added() const { return added_; }
    void OnTrayNotification(platform::win32::WPARAM id, platform::win32::LPARAM mouseMessage);

  private:
    bool added_ = false;
    platform::win32::NOTIFYICONDATAA data_{};
};

}  // namespace controlpanel::app
