/*
 * Implements the ANSI window functions on top of the machine's WindowManager component. Argument
 * checks and error codes are handled here; each call is then passed to the manager, to a window's
 * atomic fields, or to its queue. Handle lookups use FindComponent, so asking about a handle
 * before any window exists fails with ERROR_INVALID_WINDOW_HANDLE. Registering, creating and calls
 * aimed at the caller's own queue use Component. Text get and set calls go through SendMessageA,
 * so the window procedure sees them. DefWindowProcA lets desktop hooks answer before its own
 * defaults.
 */
#include "platform/window/win32_window.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/window/device_notifier.h"
#include "platform/window/guid_text.h"
#include "platform/window/window_manager.h"

namespace platform::win32 {

namespace {

using window::WindowManager;

WindowManager& Windows() {
    return ThisMachine().Component<WindowManager>();
}

// The window of a handle; null (with the error set) when there is none. Asking about a window
// never brings the window system into being: without it no window exists.
std::shared_ptr<window::Window> FindWindow(HWND handle) {
    auto* windows = ThisMachine().FindComponent<WindowManager>();
    auto window = windows != nullptr ? windows->Find(handle) : nullptr;
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

// The window system when a message for this handle can reach anything: null (with the error set)
// for a handle of a window that cannot exist yet.
WindowManager* WindowsFor(HWND handle) {
    if (handle == nullptr) {
        // A null target means the calling thread's own queue, so the manager is fetched with
        // Component instead of looked up.
        return &Windows();  // the caller's own queue
    }
    auto* windows = ThisMachine().FindComponent<WindowManager>();
    if (windows == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return windows;
}

template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

bool IsAtom(LPCSTR name) {
    // Values below 0x10000 are class atoms carried in the pointer; these functions take only
    // names, so an atom (and null) is refused.
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

window::MessageFilter Filter(HWND target, UINT filterMin, UINT filterMax) {
    return window::MessageFilter{target, filterMin, filterMax};
}

// The character a key-down makes. Key state (shift, caps lock) belongs to the desktop's input;
// without it letters are lower case.
char CharacterOf(WPARAM key) {
    // For example, key 'A' (0x41) becomes 'a'. Digits, space, return, backspace, tab and escape
    // pass through unchanged. Any other key gives '\0', which means no character.
    if (key >= 'A' && key <= 'Z') {
        return static_cast<char>(key - 'A' + 'a');
    }
    if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_BACK ||
        key == VK_TAB || key == VK_ESCAPE) {
        return static_cast<char>(key);
    }
    return '\0';
}

}  // namespace

// --- Classes -------------------------------------------------------------------------------------

ATOM RegisterClassA(const WNDCLASSA* description) {
    if (description == nullptr) {
        return Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
    }
    // Copied field by field into the extended form, with a null small icon as the last field.
    const WNDCLASSEXA extended{
        sizeof(WNDCLASSEXA),       description->style,         description->lpfnWndProc,
        description->cbClsExtra,   description->cbWndExtra,    description->hInstance,
        description->hIcon,        description->hCursor,       description->hbrBackground,
        description->lpszMenuName, description->lpszClassName, nullptr};
    return RegisterClassExA(&extended);
}

ATOM RegisterClassExA(const WNDCLASSEXA* description) {
    // cbSize must equal the structure size exactly, so a caller filling the smaller WNDCLASSA size
    // is refused here.
    if (description == nullptr || description->cbSize != sizeof(WNDCLASSEXA) ||
        IsAtom(description->lpszClassName)) {
        return Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
    }
    return Windows().RegisterClass(*description);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (className == nullptr || IsAtom(className)) {
        return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    }
    return Windows().UnregisterClass(className) ? TRUE : FALSE;
}

// --- Windows -------------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    if (className == nullptr || IsAtom(className)) {
        return Fail<HWND>(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
    }
    window::WindowCreation creation;
    creation.className = className;
    creation.title = windowName != nullptr ? windowName : "";
    creation.style = style;
    creation.exStyle = exStyle;
    creation.x = x;
    creation.y = y;
    creation.width = width;
    creation.height = height;
    creation.parent = parent;
    creation.instance = instance;
    creation.createParams = param;
    // The menu argument is read as the control id, which GetDlgItem and GetDlgCtrlID later match
    // and return.
    creation.id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
    return Windows().CreateWindow(creation);
}

BOOL DestroyWindow(HWND window) {
    auto* windows = WindowsFor(window);
    // A non-null handle with no window system fails with the error already set by WindowsFor.
    return windows != nullptr && windows->DestroyWindow(window) ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
    // Null is refused before the lookup, so no error code is set for it.
    return window != nullptr && FindWindow(window) != nullptr ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // Both flags are read before any change, because the return value and the hook calls compare
    // against them.
    const bool wasVisible = (window->style.load() & WS_VISIBLE) != 0;
    const bool wasMinimized = (window->style.load() & WS_MINIMIZE) != 0;
    const bool visible = command != SW_HIDE;
    // Only a top-level window has an icon to show.
    bool minimized = wasMinimized;
    // Minimize commands on a child leave its minimized flag as it was, while restore commands
    // clear it on any window. Every command but SW_HIDE makes the window visible. For example,
    // SW_MINIMIZE on a hidden top-level window sets both WS_VISIBLE and WS_MINIMIZE and fires both
    // hooks, minimize first.
    if (window->IsTopLevel() && (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)) {
        minimized = true;
    } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
        minimized = false;
    }
    if (visible) {
        window->style |= WS_VISIBLE;
    } else {
        window->style &= ~WS_VISIBLE;
    }
    // Without hooks the style still changes, but nothing is told of it.
    auto* hooks = Windows().Hooks();
    if (minimized != wasMinimized) {
        if (minimized) {
            window->style |= WS_MINIMIZE;
        } else {
            window->style &= ~WS_MINIMIZE;
        }
        if (hooks != nullptr) {
            hooks->MinimizedChanged(window, minimized);
        }
    }
    if (hooks != nullptr && visible != wasVisible) {
        hooks->VisibilityChanged(window, visible);
    }
    // The visibility before the call, not whether the call succeeded.
    return wasVisible ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle) {
    auto window = FindWindow(handle);
    return window != nullptr && (window->style.load() & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
    auto window = FindWindow(handle);
    return window != nullptr && (window->style.load() & WS_VISIBLE) != 0 ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    if (processId != nullptr) {
        *processId = window->processId;
    }
    // The thread id of the window's queue; 0 for an unknown handle.
    return window->queue->Thread();
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (FindWindow(window) == nullptr) {
        return FALSE;
    }
    // Sent as WM_SETTEXT so the window procedure can handle it; a null text is sent as an empty
    // string.
    return SendMessageA(window, WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(text != nullptr ? text : ""))
               ? TRUE
               : FALSE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
    if (text == nullptr || size <= 0 || FindWindow(window) == nullptr) {
        return 0;
    }
    // Cleared first, so the buffer holds an empty string even when the procedure writes nothing.
    text[0] = '\0';
    // The buffer size travels in wParam; the default handling copies at most size minus one
    // characters.
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) {
    return FindWindow(window) != nullptr
               ? static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0))
               : 0;
}

