// Posted and sent messages on the machine clock: waking a waiting queue, quit, filters, sends
// across threads (with the sender handling what is sent to it), time-outs, broadcasts to every
// program and registered messages.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "support/machine_test.h"
#include "window_test_support.h"

namespace platform::window::testing {
namespace {

class WindowMessages : public yol::testing::MachineTest {
  protected:
    std::uint64_t Now() { return machine().Clock().Now(); }

    // Starts a thread that creates a recording window and runs its message loop until its
    // window is destroyed (WM_CLOSE); returns once the window exists.
    HWND StartPumpingWindow(Thread& thread, Recorder& recorder, std::uint32_t idleFirstMs = 0) {
        std::atomic<HWND> window{nullptr};
        Event ready(machine().Clock(), EventType::ManualReset);
        auto previous = recorder.answer;
        recorder.answer = [previous](HWND w, UINT message, WPARAM wp,
                                     LPARAM lp) -> std::optional<LRESULT> {
            if (message == WM_DESTROY) {
                PostQuitMessage(0);
            }
            return previous ? previous(w, message, wp, lp) : std::nullopt;
        };
        thread = Thread("pumping", [&, idleFirstMs] {
            window = CreateRecordingWindow(recorder);
            ready.Set();
            Sleep(idleFirstMs);
            RunMessageLoop();
        });
        ready.Wait();
        return window;
    }
};

TEST_F(WindowMessages, APostFromAnotherThreadWakesTheWaitingQueueAtItsTime) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    Thread poster("poster", [window] {
        Sleep(250);
        PostMessageA(window, WM_USER + 1, 7, 8);
    });
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(Now(), 250u);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, WM_USER + 1u);
    EXPECT_EQ(message.time, 250u);
    DispatchMessageA(&message);
    const auto seen = recorder.Of(WM_USER + 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, 7u);
    EXPECT_EQ(seen[0].lParam, 8);
    EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
}

