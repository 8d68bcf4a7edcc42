#include "platform/core/win32_base.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/core/thread_binding.h"

namespace platform::win32 {

namespace {

const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(std::intptr_t{-2});

std::uintptr_t HandleValue(HANDLE handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

HANDLE AsHandle(std::uintptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

DWORD WaitCode(const WaitOutcome& outcome) {
    switch (outcome.result) {
        case WaitResult::Signaled:
            return WAIT_OBJECT_0 + static_cast<DWORD>(outcome.index);
        case WaitResult::Timeout:
            return WAIT_TIMEOUT;
        case WaitResult::Failed:
            break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        ThreadObject* self = detail::CurrentBinding().thread;
        if (self == nullptr) {
            return nullptr;
        }
        // Platform threads are kept by the machine while they run.
        return std::shared_ptr<ThreadObject>(std::shared_ptr<void>(), self);
    }
    return ThisMachine().Handles().Get<ThreadObject>(HandleValue(handle));
}

// Copies text and its terminator when it fits; returns the length, or the size needed.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size < text.size() + 1) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetLastError() {
    return detail::CurrentBinding().lastError;
}

void SetLastError(DWORD error) {
    detail::CurrentBinding().lastError = error;
}

void Sleep(DWORD milliseconds) {
    ThisMachine().Clock().Sleep(milliseconds);
}

DWORD GetTickCount() {
    return static_cast<DWORD>(ThisMachine().Clock().Now());
}

std::uint64_t GetTickCount64() {
    return ThisMachine().Clock().Now();
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    Machine& machine = ThisMachine();
    const EventType type = manualReset ? EventType::ManualReset : EventType::AutoReset;
    std::shared_ptr<Event> event;
    DWORD error = ERROR_SUCCESS;
    if (name != nullptr && name[0] != '\0') {
        auto named = machine.NamedObjects().CreateNamedEvent(name, type, initialState != FALSE);
        if (named.object == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        event = named.object;
        error = named.alreadyExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    } else {
        event = std::make_shared<Event>(machine.Clock(), type, initialState != FALSE);
    }
    const HANDLE handle = AsHandle(machine.Handles().Insert(event));
    SetLastError(error);
    return handle;
}

BOOL SetEvent(HANDLE handle) {
    auto event = ThisMachine().Handles().Get<Event>(HandleValue(handle));
    if (event == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = ThisMachine().Handles().Get<Event>(HandleValue(handle));
    if (event == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    event->Reset();
    return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    Machine& machine = ThisMachine();
    std::shared_ptr<Mutex> mutex;
    DWORD error = ERROR_SUCCESS;
    if (name != nullptr && name[0] != '\0') {
        auto named = machine.NamedObjects().CreateNamedMutex(name, initialOwner != FALSE);
        if (named.object == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        mutex = named.object;
        error = named.alreadyExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    } else {
        mutex = std::make_shared<Mutex>(machine.Clock(), initialOwner != FALSE);
    }
    const HANDLE handle = AsHandle(machine.Handles().Insert(mutex));
    SetLastError(error);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
    auto mutex = ThisMachine().Handles().Get<Mutex>(HandleValue(handle));
    if (mutex == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return mutex->Release() ? TRUE : Fail(ERROR_NOT_OWNER);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Machine& machine = ThisMachine();
    std::vector<std::shared_ptr<Waitable>> held;  // alive for the whole wait
    std::vector<Waitable*> objects;
    for (DWORD i = 0; i < count; ++i) {
        std::shared_ptr<Waitable> object =
            handles[i] == kCurrentThreadPseudoHandle
                ? ThreadOf(handles[i])
                : machine.Handles().GetWaitable(HandleValue(handles[i]));
        if (object == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(object.get());
        held.push_back(std::move(object));
    }
    if (waitAll) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (std::find(objects.begin() + i + 1, objects.end(), objects[i]) != objects.end()) {
                SetLastError(ERROR_INVALID_PARAMETER);  // the same object twice
                return WAIT_FAILED;
            }
        }
        return WaitCode({WaitForAll(objects, milliseconds), 0});
    }
    return WaitCode(WaitForAny(objects, milliseconds));
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        return TRUE;
    }
    return ThisMachine().Handles().Close(HandleValue(handle)) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((creationFlags & ~CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    Machine& machine = ThisMachine();
    auto thread = StartThread(
        machine, "thread", nullptr, THREAD_PRIORITY_NORMAL,
        [start, parameter]() { return start(parameter); }, (creationFlags & CREATE_SUSPENDED) != 0);
    if (threadId != nullptr) {
        *threadId = thread->Id();
    }
    return AsHandle(machine.Handles().Insert(std::move(thread)));
}

DWORD GetCurrentThreadId() {
    return CurrentThreadId();
}

HANDLE GetCurrentThread() {
    return kCurrentThreadPseudoHandle;
}

DWORD GetCurrentProcessId() {
    return ThisProcess().Id();
}

DWORD ResumeThread(HANDLE handle) {
    auto thread = ThreadOf(handle);
    if (thread == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return thread->Resume();
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    if (handle == kCurrentThreadPseudoHandle && detail::CurrentBinding().thread == nullptr) {
        return TRUE;  // a bound test thread: nothing to keep
    }
    auto thread = ThreadOf(handle);
    if (thread == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    thread->SetPriority(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    auto thread = ThreadOf(handle);
    if (thread == nullptr) {
        if (handle == kCurrentThreadPseudoHandle) {
            return THREAD_PRIORITY_NORMAL;
        }
        SetLastError(ERROR_INVALID_HANDLE);
        return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
    }
    return thread->Priority();
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    auto thread = ThreadOf(handle);
    if (thread == nullptr || exitCode == nullptr) {
        return Fail(thread == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    }
    *exitCode = thread->HasFinished() ? thread->ExitCode() : STILL_ACTIVE;
    return TRUE;
}

void OutputDebugStringA(LPCSTR text) {
    if (text != nullptr) {
        ThisMachine().DebugOutput().Write(text);
    }
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    if (info == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
        info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) + 8) {  // the EX form
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    WindowsVersion version = ThisMachine().Os().version;
    // Without a manifest that names it, Windows 8.1 and later report themselves as Windows 8.
    if (!ThisProcess().DeclaresCurrentSystem() && version >= WindowsVersion{6, 3, 0}) {
        version = WindowsVersion{6, 2, 9200};
    }
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

void RtlGetNtVersionNumbers(LPDWORD major, LPDWORD minor, LPDWORD build) {
    const WindowsVersion& version = ThisMachine().Os().version;
    if (major != nullptr) {
        *major = version.major;
    }
    if (minor != nullptr) {
        *minor = version.minor;
    }
    if (build != nullptr) {
        *build = version.build | 0xF0000000u;  // the high nibble marks a free (release) build
    }
}

LANGID GetSystemDefaultLangID() {
    return ThisMachine().Os().languageId;
}

UINT GetACP() {
    return ThisMachine().Os().codePage;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    Machine& machine = ThisMachine();
    const std::string path = machine.Files().ToWindowsPath(machine.Files().TempFolder()) + "\\";
    return CopyOut(path, buffer, bufferLength);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module != nullptr) {
        return static_cast<DWORD>(Fail(ERROR_MOD_NOT_FOUND));
    }
    Machine& machine = ThisMachine();
    const std::string path = machine.Files().ToWindowsPath(ThisProcess().ModulePath());
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (size < path.size() + 1) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    constexpr std::uintptr_t kImageBase = 0x00400000;
    if (moduleName == nullptr || EqualNoCase(moduleName, ThisProcess().Name())) {
        SetLastError(ERROR_SUCCESS);
        return reinterpret_cast<HMODULE>(kImageBase);
    }
    const std::uintptr_t module = ThisMachine().Modules().Loaded(moduleName);
    if (module == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(module);
}

HMODULE LoadLibraryA(LPCSTR fileName) {
    return LoadLibraryExA(fileName, nullptr, 0);
}

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags) {
    constexpr DWORD kKnownFlags = LOAD_LIBRARY_SEARCH_SYSTEM32;
    if (fileName == nullptr || file != nullptr || (flags & ~kKnownFlags) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Machine& machine = ThisMachine();
    std::vector<std::string> folders;
    if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) != 0) {
        folders.emplace_back(ModuleTable::kSystemFolder);
    } else {
        // The program's folder, the system folder, then the current folder.
        const Process& process = ThisProcess();
        folders.push_back(machine.Files().ToWindowsPath(process.ModuleFolder()));
        folders.emplace_back(ModuleTable::kSystemFolder);
        folders.push_back(machine.Files().ToWindowsPath(process.CurrentFolder()));
    }
    const std::uintptr_t module = machine.Modules().Load(fileName, folders);
    if (module == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(module);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    Machine& machine = ThisMachine();
    const std::string path = machine.Files().ToWindowsPath(ThisProcess().CurrentFolder());
    if (buffer == nullptr || bufferLength < path.size() + 1) {
        return static_cast<DWORD>(path.size() + 1);
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (path == nullptr || path[0] == '\0') {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    Machine& machine = ThisMachine();
    Process& process = ThisProcess();
    std::string text(path);
    const bool absolute = text.size() >= 2 && text[1] == ':';
    const std::filesystem::path host =
        absolute ? machine.Files().ToHostPath(text)
                 : machine.Files().ToHostPath(
                       machine.Files().ToWindowsPath(process.CurrentFolder()) + "\\" + text);
    std::error_code error;
    if (host.empty() || !std::filesystem::is_directory(host, error)) {
        return Fail(ERROR_PATH_NOT_FOUND);
    }
    process.SetCurrentFolder(host.lexically_normal());
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (module == nullptr || procName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FARPROC proc = ThisMachine().Modules().Find(reinterpret_cast<std::uintptr_t>(module), procName);
    if (proc == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    return proc;
}

BOOL FreeLibrary(HMODULE module) {
    return ThisMachine().Modules().Free(reinterpret_cast<std::uintptr_t>(module))
               ? TRUE
               : Fail(ERROR_INVALID_HANDLE);
}

}  // namespace platform::win32
