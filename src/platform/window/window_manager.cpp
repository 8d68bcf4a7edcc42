/*
 * Keeps the machine's window classes, the windows, each thread's message queue and the registered
 * message ids, all behind one mutex_ that is not held while a window procedure runs. CreateWindow
 * finds the class through FindClass and enters the window in windows_ before sending WM_NCCREATE
 * and WM_CREATE. If either message refuses, the window is removed again through Forget or
 * DestroyWindow. Find is the gate for every handle: it drops windows whose owning thread's queue
 * has died, so ChildWindows, TopLevelWindows and DestroyWindow only ever return or act on live
 * windows.
 */
#include "platform/window/window_manager.h"

#include <algorithm>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/core/thread_binding.h"
#include "platform/core/win32_base.h"

namespace platform::window {

namespace {

// Upper-cases ASCII letters through AsciiUpper so registered message names match without case;
// "MyMsg" and "mymsg" both become the key "MYMSG".
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
    return upper;
}

HWND AsWindow(std::uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

// Sets the calling thread's last error and gives back the failure value, so each failure path is a
// single return.
template <class T>
T Fail(win32::DWORD error, T result) {
    win32::SetLastError(error);
    return result;
}

}  // namespace

WindowManager::WindowManager(Machine& machine) : machine_(machine) {}

WindowManager::~WindowManager() = default;

// --- Classes -------------------------------------------------------------------------------------

std::shared_ptr<const WindowClass> WindowManager::FindClass(std::uint32_t processId,
                                                            std::string_view name) {
    // Scans every class under the lock. The calling process's own class is returned at once;
    // otherwise a system class of the name is kept as the answer. A class registered by another
    // process is never returned.
    std::lock_guard lock(mutex_);
    std::shared_ptr<const WindowClass> system;
    for (const auto& windowClass : classes_) {
        if (!EqualNoCase(windowClass->name, name)) {
            continue;
        }
        if (windowClass->processId == processId) {
            return windowClass;  // a program's own class hides a system class of the name
        }
        if (windowClass->processId == kSystemClasses) {
            system = windowClass;
        }
    }
    return system;
}

ATOM WindowManager::RegisterClass(const win32::WNDCLASSEXA& description) {
    if (description.lpszClassName == nullptr || description.lpszClassName[0] == '\0' ||
        description.lpfnWndProc == nullptr) {
        return Fail<ATOM>(win32::ERROR_INVALID_PARAMETER, 0);
    }
    // Only a clash with the process's own class fails. A system class of the same name does not
    // block registration, and the new class then hides it in FindClass.
    const std::uint32_t processId = ThisProcess().Id();
    auto existing = FindClass(processId, description.lpszClassName);
    if (existing != nullptr && existing->processId == processId) {
        return Fail<ATOM>(win32::ERROR_CLASS_ALREADY_EXISTS, 0);
    }
    return AddClass(description, processId);
}

ATOM WindowManager::RegisterSystemClass(const win32::WNDCLASSEXA& description) {
    if (description.lpszClassName == nullptr || description.lpfnWndProc == nullptr) {
        return Fail<ATOM>(win32::ERROR_INVALID_PARAMETER, 0);
    }
    // A repeated system registration returns the atom of the first one and leaves that class
    // unchanged.
    if (auto existing = FindClass(kSystemClasses, description.lpszClassName)) {
        return existing->atom;
    }
    return AddClass(description, kSystemClasses);
}

// The record is filled outside the lock, and the lock is taken only to assign the next atom
// (counting up from nextAtom_) and append the class.
ATOM WindowManager::AddClass(const win32::WNDCLASSEXA& description, std::uint32_t processId) {
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = description.lpszClassName;
    windowClass->processId = processId;
    windowClass->instance = description.hInstance;
    windowClass->style = description.style;
    windowClass->procedure = description.lpfnWndProc;
    windowClass->background = description.hbrBackground;
    windowClass->cursor = description.hCursor;
    std::lock_guard lock(mutex_);
    windowClass->atom = nextAtom_++;
    classes_.push_back(windowClass);
    return windowClass->atom;
}

bool WindowManager::UnregisterClass(std::string_view name) {
    const std::uint32_t processId = ThisProcess().Id();
    auto windowClass = FindClass(processId, name);
    // Finding a system class of the name is not enough: only the process's own class may be
    // unregistered.
    if (windowClass == nullptr || windowClass->processId != processId) {
        return Fail(win32::ERROR_CLASS_DOES_NOT_EXIST, false);
    }
    // Only top-level windows are checked for using the class, since TopLevelWindows skips children
    // and message-only windows.
    for (const auto& window : TopLevelWindows()) {
        if (window->windowClass == windowClass) {
            return Fail(win32::ERROR_CLASS_HAS_WINDOWS, false);
        }
    }
    std::lock_guard lock(mutex_);
    // Erases by pointer, so only this record goes; windows that still hold the shared_ptr keep the
    // class data alive.
    std::erase(classes_, windowClass);
    return true;
}

// --- Windows -------------------------------------------------------------------------------------

HWND WindowManager::CreateWindow(const WindowCreation& creation) {
    const std::uint32_t processId = ThisProcess().Id();
    auto windowClass = FindClass(processId, creation.className);
    if (windowClass == nullptr) {
        return Fail<HWND>(win32::ERROR_CANNOT_FIND_WND_CLASS, nullptr);
    }
    // A HWND_MESSAGE parent becomes a null parent with messageOnly set, which keeps the window out
    // of IsTopLevel, ChildWindows and broadcasts.
    const bool messageOnly = creation.parent == win32::HWND_MESSAGE;
    // A real parent must pass Find, so it must exist and its thread must still be running.
    if (creation.parent != nullptr && !messageOnly && Find(creation.parent) == nullptr) {
        return Fail<HWND>(win32::ERROR_INVALID_WINDOW_HANDLE, nullptr);
    }
    auto window = std::make_shared<Window>();
    window->windowClass = windowClass;
    // The window is owned by the calling thread's queue, which is created here if that thread has
    // none yet.
    window->queue = CurrentQueue();
    window->processId = processId;
    window->parent = messageOnly ? nullptr : creation.parent;
    window->messageOnly = messageOnly;
    window->title = std::string(creation.title);
    window->instance = creation.instance;
    // The control id is kept only for children; top-level and message-only windows get 0.
    window->id = window->parent != nullptr ? creation.id : 0;
    window->procedure = windowClass->procedure;
    window->style = creation.style;
    window->exStyle = creation.exStyle;
    // Negative sizes clamp to zero: x=10 with width=-5 gives left=10 and right=10.
    window->rect = win32::RECT{creation.x, creation.y, creation.x + std::max(creation.width, 0),
                               creation.y + std::max(creation.height, 0)};
    {
        std::lock_guard lock(mutex_);
        // Handle values start at nextWindow_ and step by 2 under the lock, so each window gets a
        // value no earlier window used.
        window->handle = AsWindow(nextWindow_);
        nextWindow_ += 2;
        windows_.emplace(reinterpret_cast<std::uintptr_t>(window->handle), window);
    }

    // Copies the names into strings because string_views need not be NUL-terminated; the c_str
    // pointers stay valid through both creation messages.
    const std::string className(creation.className);
    const std::string title = window->title;
    // Fields follow CREATESTRUCTA order: params, instance, menu (null), parent, then height before
    // width and y before x.
    win32::CREATESTRUCTA create{creation.createParams,
                                creation.instance,
                                nullptr,
                                creation.parent,
                                creation.height,
                                creation.width,
                                creation.y,
                                creation.x,
                                static_cast<win32::LONG>(creation.style),
                                title.c_str(),
                                className.c_str(),
                                creation.exStyle};
    const auto createAddress = reinterpret_cast<LPARAM>(&create);
    // A zero reply to WM_NCCREATE refuses creation: the window is marked destroyed and removed
    // without WM_DESTROY or WM_NCDESTROY.
    if (CallProcedure(*window, win32::WM_NCCREATE, 0, createAddress) == 0) {
        window->destroyed = true;
        Forget(window->handle);
        return nullptr;
    }
    // A -1 reply to WM_CREATE goes through the full DestroyWindow, so WM_DESTROY and WM_NCDESTROY
    // are still sent before null is returned.
    if (CallProcedure(*window, win32::WM_CREATE, 0, createAddress) == -1) {
        DestroyWindow(window->handle);
        return nullptr;
    }
    // The desktop hooks are told only about a window created with WS_VISIBLE.
    if (DesktopHooks* hooks = Hooks();
        hooks != nullptr && (window->style & win32::WS_VISIBLE) != 0) {
        hooks->VisibilityChanged(window, true);
    }
    // Success clears the last error, overwriting any error a procedure set during creation.
    win32::SetLastError(win32::ERROR_SUCCESS);
    return window->handle;
}

bool WindowManager::DestroyWindow(HWND handle) {
    auto window = Find(handle);
    if (window == nullptr) {
        return Fail(win32::ERROR_INVALID_WINDOW_HANDLE, false);
    }
    if (window->queue->Thread() != CurrentThreadId()) {
        return Fail(win32::ERROR_ACCESS_DENIED, false);
    }
    // exchange lets only the first call run the teardown. A nested call (for example from
    // WM_DESTROY) or a later repeat returns true without sending any messages again.
    if (window->destroying.exchange(true)) {
        return true;  // a procedure destroying its window while it is being destroyed
    }
    CallProcedure(*window, win32::WM_DESTROY, 0, 0);
    // Children are collected after WM_DESTROY and destroyed recursively; each child goes through
    // the same owner-thread check.
    for (const auto& child : ChildWindows(handle)) {
        DestroyWindow(child->handle);
    }
    CallProcedure(*window, win32::WM_NCDESTROY, 0, 0);
    // Marked destroyed before removal, so any Window still held elsewhere reads as gone.
    window->destroyed = true;
    Forget(handle);
    // Posted messages still waiting for this handle are discarded so none is dispatched after
    // WM_NCDESTROY.
    window->queue->DiscardPostedFor(handle);
    if (DesktopHooks* hooks = Hooks()) {
        hooks->Destroyed(*window);
    }
    return true;
}

// Removes only the map entry; the Window object lives on while any shared_ptr still holds it.
void WindowManager::Forget(HWND window) {
    std::lock_guard lock(mutex_);
    windows_.erase(reinterpret_cast<std::uintptr_t>(window));
}

// Lookup also cleans up. A window whose thread's queue is no longer alive is marked destroyed and
// erased here, so windows of ended threads disappear when they are next looked up. A window
// already marked destroyed gives null.
std::shared_ptr<Window> WindowManager::Find(HWND handle) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == windows_.end()) {
        return nullptr;
    }
    auto window = it->second;
    if (!window->queue->IsAlive()) {
        // Its thread ended: the window went with it.
        window->destroyed = true;
        windows_.erase(it);
        return nullptr;
    }
    return window->destroyed ? nullptr : window;
}

