// The machine's window system core: window classes of each process, windows owned by threads,
// the threads' message queues and the registered message names. Messages are posted (from any
// thread) or sent (the sender's thread handles what is sent to it while it waits for the reply).
// A window lives until its thread destroys it or its thread ends. The desktop builds on this core
// (paint, timers, input, child windows and dialogs).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/message_queue.h"
#include "platform/window/window_types.h"

namespace platform {
class Machine;
}

namespace platform::window {

using win32::ATOM;
using win32::DWORD;
using win32::HINSTANCE;
using win32::LONG_PTR;
using win32::WNDPROC;

// The owner of the classes every process finds.
inline constexpr std::uint32_t kSystemClasses = 0xFFFFFFFFu;

struct WindowClass {
    ATOM atom = 0;
    std::string name;
    std::uint32_t processId = 0;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    win32::HBRUSH background = nullptr;  // what WM_ERASEBKGND paints by default
    win32::HCURSOR cursor = nullptr;     // what WM_SETCURSOR shows by default
};

// What CreateWindowExA asks for.
struct WindowCreation {
    std::string_view className;
    std::string_view title;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;  // null: top level; HWND_MESSAGE: a message-only window
    HINSTANCE instance = nullptr;
    void* createParams = nullptr;
    int id = 0;  // a child's control id (the menu argument of CreateWindowExA)
};

// The desktop's part of a window (its pixels and what needs painting), made on first use.
struct WindowPixels;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<const WindowClass> windowClass;
    std::shared_ptr<ThreadQueue> queue;  // the owning thread's
    std::uint32_t processId = 0;
    HWND parent = nullptr;
    bool messageOnly = false;
    HINSTANCE instance = nullptr;
    std::atomic<int> id{0};  // a child's control id
    // Changed by the owner through SetWindowLongPtrA, read by any thread.
    std::atomic<WNDPROC> procedure{nullptr};
    std::atomic<DWORD> style{0};
    std::atomic<DWORD> exStyle{0};
    std::atomic<LONG_PTR> userData{0};
    std::atomic<bool> destroying{false};  // DestroyWindow has begun
    std::atomic<bool> destroyed{false};
    // WM_SETICON's icons (ICON_SMALL, ICON_BIG), as handles.
    std::atomic<std::uintptr_t> icons[2] = {0, 0};

    bool IsTopLevel() const { return parent == nullptr && !messageOnly; }

    // Place and size: screen coordinates for a top-level window, the parent's client coordinates
    // for a child. Windows have no frame, so the client area is the whole window.
    win32::RECT Rect() const {
        std::lock_guard lock(geometryMutex);
        return rect;
    }
    void SetRect(const win32::RECT& value) {
        std::lock_guard lock(geometryMutex);
        rect = value;
    }
    std::string Title() const {
        std::lock_guard lock(geometryMutex);
        return title;
    }
    void SetTitle(std::string value) {
        std::lock_guard lock(geometryMutex);
        title = std::move(value);
    }
    mutable std::mutex geometryMutex;
    win32::RECT rect{};
    win32::RECT restoreRect{};                         // where a minimised window goes back to
    std::string title;                                 // guarded by geometryMutex
    std::map<std::string, std::uintptr_t> properties;  // SetPropA, by upper-case name; guarded
    std::shared_ptr<WindowPixels> pixels;              // guarded by geometryMutex
};

// What the desktop adds to the core: default handling of its messages (paint, erase) and word of
// windows shown, hidden and destroyed. Set by the desktop for its lifetime.
class DesktopHooks {
  public:
    virtual ~DesktopHooks() = default;
    // The default answer to a message the desktop handles; empty for the core's own.
    virtual std::optional<LRESULT> DefaultProcedure(HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam) = 0;
    virtual void VisibilityChanged(const std::shared_ptr<Window>& window, bool visible) = 0;
    // A top-level window goes to its icon (true) or back to its place (false).
    virtual void MinimizedChanged(const std::shared_ptr<Window>& window, bool minimized) = 0;
    virtual void Destroyed(Window& window) = 0;
};

class WindowManager {
  public:
    explicit WindowManager(Machine& machine);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Machine& OwnerMachine() const { return machine_; }

    void SetDesktopHooks(DesktopHooks* hooks) { hooks_ = hooks; }
    DesktopHooks* Hooks() const { return hooks_.load(); }

    // --- Classes (per process of the calling thread) -----------------------------------------
    // 0 with the error set for a missing name or procedure, or a name the process registered.
    ATOM RegisterClass(const win32::WNDCLASSEXA& description);
    // A class every process finds (the desktop's controls, the dialog class); a name registered
    // once already keeps its first registration.
    ATOM RegisterSystemClass(const win32::WNDCLASSEXA& description);
    bool UnregisterClass(std::string_view name);