TEST_F(WindowMessages, QuitComesAfterEverythingPosted) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    PostMessageA(window, WM_USER, 0, 0);
    PostQuitMessage(3);
    PostMessageA(window, WM_USER + 2, 0, 0);
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER + 2);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(WindowMessages, PeekTakesByWindowAndRangeAndLeavesWhatItOnlyLooksAt) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 0, 0));

    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageA(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    EXPECT_FALSE(PeekMessageA(&message, reinterpret_cast<HWND>(0x7777), 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageA(&message, reinterpret_cast<HWND>(0x7777), 0, 0), -1);
    EXPECT_FALSE(PostThreadMessageA(0x12345, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(WindowMessages, TranslateMakesCharactersOfKeys) {
    Recorder recorder;
    const HWND window = CreateRecordingWindow(recorder);
    PostMessageA(window, WM_KEYDOWN, 'Q', 0);
    PostMessageA(window, WM_KEYDOWN, 0x70, 0);  // a function key makes no character
    PumpWaiting();
    const auto characters = recorder.Of(WM_CHAR);
    ASSERT_EQ(characters.size(), 1u);
    EXPECT_EQ(characters[0].wParam, static_cast<WPARAM>('q'));
}

TEST_F(WindowMessages, ASentMessageRunsOnTheReceiversThreadAndGivesItsResult) {
    Recorder recorder;
    recorder.answer = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            return static_cast<LRESULT>(wParam * 2);
        }
        return std::nullopt;
    };
    Thread receiver;
    const HWND window = StartPumpingWindow(receiver, recorder);
    EXPECT_EQ(SendMessageA(window, WM_USER, 21, 0), 42);
    const auto seen = recorder.Of(WM_USER);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].thread, receiver.Id());
    PostMessageA(window, WM_CLOSE, 0, 0);
    receiver.Join();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowMessages, TheSenderHandlesWhatIsSentToItWhileItWaits) {
    Recorder mine;
    mine.answer = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 1) {
            return 41;
        }
        return std::nullopt;
    };
    const HWND own = CreateRecordingWindow(mine);
    Recorder theirs;
    theirs.answer = [own](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER) {
            return SendMessageA(own, WM_USER + 1, 0, 0) + 1;  // back to the waiting sender
        }
        return std::nullopt;
    };
    Thread receiver;
    const HWND window = StartPumpingWindow(receiver, theirs);
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 42);
    const auto inner = mine.Of(WM_USER + 1);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].thread, GetCurrentThreadId());
    PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST_F(WindowMessages, ASendToAThreadThatDoesNotTakeItTimesOutAndNeverRunsLater) {
    Recorder recorder;
    Thread receiver;
    const HWND window = StartPumpingWindow(receiver, recorder, 1000);
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeoutA(window, WM_USER, 0, 0, SMTO_NORMAL, 300, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(Now(), 300u);
    EXPECT_EQ(result, 0u);
    Sleep(1000);  // the receiver pumps now
    EXPECT_TRUE(recorder.Of(WM_USER).empty());
    PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST_F(WindowMessages, ASendEndsWhenTheReceivingThreadEnds) {
    Recorder recorder;
    std::atomic<HWND> window{nullptr};
    Event ready(machine().Clock(), EventType::ManualReset);
    Thread receiver("never pumps", [&] {
        window = CreateRecordingWindow(recorder);
        ready.Set();
        Sleep(100);
    });
    ready.Wait();
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(Now(), 100u);
}

TEST_F(WindowMessages, SendNotifyDoesNotWaitAndRunsWhenTheReceiverPumps) {
    Recorder recorder;
    Thread receiver;
    const HWND window = StartPumpingWindow(receiver, recorder, 500);
    EXPECT_TRUE(SendNotifyMessageA(window, WM_USER + 5, 1, 0));
    EXPECT_EQ(Now(), 0u);
    Sleep(600);
    EXPECT_EQ(recorder.Of(WM_USER + 5).size(), 1u);
    PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST_F(WindowMessages, RegisteredMessagesAreOneIdPerNameForTheMachine) {
    const UINT changed = RegisterWindowMessageA("DriverConfigChanged");
    EXPECT_GE(changed, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("driverconfigchanged"), changed);
    EXPECT_NE(RegisterWindowMessageA("SomethingElse"), changed);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    UINT inProgram = 0;
    machine()
        .StartProgram({"Panel.exe", {}},
                      [&] {
                          inProgram = RegisterWindowMessageA("DRIVERCONFIGCHANGED");
                          return 0;
                      })
        ->Wait();
    EXPECT_EQ(inProgram, changed);
}

TEST_F(WindowMessages, ABroadcastReachesTheTopLevelWindowsOfEveryProgram) {
    const UINT changed = RegisterWindowMessageA("DriverConfigChanged");
    Recorder topLevel[2];
    Recorder messageOnly[2];
    Event ready[2] = {Event(machine().Clock(), EventType::ManualReset),
                      Event(machine().Clock(), EventType::ManualReset)};
    std::shared_ptr<Process> programs[2];
    for (int i = 0; i < 2; ++i) {
        topLevel[i].answer = [changed](HWND, UINT message, WPARAM,
                                       LPARAM) -> std::optional<LRESULT> {
            if (message == changed) {
                PostQuitMessage(0);
            }
            return std::nullopt;
        };
        programs[i] = machine().StartProgram({i == 0 ? "A.exe" : "B.exe", {}}, [&, i] {
            CreateRecordingWindow(topLevel[i]);
            CreateRecordingWindow(messageOnly[i], HWND_MESSAGE);
            ready[i].Set();
            return RunMessageLoop();
        });
        ready[i].Wait();
    }
    Recorder own;
    CreateRecordingWindow(own);

    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, changed, 5, 0));
    for (auto& program : programs) {
        EXPECT_EQ(program->Wait(1000), WaitResult::Signaled);
    }
    PumpWaiting();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(topLevel[i].Of(changed).size(), 1u);
        EXPECT_EQ(topLevel[i].Of(changed)[0].wParam, 5u);
        EXPECT_TRUE(messageOnly[i].Of(changed).empty());
    }
    EXPECT_EQ(own.Of(changed).size(), 1u);
}

}  // namespace
}  // namespace platform::window::testing
