// Window classes and windows: registration per process, creation messages, destruction by the
// owning thread, and windows that go with their thread.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "support/machine_test.h"
#include "window_test_support.h"

namespace platform::window::testing {
namespace {

class WindowLifecycle : public yol::testing::MachineTest {};

TEST_F(WindowLifecycle, AClassNameIsRegisteredOncePerProcessWhateverItsCase) {
    RegisterRecordingClass();
    WNDCLASSA again{};
    again.lpfnWndProc = &RecordingProc;
    again.lpszClassName = "recordingwindow";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSA noProcedure{};
    noProcedure.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassA(&noProcedure), 0);

    // Another program has classes of its own.
    ATOM otherProgramAtom = 0;
    auto program = machine().StartProgram({"Other.exe", {}}, [&] {
        WNDCLASSA own{};
        own.lpfnWndProc = &RecordingProc;
        own.lpszClassName = kRecordingClass;
        otherProgramAtom = RegisterClassA(&own);
        return 0;
    });
    program->Wait();
    EXPECT_NE(otherProgramAtom, 0);
}

TEST_F(WindowLifecycle, CreationSendsItsMessagesWithTheCreationParameters) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(recorder.Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    DWORD process = 0;
    EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
    EXPECT_EQ(process, GetCurrentProcessId());

    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowLifecycle, AWindowThatRefusesItsCreationIsNeverValid) {
    Recorder recorder;
    recorder.answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CREATE) {
            return -1;
        }
        return std::nullopt;
    };
    EXPECT_EQ(CreateRecordingWindow(recorder), nullptr);
    EXPECT_EQ(recorder.Messages(),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowLifecycle, DestructionEndsTheHandleAndDropsWhatWasPostedToIt) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    ASSERT_TRUE(PostMessageA(window, WM_USER, 1, 2));
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(recorder.Messages(),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PumpWaiting(), 0);

    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(recorder.Of(WM_USER).size(), 0u);
}

TEST_F(WindowLifecycle, CloseDestroysThroughTheDefaultProcedure) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowLifecycle, OnlyTheOwningThreadDestroysAWindow) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    BOOL destroyed = TRUE;
    DWORD error = 0;
    Thread other("other", [&] {
        destroyed = DestroyWindow(window);
        error = GetLastError();
    });
    other.Join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowLifecycle, AWindowGoesWithItsThread) {
    Recorder recorder;
    std::atomic<HWND> window{nullptr};
    Thread owner("owner", [&] { window = CreateRecordingWindow(recorder); });
    owner.Join();
    ASSERT_NE(window.load(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowLifecycle, ModuleHandlesOfTheProgramAndOfLoadedModules) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)), 0x00400000u);
    EXPECT_EQ(GetModuleHandleA("ntdll.dll"), nullptr);
    const HMODULE ntdll = LoadLibraryA("NTDLL");
    ASSERT_NE(ntdll, nullptr);
    EXPECT_EQ(GetModuleHandleA("ntdll.dll"), ntdll);
    FreeLibrary(ntdll);
    EXPECT_EQ(GetModuleHandleA("ntdll.dll"), nullptr);

    HMODULE own = nullptr;
    machine()
        .StartProgram({"Panel.exe", {}},
                      [&] {
                          own = GetModuleHandleA("panel.EXE");
                          return 0;
                      })
        ->Wait();
    EXPECT_EQ(own, GetModuleHandleA(nullptr));
}

}  // namespace
}  // namespace platform::window::testing
