#include "platform/core/timer.h"

#include <mutex>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"

namespace platform {

struct Timer::State {
    State(Machine& machine, std::function<void()> callback)
        : clock(machine.Clock()),
          callback(std::move(callback)),
          changed(clock, EventType::AutoReset) {}

    void Loop();

    Clock& clock;
    const std::function<void()> callback;
    Event changed;  // set whenever the settings below change
    std::mutex mutex;
    bool armed = false;
    bool quit = false;
    std::int64_t dueUs = 0;
    std::int64_t periodUs = 0;
    std::uint64_t generation = 0;
    Thread thread;
};

void Timer::State::Loop() {
    for (;;) {
        std::int64_t due = kNoDeadline;
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex);
            if (quit) {
                return;
            }
            if (armed) {
                due = dueUs;
            }
            seen = generation;
        }
        Waitable* objects[] = {&changed};
        const WaitOutcome outcome = clock.WaitUntil(objects, due);
        if (outcome.result == WaitResult::Failed) {
            return;  // the machine is shutting down
        }
        if (outcome.result == WaitResult::Signaled) {
            continue;
        }
        {
            std::lock_guard lock(mutex);
            if (quit) {
                return;
            }
            if (!armed || generation != seen) {
                continue;  // re-armed or cancelled while it came due
            }
            if (periodUs > 0) {
                dueUs += periodUs;
            } else {
                armed = false;
            }
        }
        callback();
    }
}

Timer::Timer(Machine& machine, std::string name, std::function<void()> callback)
    : state_(std::make_shared<State>(machine, std::move(callback))) {
    // The thread shares the state, so a callback may even destroy its own timer.
    state_->thread = Thread(machine, std::move(name), [state = state_]() { state->Loop(); });
}

Timer::~Timer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
        state_->armed = false;
    }
    state_->changed.Set();
    if (state_->thread.Id() != CurrentThreadId()) {
        state_->thread.Join();
    }
}

bool Timer::Start(std::uint32_t dueMs, std::uint32_t periodMs) {
    return StartUs(static_cast<std::int64_t>(dueMs) * 1000,
                   static_cast<std::int64_t>(periodMs) * 1000);
}

bool Timer::StartUs(std::int64_t dueUs, std::int64_t periodUs) {
    bool wasPending = false;
    {
        std::lock_guard lock(state_->mutex);
        wasPending = state_->armed;
        state_->armed = true;
        state_->dueUs = state_->clock.NowUs() + (dueUs > 0 ? dueUs : 0);
        state_->periodUs = periodUs > 0 ? periodUs : 0;
        ++state_->generation;
    }
    state_->changed.Set();
    return wasPending;
}

bool Timer::Cancel() {
    bool wasPending = false;
    {
        std::lock_guard lock(state_->mutex);
        wasPending = state_->armed;
        state_->armed = false;
        ++state_->generation;
    }
    state_->changed.Set();
    return wasPending;
}

bool Timer::IsPending() const {
    std::lock_guard lock(state_->mutex);
    return state_->armed;
}

}  // namespace platform
