// The user-mode face of the window system, in the shape programs call it: window classes, windows,
// message queues, posted and sent messages, registered messages and device-change notification.
// Every call acts on the calling thread's machine; windows belong to the thread that creates them.
#pragma once

#include "platform/core/win32_base.h"
#include "platform/core/win32_types.h"
#include "platform/window/device_broadcast.h"
#include "platform/window/window_types.h"

namespace platform::win32 {

// Classes belong to the calling process; a second registration of a name fails with
// ERROR_CLASS_ALREADY_EXISTS. A class name below 0x10000 is an atom.
ATOM RegisterClassA(const WNDCLASSA* description);
ATOM RegisterClassExA(const WNDCLASSEXA* description);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// parent null: a top-level window (broadcasts reach it); HWND_MESSAGE: a message-only window.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Only the owning thread destroys a window (else ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND window);
// False once the window is destroyed or its thread has ended.
BOOL IsWindow(HWND window);
// SW_MINIMIZE and SW_SHOWMINIMIZED show a top-level window as its icon; SW_RESTORE and
// SW_SHOWNORMAL bring a minimised one back to its place. The answer: was it visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// Shown as its icon (minimised).
BOOL IsIconic(HWND window);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
// A text goes through WM_SETTEXT / WM_GETTEXT, so a window may keep its own.
BOOL SetWindowTextA(HWND window, LPCSTR text);
// Copies at most size - 1 characters and a terminator; returns the count copied.
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetWindowTextLengthA(HWND window);
HWND GetParent(HWND window);
// The child with that control id; null (ERROR_CONTROL_ID_NOT_FOUND) when none has it.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
// The first top-level window, in creation order, of that class (null: any) and title (null: any);
// class names compare without case, titles exactly. Null with ERROR_FILE_NOT_FOUND when none.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
// The foreground window is one top-level window of the machine; it goes with its window.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// Every top-level window of every program, in creation order, until the callback returns FALSE.
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM param);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM param);
// Named values of a window (names compare without case), readable from any program; they go with
// the window.
BOOL SetPropA(HWND window, LPCSTR name, HANDLE value);
HANDLE GetPropA(HWND window, LPCSTR name);
HANDLE RemovePropA(HWND window, LPCSTR name);
// A disabled window (WS_DISABLED) takes no pointer or key input, nor do its children. Returns
// whether it was disabled before; WM_ENABLE tells the window of a change.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

// Messages. GetMessageA waits on the machine's clock; it returns 0 for WM_QUIT and -1 for a
// filter window that is not valid. Both handle what other threads send to the caller first.
BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
BOOL TranslateMessage(const MSG* message);
// The pointer's screen position (x in the low word, y in the high word) when the last message
// taken by the caller was made.
DWORD GetMessagePos();
LRESULT DispatchMessageA(const MSG* message);
// From any thread; a window that is gone makes it fail with ERROR_INVALID_WINDOW_HANDLE.
// HWND_BROADCAST reaches every top-level window of every program on the machine.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Another thread's window: the caller waits for its thread to take the message and handles what
// is sent to itself meanwhile. 0 when the window is not valid.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageA with a bound on the wait; 0 with ERROR_TIMEOUT when it passes (the message is
// then dropped unless the receiver has begun it).
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result);
// Another thread's window gets the message as a sent one without the caller waiting.
BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT RegisterWindowMessageA(LPCSTR name);
// Waits for one of the objects or for input to the caller's queue (WAIT_OBJECT_0 + count).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);

// Device-interface notices for a window, delivered as sent WM_DEVICECHANGE messages.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

}  // namespace platform::win32
