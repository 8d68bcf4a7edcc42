// Touchscreen arrival and removal: a hidden window of class "MsgWnd" on the registering thread
// receives the system's device-interface notices for HID collections and hands them to the
// caller's callback while that thread takes its messages.
#include "devicelib/readers/reader_exports.h"
#include "devicelib/readers/reader_state.h"
#include "platform/hid/win32_hid.h"
#include "platform/window/win32_window.h"

namespace devicelib::readers {

using namespace platform::win32;

namespace {

constexpr char kMsgWndClass[] = "MsgWnd";

LRESULT MsgWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE &&
        (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        if (const DeviceNotifyCallback callback = ThisProcessReaders().notifyCallback.load()) {
            callback(static_cast<std::uint32_t>(wParam), reinterpret_cast<void*>(lParam));
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateNotifyWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &MsgWndProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kMsgWndClass;
    RegisterClassA(&windowClass);  // already registered by an earlier registration: kept
    return CreateWindowExA(0, kMsgWndClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
}

void* RegisterHidNotices(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    return RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

}  // namespace

}  // namespace devicelib::readers

using namespace devicelib::readers;

std::int32_t Yol_RegisterDeviceNotifyCallback(DeviceNotifyCallback callback) {
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    if (readers.notify.callback != nullptr) {
        return 0;
    }
    readers.notify.callback = callback;
    readers.notifyCallback = callback;
    // Failures of the window calls leave the registration in place, without notices.
    readers.notify.window = CreateNotifyWindow();
    if (readers.notify.window != nullptr) {
        readers.notify.notification = RegisterHidNotices(readers.notify.window);
        ShowWindow(readers.notify.window, SW_HIDE);
    }
    return 1;
}

std::int32_t Yol_UnRegisterDeviceNotifyCallback() {
    ProcessReaders& readers = ThisProcessReaders();
    RegistrationLock lock(readers);
    if (readers.notify.callback == nullptr) {
        return 0;
    }
    if (readers.notify.notification != nullptr) {
        UnregisterDeviceNotification(readers.notify.notification);
    }
    if (readers.notify.window != nullptr) {
        DestroyWindow(readers.notify.window);
    }
    readers.notifyCallback = nullptr;
    readers.notify = NotifyState{};
    return 1;
}
