/*
 * Keeps the machine's low-level keyboard hooks in install order and runs them for one key event,
 * newest first, each on its installing thread through WindowManager::CallOnThread.
 * SetWindowsHookExA and UnhookWindowsHookEx go through Install and Remove. The mutex guards the
 * list, and Run works on a copy, so hooks can be removed, by Run itself too, while procedures
 * execute.
 */
#include "platform/window/keyboard_hooks.h"

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/window/window_manager.h"

namespace platform::window {

win32::HHOOK KeyboardHooks::Install(win32::HOOKPROC procedure, std::uint32_t processId,
                                    ThreadId thread) {
    std::lock_guard lock(mutex_);
    // Handles are counter values from 0x50001 cast to the opaque handle type; they are only
    // compared, never dereferenced.
    const auto handle = reinterpret_cast<win32::HHOOK>(next_++);
    hooks_.push_back({handle, procedure, processId, thread});
    return handle;
}

bool KeyboardHooks::Remove(win32::HHOOK hook) {
    std::lock_guard lock(mutex_);
    return std::erase_if(hooks_, [hook](const Hook& h) { return h.handle == hook; }) != 0;
}

std::size_t KeyboardHooks::Count() const {
    std::lock_guard lock(mutex_);
    return hooks_.size();
}

bool KeyboardHooks::Run(win32::UINT message, const win32::KBDLLHOOKSTRUCT& event) {
    std::vector<Hook> chain;
    {
        std::lock_guard lock(mutex_);
        // A reversed copy puts the newest hook first, and the lock is not held while procedures
        // run or while Remove takes it again.
        chain.assign(hooks_.rbegin(), hooks_.rend());
    }
    auto& windows = machine_.Component<WindowManager>();
    for (const Hook& hook : chain) {
        // A thread with no message queue cannot run its hook, unless it is the calling thread,
        // where CallOnThread calls it directly.
        if (windows.QueueOf(hook.thread) == nullptr && hook.thread != platform::CurrentThreadId()) {
            Remove(hook.handle);  // its thread ended
            continue;
        }
        const win32::HOOKPROC procedure = hook.procedure;
        win32::LRESULT result = 0;
        // A call that fails or takes longer than kHookTimeoutMs counts as passing the event on.
        const bool called = windows.CallOnThread(
            hook.thread,
            [procedure, message, event]() mutable {
                return procedure(win32::HC_ACTION, message,
                                 reinterpret_cast<win32::LPARAM>(&event));
            },
            kHookTimeoutMs, &result);
        // The first non-zero result swallows the event, and older hooks are not called.
        if (called && result != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::window

namespace platform::win32 {

HHOOK SetWindowsHookExA(int idHook, HOOKPROC procedure, HINSTANCE, DWORD threadId) {
    if (idHook != WH_KEYBOARD_LL || procedure == nullptr || threadId != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& machine = ThisMachine();
    // Creates the caller's queue now, so that Run finds it and does not drop the hook as belonging
    // to an ended thread.
    machine.Component<window::WindowManager>().CurrentQueue();  // its loop runs the hook
    return machine.Component<window::KeyboardHooks>().Install(procedure, ThisProcess().Id(),
                                                              platform::CurrentThreadId());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto* hooks = ThisMachine().FindComponent<window::KeyboardHooks>();
    if (hooks == nullptr || !hooks->Remove(hook)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Gives 0 because Run itself goes on to the next hook.
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) {
    return 0;
}

}  // namespace platform::win32
