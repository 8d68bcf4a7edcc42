/*
 * Keeps timers in a vector under a mutex and turns a due timer into a WM_TIMER message when asked.
 * Set adds or replaces a timer keyed by window and id, Kill and KillAllOf drop timers, Take hands
 * out the earliest due timer the filter accepts, and NextDueUs gives the earliest deadline. Times
 * are microseconds on the clock given to the constructor.
 */
#include "platform/desktop/timer_source.h"

#include <algorithm>

namespace platform::window {

namespace {
// Windows raises periods below this to it.
constexpr std::int64_t kMinimumPeriodUs = 10'000;
}  // namespace

void TimerSource::Set(HWND window, win32::UINT_PTR id, std::uint32_t periodMs,
                      win32::TIMERPROC procedure) {
    // Widening before multiplying keeps large millisecond values from overflowing; both 0 and 1 ms
    // become 10,000 µs.
    const std::int64_t periodUs =
        std::max<std::int64_t>(periodMs * std::int64_t{1000}, kMinimumPeriodUs);
    // Setting an existing timer again replaces it, which also restarts its due time from now.
    const Timer timer{window, id, periodUs, clock_.NowUs() + periodUs, procedure};
    std::lock_guard lock(mutex_);
    for (Timer& existing : timers_) {
        if (existing.window == window && existing.id == id) {
            existing = timer;
            return;
        }
    }
    timers_.push_back(timer);
}

bool TimerSource::Kill(HWND window, win32::UINT_PTR id) {
    std::lock_guard lock(mutex_);
    // Returns true only when a matching timer was removed.
    return std::erase_if(timers_, [&](const Timer& timer) {
               return timer.window == window && timer.id == id;
           }) != 0;
}

void TimerSource::KillAllOf(HWND window) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [&](const Timer& timer) { return timer.window == window; });
}

bool TimerSource::Take(const MessageFilter& filter, bool remove, MSG& message) {
    const std::int64_t now = clock_.NowUs();
    std::lock_guard lock(mutex_);
    Timer* earliest = nullptr;
    for (Timer& timer : timers_) {
        const MSG candidate{timer.window, win32::WM_TIMER, timer.id, 0, 0, {}};
        if (timer.dueUs <= now && filter.Accepts(candidate) &&
            (earliest == nullptr || timer.dueUs < earliest->dueUs)) {
            earliest = &timer;
        }
    }
    if (earliest == nullptr) {
        return false;
    }
    message = MSG{earliest->window,
                  win32::WM_TIMER,
                  earliest->id,
                  reinterpret_cast<LPARAM>(earliest->procedure),
                  static_cast<win32::DWORD>(now / 1000),
                  {}};
    // The next tick is counted from now and not from the old due time, so missed periods fold into
    // a single tick. Without remove, the timer stays due and a later Take returns it again.
    if (remove) {
        earliest->dueUs = now + earliest->periodUs;
    }
    return true;
}

std::int64_t TimerSource::NextDueUs() const {
    std::lock_guard lock(mutex_);
    std::int64_t next = kNoDeadline;
    for (const Timer& timer : timers_) {
        // The filter is ignored here; kNoDeadline stands when there are no timers.
        next = std::min(next, timer.dueUs);
    }
    return next;
}

}  // namespace platform::window
