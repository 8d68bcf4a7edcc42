// The read cycle every reader thread runs: an overlapped read of a cleared buffer, waited for in
// 60 ms slices so that the thread notices when it is told to stop; a read still pending then is
// cancelled and its end awaited before the buffer may go.
#pragma once

#include <cstdint>
#include <optional>

#include "devicelib/readers/reader_run.h"

namespace devicelib::readers {

class ReadCycle {
  public:
    // Makes the thread's manual-reset event (set once, as the reader's own marker).
    ReadCycle();
    ~ReadCycle();
    ReadCycle(const ReadCycle&) = delete;
    ReadCycle& operator=(const ReadCycle&) = delete;

    bool Valid() const { return event_ != nullptr; }

    // Reads at most `length` bytes into `buffer` (its first `capacity` bytes cleared first; the
    // length never exceeds the capacity). Waits while keepWaiting() holds, calling onTimeout after
    // each slice that passes without the read ending. The number of bytes read (0 for a read that
    // failed), or nullopt once keepWaiting() no longer holds.
    template <class Keep, class OnTimeout>
    std::optional<DWORD> Read(HANDLE handle, std::uint8_t* buffer, DWORD capacity, DWORD length,
                              Keep&& keepWaiting, OnTimeout&& onTimeout) {
        const Started started = Begin(handle, buffer, capacity, length);
        if (started == Started::Completed) {
            return Transferred();
        }
        for (;;) {
            if (!keepWaiting()) {
                Abandon(handle, started);
                return std::nullopt;
            }
            switch (WaitSlice()) {
                case SliceResult::Done:
                    return Transferred();
                case SliceResult::TimedOut:
                    onTimeout();
                    break;
                case SliceResult::Failed:
                    Abandon(handle, started);
                    return std::nullopt;
            }
        }
    }

  private:
    enum class Started { Pending, Completed, Failed };
    enum class SliceResult { Done, TimedOut, Failed };

    Started Begin(HANDLE handle, std::uint8_t* buffer, DWORD capacity, DWORD length);
    SliceResult WaitSlice();
    DWORD Transferred();
    // Cancels a pending read and waits for its end, so the buffer is no longer written.
    void Abandon(HANDLE handle, Started started);

    HANDLE event_ = nullptr;
    platform::win32::OVERLAPPED overlapped_{};
};

}  // namespace devicelib::readers