HWND GetParent(HWND handle) {
    auto window = FindWindow(handle);
    return window != nullptr ? window->parent : nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (FindWindow(dialog) == nullptr) {
        return nullptr;
    }
    // The first child, in the order ChildWindows gives, whose id matches wins; other children with
    // the same id are never found.
    for (const auto& child : Windows().ChildWindows(dialog)) {
        if (child->id.load() == id) {
            return child->handle;
        }
    }
    return Fail<HWND>(ERROR_CONTROL_ID_NOT_FOUND, nullptr);
}

int GetDlgCtrlID(HWND handle) {
    auto window = FindWindow(handle);
    return window != nullptr ? window->id.load() : 0;
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(window->procedure.load());
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_USERDATA:
            return window->userData.load();
        case GWLP_ID:
            return window->id.load();
        case GWL_STYLE:
            return static_cast<LONG_PTR>(window->style.load());
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(window->exStyle.load());
        default:
            return Fail<LONG_PTR>(ERROR_INVALID_PARAMETER, 0);
    }
}

LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is refused and the current one stays.
            if (value == 0) {
                return Fail<LONG_PTR>(ERROR_INVALID_PARAMETER, 0);
            }
            // Swapped atomically, and the old value is returned as the result, as with the other
            // indexes.
            return reinterpret_cast<LONG_PTR>(
                window->procedure.exchange(reinterpret_cast<WNDPROC>(value)));
        case GWLP_USERDATA:
            return window->userData.exchange(value);
        case GWLP_ID:
            return window->id.exchange(static_cast<int>(value));
        case GWL_STYLE:
            // Replaces the whole style without telling the hooks, unlike ShowWindow.
            return static_cast<LONG_PTR>(window->style.exchange(static_cast<DWORD>(value)));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(window->exStyle.exchange(static_cast<DWORD>(value)));
        default:
            return Fail<LONG_PTR>(ERROR_INVALID_PARAMETER, 0);
    }
}

