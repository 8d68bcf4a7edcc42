// The Win32-shaped facades as product code calls them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"

namespace platform {
namespace {

using namespace win32;

// Fixture for every test in this file: a fresh Machine built from fixed options and entered
// through a MachineScope, so the free Win32-style calls below act on that machine and nothing
// carries over between tests.
class Win32Test : public ::testing::Test {
  protected:
    Win32Test() : machine_(Options()) {}
    static MachineOptions Options() {
        MachineOptions options;
        // These three settings come back unchanged in IdentityThroughVersionCallsAndNtdll, through
        // GetVersionExA, RtlGetNtVersionNumbers, GetSystemDefaultLangID and GetACP.
        options.version = {6, 1, 7601};
        options.languageId = 0x0804;
        options.codePage = 936;
        return options;
    }
    Machine machine_;
    // Declared after machine_, so the machine is constructed before the scope enters it, and the
    // scope is destroyed before the machine.
    MachineScope scope_{machine_};
};

TEST_F(Win32Test, RegistryFacadeCreatesQueriesEnumeratesAndCloses) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // One call creates the whole nested path. The Services key made along the way is enumerated
    // later and holds exactly this one subkey.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "SYSTEM\\CurrentControlSet\\Services\\YolUSB\\Parameters", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD mode = 2;
    // The size argument is the DWORD's byte count.
    ASSERT_EQ(RegSetValueExA(key, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), 4),
              0);
    // sizeof path counts the terminating NUL, so the stored REG_SZ data is 5 bytes. That count
    // comes back as the needed size in the enumeration below.
    const char path[] = "C:\\x";
    ASSERT_EQ(
        RegSetValueExA(key, "DevPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
        0);

    HKEY readOnly = nullptr;
    // Every path component differs in case from the one created, so key lookup ignores case. The
    // handle is opened with KEY_READ only.
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\yolusb\\parameters",
                      0, KEY_READ, &readOnly),
        0);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // The value name "MODE" is also matched without regard to case.
    EXPECT_EQ(
        RegQueryValueExA(readOnly, "MODE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        0);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(type, REG_DWORD);
    // The value exists, but writing through a KEY_READ handle is refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(
        RegSetValueExA(readOnly, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), 4),
        static_cast<LSTATUS>(ERROR_ACCESS_DENIED));

    // Enumeration: short name buffers get ERROR_MORE_DATA and the size needed.
    char name[4];
    // Values enumerate in creation order: "Mode" is index 0 and "DevPath" is index 1. On
    // ERROR_MORE_DATA, nameSize reports 8, which is DevPath's 7 characters plus the NUL.
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(readOnly, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(nameSize, 8u);
    char longName[16];
    BYTE data[2];
    // The name now fits, but the 2-byte data buffer is too small for the 5-byte string. The call
    // still returns ERROR_MORE_DATA, and size becomes sizeof path.
    nameSize = sizeof longName;
    size = sizeof data;
    EXPECT_EQ(RegEnumValueA(readOnly, 1, longName, &nameSize, nullptr, &type, data, &size),
              static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(size, sizeof path);
    nameSize = sizeof longName;
    // Index 2 is one past the two values.
    EXPECT_EQ(RegEnumValueA(readOnly, 2, longName, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));

    HKEY services = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ,
                            &services),
              0);
    nameSize = sizeof longName;
    // On success nameSize is 6, the length without the NUL (compare the 8 reported on
    // ERROR_MORE_DATA). The name keeps the case it was created with, even though it was later
    // opened in lowercase.
    ASSERT_EQ(RegEnumKeyExA(services, 0, longName, &nameSize, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_STREQ(longName, "YolUSB");
    EXPECT_EQ(nameSize, 6u);

    EXPECT_EQ(RegCloseKey(services), 0);
    EXPECT_EQ(RegCloseKey(readOnly), 0);
    // A second close of the same handle reports ERROR_INVALID_HANDLE, and any other call on the
    // stale handle is refused the same way.
    EXPECT_EQ(RegCloseKey(readOnly), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegQueryValueExA(readOnly, "Mode", nullptr, nullptr, nullptr, &size),
              static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    // The KEY_ALL_ACCESS handle from creation stays valid after readOnly, a separate handle to the
    // same key, is closed.
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(Win32Test, VolatileKeyThroughTheFacade) {
    HKEY key = nullptr;
    // A null disposition pointer is accepted.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TouchScreen\\Volatile", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    HKEY child = nullptr;
    // A non-volatile child under a volatile key is refused, and the out handle is left null.
    EXPECT_EQ(RegCreateKeyExA(key, "Saved", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &child, nullptr),
              static_cast<LSTATUS>(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_EQ(child, nullptr);
    RegCloseKey(key);
    // Restart discards volatile keys, so the open below finds nothing.
    machine_.Restart();
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TouchScreen\\Volatile", 0, KEY_READ, &key),
        static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    // Keys created along the way took the same option.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TouchScreen"),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Win32Test, NamedMutexReportsAlreadyExistsAndNamesAreCaseSensitive) {
    // The first creation under a fresh name leaves the last error at ERROR_SUCCESS.
    HANDLE first = CreateMutexA(nullptr, FALSE, "Local\\RayminderOnce");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The same name gives a second, non-null handle to the existing mutex and sets
    // ERROR_ALREADY_EXISTS. Both handles must be closed before the name is free again.
    HANDLE second = CreateMutexA(nullptr, FALSE, "Local\\RayminderOnce");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the case differs, yet this creates a separate object: unlike registry keys, object
    // names compare case-sensitively.
    HANDLE other = CreateMutexA(nullptr, FALSE, "local\\rayminderonce");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // An event cannot take a mutex's name.
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Local\\RayminderOnce"), nullptr);
    // The clash with an object of another kind is reported as ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    EXPECT_EQ(CloseHandle(first), TRUE);
    EXPECT_EQ(CloseHandle(second), TRUE);
    // Closing an already-closed handle returns FALSE with ERROR_INVALID_HANDLE.
    EXPECT_EQ(CloseHandle(second), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Once every handle is closed the name is free again.
    HANDLE again = CreateMutexA(nullptr, FALSE, "Local\\RayminderOnce");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
    // other stays open until here, which shows that its differently-cased name never held the name
    // reused above.
    CloseHandle(other);
    // A null handle is refused.
    EXPECT_EQ(ReleaseMutex(nullptr), FALSE);
}

TEST_F(Win32Test, AProgramsHandlesCloseWhenItEnds) {
    // Baseline count taken before the program runs, so the count after it can be compared exactly.
    const std::size_t before = machine_.Handles().Count();
    // The body deliberately leaves its mutex (created owned) and an unnamed event open. Its exit
    // code is 0 only if the last error is still ERROR_SUCCESS after both creations.
    auto first = machine_.StartProgram({"Rayminder.exe", {}}, [] {
        CreateMutexA(nullptr, TRUE, "Rayminder");
        CreateEventA(nullptr, FALSE, FALSE, nullptr);
        return GetLastError() == ERROR_SUCCESS ? 0 : 1;
    });
    // Wait reports Signaled once the body has returned, and ExitCode is the body's return value.
    ASSERT_EQ(first->Wait(), WaitResult::Signaled);
    EXPECT_EQ(first->ExitCode(), 0u);
    // The two handles the body never closed were closed when it ended, so the machine's count is
    // back to the baseline.
    EXPECT_EQ(machine_.Handles().Count(), before);
    // The single-instance name is free for the next start.
    HANDLE again = CreateMutexA(nullptr, FALSE, "Rayminder");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
}

// Thread entry: sleeps for the milliseconds its parameter points at, then exits with 42. Time here
// is the machine's: GetTickCount reads exactly 1000 after a 1000 ms timeout and exactly 3000 once
// this sleep ends.
DWORD SleepThenExit(LPVOID parameter) {
    Sleep(*static_cast<DWORD*>(parameter));
    return 42;
}

TEST_F(Win32Test, EventsThreadsAndWaitsThroughHandles) {
    // Manual-reset event, created unsignaled. Successful waits leave it signaled until ResetEvent
    // is called.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD delay = 3'000;
    DWORD id = 0;
    // delay is read by the thread, so it must outlive it. It does, because it stays alive until
    // the test ends.
    HANDLE thread = CreateThread(nullptr, 0, &SleepThenExit, &delay, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // The priority of a running thread is set and then read back through its handle.
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), TRUE);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);

    HANDLE both[] = {stop, thread};
    // Wait-any with a timeout: the event is unset and the thread is still asleep, so the wait
    // times out after exactly 1000 ticks.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1'000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount(), 1'000u);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, STILL_ACTIVE);
    // Index 1 is the thread, which becomes signaled when it exits. The clock has advanced to the
    // end of its 3000 ms sleep.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(GetTickCount(), 3'000u);
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 42u);

    EXPECT_EQ(SetEvent(stop), TRUE);
    // With the event set and the thread finished, wait-all succeeds at once.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    HANDLE same[] = {stop, stop};
    // The same handle twice in one array fails with ERROR_INVALID_PARAMETER, even though that
    // handle is signaled.
    EXPECT_EQ(WaitForMultipleObjects(2, same, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The event is manual-reset, so the successful waits above did not clear it.
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ResetEvent(stop), TRUE);
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(CloseHandle(stop), TRUE);
    // A closed handle makes the wait fail with ERROR_INVALID_HANDLE, and SetEvent on it fails as
    // well.
    EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetEvent(stop), FALSE);
    // A handle count of zero fails.
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
}

// Written by NotePriorityAndTick inside the thread and read by the test after the thread has
// ended.
struct StartedWith {
    int priority = 0;
    DWORD tickAtStart = 0;
};

// Records the priority the thread sees for itself through the GetCurrentThread pseudo-handle, and
// the tick at which it first ran.
DWORD NotePriorityAndTick(LPVOID parameter) {
    auto* started = static_cast<StartedWith*>(parameter);
    started->priority = GetThreadPriority(GetCurrentThread());
    started->tickAtStart = GetTickCount();
    return 7;
}

TEST_F(Win32Test, ASuspendedThreadRunsOnlyOnceResumedAtItsPriority) {
    StartedWith started;
    // The thread is created held and does not run until ResumeThread. A priority set before that
    // still applies once it starts.
    HANDLE thread =
        CreateThread(nullptr, 0, &NotePriorityAndTick, &started, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), TRUE);
    // Held: time passes without it starting.
    EXPECT_EQ(WaitForSingleObject(thread, 500), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, STILL_ACTIVE);

    // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
    // The thread then starts at tick 500, the time consumed by the timed-out wait.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(started.priority, THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(started.tickAtStart, 500u);
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(ResumeThread(thread), 0u) << "a running thread has nothing to resume";
    EXPECT_EQ(CloseHandle(thread), TRUE);

    // A closed handle makes ResumeThread return (DWORD)-1 and set ERROR_INVALID_HANDLE.
    EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // This creation-flag value is refused with ERROR_NOT_SUPPORTED, and no handle is returned.
    EXPECT_EQ(CreateThread(nullptr, 0, &NotePriorityAndTick, &started, 0x10000, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

    // A thread never resumed ends with its machine without running.
    StartedWith never;
    // A sentinel value: if the thread ever ran, it would be overwritten with a real priority.
    never.priority = -99;
    {
        // The default-constructed machine is destroyed at the closing brace while its thread is
        // still suspended.
        Machine other;
        MachineScope scope(other);
        ASSERT_NE(CreateThread(nullptr, 0, &NotePriorityAndTick, &never, CREATE_SUSPENDED, nullptr),
                  nullptr);
    }
    EXPECT_EQ(never.priority, -99);
}

TEST_F(Win32Test, IdentityThroughVersionCallsAndNtdll) {
    OSVERSIONINFOA info{};
    EXPECT_EQ(GetVersionExA(&info), FALSE);  // size not set
    // The struct size must be set before the call succeeds.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(GetVersionExA(&info), TRUE);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 7601u);

    // The module name is matched in upper case.
    HMODULE ntdll = LoadLibraryA("NTDLL.DLL");
    ASSERT_NE(ntdll, nullptr);
    using VersionNumbers = void (*)(DWORD*, DWORD*, DWORD*);
    // The export is looked up by name and cast to its signature before it is called.
    auto get = reinterpret_cast<VersionNumbers>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"));
    ASSERT_NE(get, nullptr);
    DWORD major = 0, minor = 0, build = 0;
    get(&major, &minor, &build);
    EXPECT_EQ(major, 6u);
    EXPECT_EQ(minor, 1u);
    // Only the low 16 bits of the build are compared, so anything placed above them goes
    // unchecked.
    EXPECT_EQ(build & 0xFFFF, 7601u);
    // An unknown export returns null and sets ERROR_PROC_NOT_FOUND. A module the facade does not
    // offer fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetProcAddress(ntdll, "NtNoSuchCall"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(FreeLibrary(ntdll), TRUE);
    EXPECT_EQ(LoadLibraryA("MAPI32.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // Both values match the fixture options.
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0804);
    EXPECT_EQ(GetACP(), 936u);
}

TEST_F(Win32Test, FoldersAndDebugOutput) {
    char buffer[260];
    // The returned length excludes the NUL: 16 characters here. With a 4-byte buffer the call
    // returns 17, the size including the NUL.
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "C:\\Windows\\Temp\\");
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_EQ(GetTempPathA(4, buffer), length + 1);  // too short: the size needed

    // This makes a process record without running any program. The MachineScope below attributes
    // the calls in its block to that record.
    auto program = machine_.CreateProcessRecord({"YolCpl.exe", {}});
    {
        MachineScope inProgram(machine_, program.get());
        // The result is 31 characters without the NUL: the program name under "C:\Program
        // Files\Yol\".
        EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 31u);
        EXPECT_STREQ(buffer, "C:\\Program Files\\Yol\\YolCpl.exe");
        char shortBuffer[8];
        // With an 8-byte buffer, 7 characters plus the NUL are copied. The return value is the
        // buffer size, and the last error is ERROR_INSUFFICIENT_BUFFER.
        EXPECT_EQ(GetModuleFileNameA(nullptr, shortBuffer, sizeof shortBuffer), 8u);
        EXPECT_STREQ(shortBuffer, "C:\\Prog");
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Recorded with the current process's name, "YolCpl.exe".
        OutputDebugStringA("EnumbDisplayDevices failed \n");
    }
    // A null string records nothing, so there is still exactly one message.
    OutputDebugStringA(nullptr);
    const auto messages = machine_.DebugOutput().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "EnumbDisplayDevices failed \n");
    EXPECT_EQ(messages[0].process, "YolCpl.exe");
}

}  // namespace
}  // namespace platform