    // --- Windows --------------------------------------------------------------------------------
    // Creates a window owned by the calling thread; WM_NCCREATE and WM_CREATE are sent to it
    // (either may refuse). Null with the error set on failure.
    HWND CreateWindow(const WindowCreation& creation);
    // From the owning thread only: WM_DESTROY, then its children go, then WM_NCDESTROY, then the
    // handle is invalid.
    bool DestroyWindow(HWND window);
    // The window when it exists and its thread still runs; null otherwise.
    std::shared_ptr<Window> Find(HWND window);
    // Every live top-level window of every program (for broadcasts), in creation order.
    std::vector<std::shared_ptr<Window>> TopLevelWindows();
    // Every live child window of a window, in creation order.
    std::vector<std::shared_ptr<Window>> ChildWindows(HWND parent);

    // --- Queues ---------------------------------------------------------------------------------
    // The calling thread's queue, created on first use.
    std::shared_ptr<ThreadQueue> CurrentQueue();
    // The queue of a thread that made one; null otherwise or when the thread has ended.
    std::shared_ptr<ThreadQueue> QueueOf(ThreadId thread);

    // --- Messages -------------------------------------------------------------------------------
    // pointer: where the pointer was (screen) when the message was made; GetMessagePos reports it
    // once the message is taken.
    bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, win32::POINT pointer = {});
    bool PostThread(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);
    void PostQuit(int exitCode);
    // Calls the window's procedure on its own thread and gives its result. Another thread's
    // window: the message waits in that thread's queue until it takes it; meanwhile the caller
    // handles what is sent to it. False on time-out (kInfinite: none), or when the window is
    // gone or its thread ends first. `payload` keeps lParam's target alive until the message is
    // handled, even after the sender stopped waiting.
    bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::uint32_t timeoutMs,
              LRESULT* result, std::shared_ptr<const void> payload = nullptr);
    // As Send, but another thread's window gets the message without the caller waiting for it
    // (it is still a sent message: handled before anything posted, in the order sent).
    bool SendNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                    std::shared_ptr<const void> payload = nullptr);
    // Runs `call` on another thread the next time it takes its messages (at once on the calling
    // thread), as a sent message is; false when that thread has no queue, ends, or does not take
    // it within the time-out (it is then never run).
    bool CallOnThread(ThreadId thread, std::function<LRESULT()> call, std::uint32_t timeoutMs,
                      LRESULT* result);
    // GetMessage: 1 for a message, 0 for WM_QUIT, -1 for a filter window that is not valid.
    int Get(MSG& message, const MessageFilter& filter);
    // PeekMessage: handles sent messages, then gives a posted or made message if there is one.
    bool Peek(MSG& message, const MessageFilter& filter, UINT options);
    LRESULT Dispatch(const MSG& message);
    // Handles the messages sent to the calling thread; true when it handled one.
    bool HandleSentMessages();
    // Runs a window's procedure on the calling thread.
    LRESULT CallProcedure(Window& window, UINT message, WPARAM wParam, LPARAM lParam);

    // --- Registered messages --------------------------------------------------------------------
    // One id per name for the whole machine (names compare without case); 0 for an empty name or
    // when the range is used up.
    UINT RegisterMessage(std::string_view name);

  private:
    struct ClassKey;
    std::shared_ptr<const WindowClass> FindClass(std::uint32_t processId, std::string_view name);
    ATOM AddClass(const win32::WNDCLASSEXA& description, std::uint32_t processId);
    void Forget(HWND window);
    bool SendToWindow(const std::shared_ptr<Window>& window, UINT message, WPARAM wParam,
                      LPARAM lParam, std::uint32_t timeoutMs, LRESULT* result,
                      std::shared_ptr<const void> payload);
    bool WaitForReply(ThreadQueue& self, SentMessage& sent, const ThreadQueue& target,
                      std::int64_t deadlineUs);
    void Reply(SentMessage& sent);
    bool TakeMessage(ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG& message);

    Machine& machine_;
    std::atomic<DesktopHooks*> hooks_{nullptr};
    std::mutex mutex_;
    std::vector<std::shared_ptr<const WindowClass>> classes_;
    ATOM nextAtom_ = 0xC000;
    std::map<std::uintptr_t, std::shared_ptr<Window>> windows_;
    std::uintptr_t nextWindow_ = 0x10010;
    std::map<ThreadId, std::shared_ptr<ThreadQueue>> queues_;
    std::map<std::string, UINT> registeredMessages_;  // by upper-case name
    UINT nextRegisteredMessage_ = win32::kFirstRegisteredMessage;
};

}  // namespace platform::window
