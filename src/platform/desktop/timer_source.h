// One thread's timers: WM_TIMER messages made when a timer falls due on the machine's clock. A
// timer that stays due while nothing takes it fires once, as the queue holds at most one WM_TIMER
// per timer.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/clock.h"
#include "platform/desktop/desktop_types.h"
#include "platform/window/message_queue.h"

namespace platform::window {

class TimerSource final : public MessageSource {
  public:
    explicit TimerSource(Clock& clock) : clock_(clock) {}

    // Starts or restarts the timer (window, id); the first tick comes one period from now.
    void Set(HWND window, win32::UINT_PTR id, std::uint32_t periodMs, win32::TIMERPROC procedure);
    bool Kill(HWND window, win32::UINT_PTR id);
    // Drops the timers of a window that is gone.
    void KillAllOf(HWND window);

    bool Take(const MessageFilter& filter, bool remove, MSG& message) override;
    std::int64_t NextDueUs() const override;

  private:
    struct Timer {
        HWND window;
        win32::UINT_PTR id;
        std::int64_t periodUs;
        std::int64_t dueUs;
        win32::TIMERPROC procedure;
    };
    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Timer> timers_;
};

}  // namespace platform::window
