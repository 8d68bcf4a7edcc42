#pragma once
// The small Win32 surface user-mode code calls for time, threads, events, mutexes, debug output,
// version, language, folders and modules; every call acts on the calling thread's machine.

#include "platform/core/win32_types.h"

namespace platform::win32 {

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using FARPROC = void (*)();

// Error state of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD error);

// Time.
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
std::uint64_t GetTickCount64();

// Handles: events, mutexes and threads can be waited on; CloseHandle fails with
// ERROR_INVALID_HANDLE for a handle that is not open.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Threads. CREATE_SUSPENDED holds the thread before its start routine until ResumeThread; other
// creation flags are not supported.
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId);
// The suspend count before the call (0: it was running), or (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
DWORD GetCurrentThreadId();
// Pseudo handle of the calling thread (not to be closed).
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
inline constexpr DWORD STILL_ACTIVE = 259;

// Debug output.
void OutputDebugStringA(LPCSTR text);

// Identity.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
void RtlGetNtVersionNumbers(LPDWORD major, LPDWORD minor, LPDWORD build);
LANGID GetSystemDefaultLangID();
// The machine's ANSI code page (1252, 936) by which 8-bit texts are read.
UINT GetACP();

// Folders, as Windows paths on the machine's drive C: ("C:\\Windows\\Temp\\"). GetTempPathA
// returns the length without terminator, or the size needed when the buffer is short.
// GetModuleFileNameA gives the calling process's program path (module null); a short buffer gets
// the truncated, terminated path, the result is the buffer size and the error
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The calling program's image (null name, or the program's own image name) is at 0x00400000 in
// every process, as each has its own address space; another name gives a module loaded by
// LoadLibraryA, without taking a reference.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// The folder relative file names start from, per process (the program's folder at start).
// GetCurrentDirectoryA returns the length without terminator, or the size needed when the buffer
// is short. SetCurrentDirectoryA takes a Windows path, absolute or relative, of an existing folder.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// Modules of the machine ("ntdll.dll" exports RtlGetNtVersionNumbers), each in a folder. A bare
// name is looked for in the program's folder, the system folder, then the current folder;
// LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system folder.
inline constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
HMODULE LoadLibraryA(LPCSTR fileName);
HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

}  // namespace platform::win32
