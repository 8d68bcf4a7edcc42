// Low-level keyboard hooks: each is called on the thread that installed it, through that thread's
// message loop, before a key event reaches the key state and the focused window. The most
// recently installed hook is called first; a hook that returns non-zero swallows the event.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/thread.h"
#include "platform/window/window_types.h"

namespace platform {
class Machine;
}

namespace platform::win32 {

struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int HC_ACTION = 0;
inline constexpr DWORD LLKHF_UP = 0x80;

struct KBDLLHOOKSTRUCT {
    DWORD vkCode;
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    std::uintptr_t dwExtraInfo;
};
static_assert(sizeof(KBDLLHOOKSTRUCT) == 24);

}  // namespace platform::win32

namespace platform::window {

class KeyboardHooks {
  public:
    // How long a hook's thread may take before the event goes on without it.
    static constexpr std::uint32_t kHookTimeoutMs = 1000;

    explicit KeyboardHooks(Machine& machine) : machine_(machine) {}

    win32::HHOOK Install(win32::HOOKPROC procedure, std::uint32_t processId, ThreadId thread);
    bool Remove(win32::HHOOK hook);
    // Calls the hooks for one key event; true when one swallowed it. Hooks of threads that have
    // ended are dropped.
    bool Run(win32::UINT message, const win32::KBDLLHOOKSTRUCT& event);
    std::size_t Count() const;

  private:
    struct Hook {
        win32::HHOOK handle = nullptr;
        win32::HOOKPROC procedure = nullptr;
        std::uint32_t processId = 0;
        ThreadId thread{};
    };

    Machine& machine_;
    mutable std::mutex mutex_;
    std::vector<Hook> hooks_;  // oldest first
    std::uintptr_t next_ = 0x50001;
};

}  // namespace platform::window

namespace platform::win32 {

// Only WH_KEYBOARD_LL with a procedure; the hook belongs to the calling thread, whose message
// loop runs it (threadId must be 0). Null with ERROR_INVALID_PARAMETER otherwise.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// The system calls every hook in turn, each on its own thread: passing on gives 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win32