std::vector<std::shared_ptr<Window>> WindowManager::TopLevelWindows() {
    return ChildWindows(nullptr);
}

// Handles are gathered under the lock and checked with Find only after the lock is released,
// because Find takes the same non-recursive mutex. Map order is handle order, which rises with
// creation.
std::vector<std::shared_ptr<Window>> WindowManager::ChildWindows(HWND parent) {
    std::vector<HWND> handles;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [value, window] : windows_) {
            if (!window->messageOnly && window->parent == parent) {
                handles.push_back(window->handle);
            }
        }
    }
    std::vector<std::shared_ptr<Window>> windows;
    for (HWND handle : handles) {
        if (auto window = Find(handle)) {
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

// --- Queues --------------------------------------------------------------------------------------

std::shared_ptr<ThreadQueue> WindowManager::CurrentQueue() {
    const ThreadId thread = CurrentThreadId();
    std::lock_guard lock(mutex_);
    // An existing entry for this thread id is returned as it is, without checking whether it is
    // alive.
    auto it = queues_.find(thread);
    if (it != queues_.end()) {
        return it->second;
    }
    // Before a new queue is added, queues of ended threads are pruned so the map does not keep
    // them.
    std::erase_if(queues_, [](const auto& entry) { return !entry.second->IsAlive(); });
    ThreadObject* self = detail::CurrentBinding().thread;
    auto queue = std::make_shared<ThreadQueue>(
        machine_.Clock(), thread, self != nullptr ? self->shared_from_this() : nullptr);
    queues_.emplace(thread, queue);
    return queue;
}

std::shared_ptr<ThreadQueue> WindowManager::QueueOf(ThreadId thread) {
    std::lock_guard lock(mutex_);
    auto it = queues_.find(thread);
    // The queue of an ended thread reads as null here but stays in the map until CurrentQueue
    // prunes it.
    if (it == queues_.end() || !it->second->IsAlive()) {
        return nullptr;
    }
    return it->second;
}

// --- Registered messages -------------------------------------------------------------------------

UINT WindowManager::RegisterMessage(std::string_view name) {
    if (name.empty()) {
        return Fail<UINT>(win32::ERROR_INVALID_PARAMETER, 0);
    }
    std::lock_guard lock(mutex_);
    const std::string key = UpperCase(name);
    auto it = registeredMessages_.find(key);
    if (it != registeredMessages_.end()) {
        return it->second;
    }
    // Ids run from kFirstRegisteredMessage through kLastRegisteredMessage. Once the range is used
    // up, new names fail, but names already registered still resolve because the lookup comes
    // first.
    if (nextRegisteredMessage_ > win32::kLastRegisteredMessage) {
        return Fail<UINT>(win32::ERROR_NOT_ENOUGH_MEMORY, 0);
    }
    const UINT id = nextRegisteredMessage_++;
    registeredMessages_.emplace(key, id);
    return id;
}

}  // namespace platform::window