// --- Messages ------------------------------------------------------------------------------------

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        // -1 is GetMessage's error result, apart from 0 for WM_QUIT and nonzero for a message.
        return Fail<BOOL>(ERROR_INVALID_PARAMETER, -1);
    }
    return Windows().Get(*message, Filter(window, filterMin, filterMax));
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (message == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    return Windows().Peek(*message, Filter(window, filterMin, filterMax), removeMessage) ? TRUE
                                                                                         : FALSE;
}

DWORD GetMessagePos() {
    const POINT point = Windows().CurrentQueue()->LastPointer();
    // x goes in the low 16 bits and y in the high 16. For example, (10, -2) gives 0xFFFE000A.
    return (static_cast<DWORD>(point.x) & 0xFFFF) | ((static_cast<DWORD>(point.y) & 0xFFFF) << 16);
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr ||
        (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
        return FALSE;
    }
    const char character = CharacterOf(message->wParam);
    if (character == '\0') {
        return FALSE;
    }
    // Posted instead of dispatched, so the character comes after the messages already queued and
    // keeps the key's lParam.
    const UINT made = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    return PostMessageA(message->hwnd, made, static_cast<WPARAM>(character), message->lParam);
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) {
        return Fail<LRESULT>(ERROR_INVALID_PARAMETER, 0);
    }
    return Windows().Dispatch(*message);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* windows = WindowsFor(window);
    return windows != nullptr && windows->Post(window, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return Windows().PostThread(threadId, message, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    Windows().PostQuit(exitCode);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stays 0 when the handle has no window system or the send writes no result.
    LRESULT result = 0;
    if (auto* windows = WindowsFor(window)) {
        // kInfinite waits for the reply with no time limit.
        windows->Send(window, message, wParam, lParam, kInfinite, &result);
    }
    return result;
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT,
                            UINT timeoutMs, PDWORD_PTR result) {
    LRESULT answer = 0;
    auto* windows = WindowsFor(window);
    // The flags argument is unused; only the timeout shapes the wait.
    const bool done =
        windows != nullptr && windows->Send(window, message, wParam, lParam, timeoutMs, &answer);
    // Written whenever a pointer is given, so a failed send still writes 0 unless Send wrote
    // something.
    if (result != nullptr) {
        *result = static_cast<DWORD_PTR>(answer);
    }
    return done ? TRUE : FALSE;
}

BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* windows = WindowsFor(window);
    return windows != nullptr && windows->SendNotify(window, message, wParam, lParam) ? TRUE
                                                                                      : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* hooks = Windows().Hooks()) {
        // An empty answer from the hooks falls through to the defaults below.
        if (auto answer = hooks->DefaultProcedure(window, message, wParam, lParam)) {
            return *answer;
        }
    }
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            // The default answer to a close request destroys the window.
            DestroyWindow(window);
            return 0;
        case WM_SETTEXT:
            if (auto target = FindWindow(window)) {
                target->SetTitle(lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
                return TRUE;
            }
            return FALSE;
        case WM_GETTEXT:
            if (auto target = FindWindow(window); target != nullptr && wParam > 0 && lParam != 0) {
                const std::string title = target->Title();
                // Leaving room for the terminator: a title "Hello" with wParam 4 copies "Hel" and
                // returns 3.
                const std::size_t count = std::min<std::size_t>(title.size(), wParam - 1);
                auto* out = reinterpret_cast<char*>(lParam);
                title.copy(out, count);
                out[count] = '\0';
                return static_cast<LRESULT>(count);
            }
            return 0;
        case WM_GETTEXTLENGTH:
            if (auto target = FindWindow(window)) {
                // The length without the terminator.
                return static_cast<LRESULT>(target->Title().size());
            }
            return 0;
        case WM_DEVICECHANGE:
            return TRUE;
        default:
            return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    // A null procedure gives 0 without any call.
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

UINT RegisterWindowMessageA(LPCSTR name) {
    if (name == nullptr) {
        return Fail<UINT>(ERROR_INVALID_PARAMETER, 0);
    }
    return Windows().RegisterMessage(name);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD) {
    // The queue's own event is added last, so count must leave one slot for it. Waiting for all
    // objects is refused, and the wake mask is ignored.
    if (count >= MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) || waitAll) {
        return Fail<DWORD>(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }
    Machine& machine = ThisMachine();
    auto queue = Windows().CurrentQueue();
    // held keeps each object alive through the wait, while objects passes raw pointers to the
    // clock.
    std::vector<std::shared_ptr<Waitable>> held;
    std::vector<Waitable*> objects;
    for (DWORD i = 0; i < count; ++i) {
        auto object = machine.Handles().GetWaitable(reinterpret_cast<std::uintptr_t>(handles[i]));
        if (object == nullptr) {
            return Fail<DWORD>(ERROR_INVALID_HANDLE, WAIT_FAILED);
        }
        objects.push_back(object.get());
        held.push_back(std::move(object));
    }
    // At index count, so a signal here returns WAIT_OBJECT_0 + count, the value meaning input.
    objects.push_back(&queue->InputArrived());
    const std::int64_t sourceDue = queue->NextSourceDueUs();
    const std::int64_t deadline = machine.Clock().DeadlineAfterMs(milliseconds);
    // Wakes at the earlier of the caller's deadline and the next source due time. For example, 100
    // ms asked with a timer due in 30 ms wakes at 30 ms and reports input.
    const WaitOutcome outcome = machine.Clock().WaitUntil(objects, std::min(deadline, sourceDue));
    switch (outcome.result) {
        case WaitResult::Signaled:
            return WAIT_OBJECT_0 + static_cast<DWORD>(outcome.index);
        case WaitResult::Timeout:
            // A message source falling due is input too.
            return sourceDue < deadline ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
        case WaitResult::Failed:
            break;
    }
    return Fail<DWORD>(ERROR_INVALID_HANDLE, WAIT_FAILED);
}

// --- Device notification -------------------------------------------------------------------------

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags) {
    // Only window recipients are handled, so service-handle registrations are refused.
    if (filter == nullptr || (flags & DEVICE_NOTIFY_SERVICE_HANDLE) != 0) {
        return Fail<HDEVNOTIFY>(ERROR_INVALID_PARAMETER, nullptr);
    }
    const auto* head = static_cast<const DEV_BROADCAST_HDR*>(filter);
    // The header is checked for an interface filter of full size before it is read as
    // DEV_BROADCAST_DEVICEINTERFACE_A.
    if (head->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        head->dbch_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) {
        return Fail<HDEVNOTIFY>(ERROR_INVALID_DATA, nullptr);
    }
    const auto target = static_cast<HWND>(recipient);
    if (IsWindow(target) == FALSE) {
        return Fail<HDEVNOTIFY>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    }
    std::optional<std::string> classGuid;
    // Without DEVICE_NOTIFY_ALL_INTERFACE_CLASSES the filter's class GUID is passed as text; with
    // it the class is left empty.
    if ((flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) == 0) {
        classGuid = window::GuidText(
            static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter)->dbcc_classguid);
    }
    const std::uintptr_t registration =
        ThisMachine().Component<window::DeviceNotifier>().Register(target, std::move(classGuid));
    // The registration number is handed back as the handle, and UnregisterDeviceNotification
    // converts it back.
    return reinterpret_cast<HDEVNOTIFY>(registration);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
    auto* notifier = ThisMachine().FindComponent<window::DeviceNotifier>();
    // With no notifier nothing was ever registered, so any handle is invalid.
    if (notifier == nullptr ||
        !notifier->Unregister(reinterpret_cast<std::uintptr_t>(notification))) {
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

}  // namespace platform::win32
