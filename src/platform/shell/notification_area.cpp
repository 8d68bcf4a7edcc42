// The notification area: icons by (window, id) with their tip and callback message.
#include <algorithm>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/shell/shell_records.h"
#include "platform/shell/win32_shell.h"
#include "platform/window/win32_window.h"

namespace platform::shell {

namespace {

// An icon is identified by window and id together; the same id on two windows makes two icons.
bool Same(const TrayIcon& icon, win32::HWND window, win32::UINT id) {
    return icon.window == window && icon.id == id;
}

}  // namespace

bool NotificationArea::Add(const TrayIcon& icon) {
    std::lock_guard lock(mutex_);
    if (std::any_of(icons_.begin(), icons_.end(),
                    [&icon](const TrayIcon& other) { return Same(other, icon.window, icon.id); })) {
        // A second Add for an existing (window, id) is refused, so each pair appears at most once.
        return false;
    }
    icons_.push_back(icon);
    return true;
}

bool NotificationArea::Modify(const TrayIcon& icon) {
    std::lock_guard lock(mutex_);
    for (TrayIcon& existing : icons_) {
        if (Same(existing, icon.window, icon.id)) {
            // Only the fields whose flag is set in the new data replace the stored ones. Flags
            // accumulate by OR: an icon stored with NIF_MESSAGE and modified with NIF_TIP ends
            // with flags 0x5, keeping its callback.
            if ((icon.flags & win32::NIF_MESSAGE) != 0) {
                existing.callbackMessage = icon.callbackMessage;
            }
            if ((icon.flags & win32::NIF_ICON) != 0) {
                existing.icon = icon.icon;
            }
            if ((icon.flags & win32::NIF_TIP) != 0) {
                existing.tip = icon.tip;
            }
            existing.flags |= icon.flags;
            return true;
        }
    }
    return false;
}

bool NotificationArea::Remove(win32::HWND window, win32::UINT id) {
    std::lock_guard lock(mutex_);
    // Add refuses duplicates and Modify never changes window or id, so at most one icon is erased;
    // the count says whether it existed.
    return std::erase_if(icons_, [&](const TrayIcon& icon) { return Same(icon, window, id); }) > 0;
}

std::vector<TrayIcon> NotificationArea::Icons() const {
    std::lock_guard lock(mutex_);
    return icons_;
}

std::optional<TrayIcon> NotificationArea::Find(win32::HWND window, win32::UINT id) const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can use it after the lock is released.
    for (const TrayIcon& icon : icons_) {
        if (Same(icon, window, id)) {
            return icon;
        }
    }
    return std::nullopt;
}

bool NotificationArea::Click(win32::HWND window, win32::UINT id, win32::UINT mouseMessage) {
    const auto icon = Find(window, id);
    // An icon that was never given NIF_MESSAGE has no callback message to post, so the click is
    // refused.
    if (!icon || (icon->flags & win32::NIF_MESSAGE) == 0) {
        return false;
    }
    // Posts with the icon id as wParam and the mouse message as lParam. The post happens outside
    // the lock, since Find has already released it.
    return win32::PostMessageA(window, icon->callbackMessage, id, mouseMessage) != win32::FALSE;
}

}  // namespace platform::shell

namespace platform::win32 {

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    // Records shorter than the first form are refused before any field past its end is read.
    if (data == nullptr || data->cbSize < NOTIFYICONDATAA_V1_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    shell::TrayIcon icon;
    icon.window = data->hWnd;
    icon.id = data->uID;
    icon.flags = data->uFlags;
    // Fields are copied only when their flag is set; the rest keep their defaults, and Modify
    // ignores them anyway.
    if ((data->uFlags & NIF_MESSAGE) != 0) {
        icon.callbackMessage = data->uCallbackMessage;
    }
    if ((data->uFlags & NIF_ICON) != 0) {
        icon.icon = data->hIcon;
    }
    if ((data->uFlags & NIF_TIP) != 0) {
        // The first form of the record holds 64 characters of tip, the later ones 128.
        const std::size_t room = data->cbSize >= sizeof(NOTIFYICONDATAA) ? sizeof data->szTip : 64;
        // The length is bounded to room - 1, so an unterminated tip is cut at 127 characters, or
        // 63 for the first form.
        icon.tip.assign(data->szTip, strnlen(data->szTip, room - 1));
    }
    auto& area = ThisMachine().Component<shell::NotificationArea>();
    switch (message) {
        case NIM_ADD:
            // Only NIM_ADD checks that the window exists. Modify and Delete look up the (window,
            // id) pair as given.
            return IsWindow(icon.window) && area.Add(icon) ? TRUE : FALSE;
        case NIM_MODIFY:
            return area.Modify(icon) ? TRUE : FALSE;
        case NIM_DELETE:
            return area.Remove(icon.window, icon.id) ? TRUE : FALSE;
        // Any other message code fails with ERROR_INVALID_PARAMETER; the area is unchanged.
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

}  // namespace platform::win32
