// The hidden window: device arrivals and removals of the touchscreens' HID interfaces.
#include <cstring>

#include "platform/window/win32_window.h"
#include "rayminder/rayminder.h"

namespace rayminder {

namespace {

// Matched anywhere in the upper-cased interface name, for example "\\?\HID#VID_7C19&PID_0082#...".
constexpr char kVendorTag[] = "VID_7C19";
constexpr std::size_t kNameLimit = 259;  // characters, before the terminator

// The interface name of a device-interface broadcast, upper case, cut to 259 characters; only
// what the record's own size holds is read.
void UpperInterfaceName(const DEV_BROADCAST_DEVICEINTERFACE_A& record,
                        char (&name)[kNameLimit + 1]) {
    // available is the number of name bytes the record holds; a dbcc_size no larger than the
    // header gives 0 and an empty name.
    constexpr std::size_t head = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    const std::size_t available = record.dbcc_size > head ? record.dbcc_size - head : 0;
    std::size_t i = 0;
    // The copy stops at 259 characters, at the record's end or at the terminator, so name[i]
    // always stays within the 260-byte array.
    for (; i < kNameLimit && i < available && record.dbcc_name[i] != '\0'; ++i) {
        const char c = record.dbcc_name[i];
        name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name[i] = '\0';
}

void OnDeviceChange(WPARAM event, LPARAM data) {
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || data == 0) {
        return;
    }
    const auto* head = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // Only interface records carry dbcc_name, so other broadcast types are dropped before the
    // cast.
    if (head->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return;
    }
    char name[kNameLimit + 1];
    UpperInterfaceName(*reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(data), name);
    if (std::strstr(name, kVendorTag) == nullptr) {
        return;
    }
    // A removal waits 1 s before the check. This wait and SetServiceToRun both run on the window
    // thread, so other messages queue behind them.
    if (event == DBT_DEVICEREMOVECOMPLETE) {
        Sleep(1000);
    }
    WriteDebugLog("Entry %s, entry SetServiceToRun", "WinProc");
    SetServiceToRun();
    WriteDebugLog("Entry %s, leave SetServiceToRun", "WinProc");
}

}  // namespace

// WM_CLOSE destroys the window, and its WM_DESTROY posts the quit that ends ServiceMain's loop;
// power messages return 0 without default processing.
LRESULT WinProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            WriteDebugLog("Entry %s, entry PostQuitMessage", "WinProc");
            PostQuitMessage(0);
            WriteDebugLog("Entry %s, leave PostQuitMessage", "WinProc");
            return 0;
        case WM_CLOSE:
            WriteDebugLog("Entry %s, entry DestroyWindow", "WinProc");
            DestroyWindow(window);
            WriteDebugLog("Entry %s, leave DestroyWindow", "WinProc");
            return 0;
        case WM_POWER:
        case WM_POWERBROADCAST:
            return 0;
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam, lParam);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Registers for one interface class only; *notification is written only on success, so the
// caller's null survives a failure.
bool DoRegisterDeviceInterface(HWND window, GUID classGuid, HDEVNOTIFY* notification) {
    WriteDebugLog("Entry %s, netry  RegisterDeviceNotification", "DoRegisterDeviceInterface");
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = classGuid;
    const HDEVNOTIFY handle =
        RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (handle == nullptr) {
        return false;
    }
    *notification = handle;
    WriteDebugLog("Entry %s, leave RegisterDeviceNotification", "DoRegisterDeviceInterface");
    return true;
}

}  // namespace rayminder
