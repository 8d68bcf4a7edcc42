// What every reader thread shares with its registration: the run flag, the exit event, the thread
// handle, and a gate that a callback passes through. The run is shared by the registration and its
// thread, so a thread that outlives its unregistration keeps its own buffers and state alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/win32_base.h"

namespace devicelib::readers {

using platform::win32::DWORD;
using platform::win32::HANDLE;

// How long an unregistration waits for its reader thread to end.
inline constexpr DWORD kStopWaitMs = 2000;
// The slice of a reader's wait for its read: the longest a reader takes to notice its run flag.
inline constexpr DWORD kReadSliceMs = 60;

class ReaderRun {
  public:
    virtual ~ReaderRun();

    bool Running() const { return run_.load() != 0; }

    // Runs `call` unless the run flag is cleared. An unregistration waits for a callback that has
    // begun, so none begins after it returned.
    template <class Call>
    void CallIfRunning(Call&& call) {
        if (!EnterGate()) {
            return;
        }
        if (Running()) {
            call();
        }
        LeaveGate();
    }

    // Creates the exit event and starts `procedure` with a share of the run. False (nothing left
    // behind) when the event or the thread cannot be made.
    static bool Start(const std::shared_ptr<ReaderRun>& run,
                      DWORD (*procedure)(std::shared_ptr<ReaderRun> run));

    // Clears the run flag, waits at most kStopWaitMs for the thread's end, closes the exit event
    // and the thread handle. A thread still running then finishes on its own.
    void Stop();

    // Called by the thread as it ends.
    void SignalExit();

  private:
    bool EnterGate();
    void LeaveGate();

    std::atomic<std::uint8_t> run_{1};
    HANDLE exitEvent_ = nullptr;
    HANDLE thread_ = nullptr;
    std::atomic<bool> exitClosed_{false};
    // A mutex of the machine, owned by a thread and recursive: a callback may unregister its own
    // reader, and waiting for it is a wait of the machine's clock.
    HANDLE gate_ = nullptr;
};

}  // namespace devicelib::readers
