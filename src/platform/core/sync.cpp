#include "platform/core/sync.h"

#include <vector>

#include "platform/core/machine.h"
#include "platform/core/thread.h"

namespace platform {

Waitable::Waitable(Clock& clock) : clock_(clock) {}

Waitable::~Waitable() = default;

void Waitable::WakeWaitersLocked() {
    // Completing a wait takes it out of waiters_, so the index stays put after a completion.
    std::size_t i = 0;
    while (i < waiters_.size()) {
        detail::WaitBlock& block = *waiters_[i];
        std::size_t index = 0;
        if (!Clock::SatisfyLocked(block, this, index)) {
            ++i;
            continue;
        }
        clock_.CompleteLocked(block, WaitResult::Signaled, index);
    }
}

// --- Event ---------------------------------------------------------------------------------------

Event::Event(Clock& clock, EventType type, bool initiallySignaled)
    : Waitable(clock), type_(type), signaled_(initiallySignaled) {}

Event::Event(EventType type, bool initiallySignaled)
    : Event(ThisMachine().Clock(), type, initiallySignaled) {}

void Event::Set() {
    auto lock = GetClock().Lock();
    signaled_ = true;
    WakeWaitersLocked();
}

void Event::Reset() {
    auto lock = GetClock().Lock();
    signaled_ = false;
}

bool Event::IsSet() const {
    auto lock = GetClock().Lock();
    return signaled_;
}

WaitResult Event::Wait(std::uint32_t timeoutMs) {
    return WaitForSingle(*this, timeoutMs);
}

bool Event::IsSignaledForLocked(ThreadId) const {
    return signaled_;
}

void Event::AcquireLocked(ThreadId) {
    if (type_ == EventType::AutoReset) {
        signaled_ = false;
    }
}

// --- Mutex ---------------------------------------------------------------------------------------

Mutex::Mutex(Clock& clock, bool initiallyOwned) : Waitable(clock) {
    if (initiallyOwned) {
        owner_ = CurrentThreadId();
        recursion_ = 1;
    }
}

WaitResult Mutex::Lock(std::uint32_t timeoutMs) {
    return WaitForSingle(*this, timeoutMs);
}

bool Mutex::Release() {
    auto lock = GetClock().Lock();
    if (recursion_ == 0 || owner_ != CurrentThreadId()) {
        return false;
    }
    if (--recursion_ == 0) {
        owner_ = 0;
        WakeWaitersLocked();
    }
    return true;
}

ThreadId Mutex::Owner() const {
    auto lock = GetClock().Lock();
    return owner_;
}

bool Mutex::IsSignaledForLocked(ThreadId waiter) const {
    return recursion_ == 0 || owner_ == waiter;
}

void Mutex::AcquireLocked(ThreadId waiter) {
    owner_ = waiter;
    ++recursion_;
}

// --- Semaphore -----------------------------------------------------------------------------------

Semaphore::Semaphore(Clock& clock, std::int32_t initialCount, std::int32_t maximumCount)
    : Waitable(clock), count_(initialCount), maximum_(maximumCount) {}

bool Semaphore::Release(std::int32_t count, std::int32_t* previousCount) {
    auto lock = GetClock().Lock();
    if (count <= 0 || count > maximum_ - count_) {
        return false;
    }
    if (previousCount != nullptr) {
        *previousCount = count_;
    }
    count_ += count;
    WakeWaitersLocked();
    return true;
}

std::int32_t Semaphore::Count() const {
    auto lock = GetClock().Lock();
    return count_;
}

bool Semaphore::IsSignaledForLocked(ThreadId) const {
    return count_ > 0;
}

void Semaphore::AcquireLocked(ThreadId) {
    --count_;
}

// --- FastMutex -----------------------------------------------------------------------------------

FastMutex::FastMutex(Clock& clock) : free_(clock, EventType::AutoReset, true) {}

void FastMutex::Acquire() {
    free_.Wait(kInfinite);
}

bool FastMutex::TryAcquire() {
    return free_.Wait(0) == WaitResult::Signaled;
}

void FastMutex::Release() {
    free_.Set();
}

// --- Waits ---------------------------------------------------------------------------------------

WaitResult WaitForSingle(Waitable& object, std::uint32_t timeoutMs) {
    Waitable* objects[] = {&object};
    Clock& clock = object.GetClock();
    return clock.WaitUntil(objects, clock.DeadlineAfterMs(timeoutMs)).result;
}

namespace {
// The clock all objects share; null for an empty span, a null entry or mixed machines.
Clock* CommonClock(std::span<Waitable* const> objects) {
    if (objects.empty() || objects[0] == nullptr) {
        return nullptr;
    }
    Clock& clock = objects[0]->GetClock();
    for (Waitable* object : objects) {
        if (object == nullptr || &object->GetClock() != &clock) {
            return nullptr;
        }
    }
    return &clock;
}
}  // namespace

WaitOutcome WaitForAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
    Clock* clock = CommonClock(objects);
    if (clock == nullptr) {
        return {WaitResult::Failed, 0};
    }
    return clock->WaitUntil(objects, clock->DeadlineAfterMs(timeoutMs));
}

WaitResult WaitForAll(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
    Clock* clock = CommonClock(objects);
    if (clock == nullptr) {
        return WaitResult::Failed;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            if (objects[i] == objects[j]) {
                return WaitResult::Failed;  // one object cannot be taken twice at once
            }
        }
    }
    return clock->WaitAllUntil(objects, clock->DeadlineAfterMs(timeoutMs)).result;
}

}  // namespace platform
