#include "platform/core/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/core/thread_binding.h"

namespace platform {
namespace detail {

// Where one waiting thread sleeps. Signal may come from a thread that no longer holds the clock's
// lock, so the sleeper carries its own.
struct Sleeper {
    void Signal() {
        {
            std::lock_guard lock(mutex);
            signaled = true;
        }
        wake.notify_one();
    }
    // Returns when signalled or at `until`.
    template <class TimePoint>
    void SleepUntil(TimePoint until) {
        std::unique_lock lock(mutex);
        wake.wait_until(lock, until, [this] { return signaled; });
        signaled = false;
    }
    void Sleep() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return signaled; });
        signaled = false;
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool signaled = false;
    // Pool and wake-list links, under the clock's lock; queuedForWake also tells the thread that
    // wakes the list when it may no longer follow nextWake.
    std::atomic<bool> queuedForWake{false};
    Sleeper* nextWake = nullptr;
    Sleeper* nextFree = nullptr;
};

struct WaitBlock {
    Sleeper* sleeper = nullptr;
    std::span<Waitable* const> objects;  // the caller's, alive for the wait
    WaitBlock* previous = nullptr;
    WaitBlock* next = nullptr;
    std::int64_t deadlineUs = kNoDeadline;
    ThreadId thread = 0;
    const void* process = nullptr;  // the waiter's process binding
    const char* threadName = "";    // for the deadlock report
    bool all = false;               // every object at once
    bool done = false;
    bool counted = false;   // counted in blocked_
    bool sleeping = false;  // the waiter let go of the clock's lock and sleeps, or is about to
    WaitOutcome outcome;
};

}  // namespace detail

namespace {
// How often a waiting thread looks at the deadlock watch under the virtual clock (real time).
constexpr auto kWatchInterval = std::chrono::milliseconds(100);
}  // namespace

Clock::Clock(ClockKind kind, std::chrono::milliseconds deadlockTimeout)
    : kind_(kind), deadlockTimeout_(deadlockTimeout), realBoot_(std::chrono::steady_clock::now()) {}

Clock::~Clock() = default;

std::int64_t Clock::RealNowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 realBoot_)
        .count();
}

std::int64_t Clock::NowUs() const {
    if (!IsVirtual()) {
        return RealNowUs();
    }
    return virtualNowUs_.load(std::memory_order_acquire);
}

std::uint64_t Clock::Now() const {
    return static_cast<std::uint64_t>(NowUs() / 1000);
}

std::int64_t Clock::DeadlineAfterMs(std::uint32_t timeoutMs) const {
    if (timeoutMs == kInfinite) {
        return kNoDeadline;
    }
    return NowUs() + static_cast<std::int64_t>(timeoutMs) * 1000;
}

void Clock::Sleep(std::uint32_t ms) {
    if (ms == 0) {
        return;
    }
    SleepUntilUs(DeadlineAfterMs(ms));
}

void Clock::SleepUs(std::int64_t us) {
    if (us <= 0) {
        return;
    }
    SleepUntilUs(NowUs() + us);
}

void Clock::SleepUntilUs(std::int64_t deadlineUs) {
    WaitUntil({}, deadlineUs);
}

void Clock::AddParticipant() {
    std::lock_guard lock(mutex_);
    ++participants_;
}

void Clock::RemoveParticipant() {
    Guard lock(*this);
    RemoveParticipantLocked();
}

void Clock::RemoveParticipantLocked() {
    --participants_;
    MaybeAdvanceLocked();
}

Clock::ExternalWait::ExternalWait(Clock& clock) : clock_(clock) {
    detail::ThreadBinding& binding = detail::CurrentBinding();
    wasParticipant_ = binding.participantOf == &clock;
    Guard lock(clock);
    ++clock.externalWaits_;
    if (wasParticipant_) {
        binding.participantOf = nullptr;
        clock.RemoveParticipantLocked();
    }
}

Clock::ExternalWait::~ExternalWait() {
    std::lock_guard lock(clock_.mutex_);
    --clock_.externalWaits_;
    if (wasParticipant_) {
        ++clock_.participants_;
        detail::CurrentBinding().participantOf = &clock_;
    }
}

int Clock::Participants() const {
    std::lock_guard lock(mutex_);
    return participants_;
}

bool Clock::IsShutDown() const {
    std::lock_guard lock(mutex_);
    return shutdown_;
}

void Clock::Shutdown() {
    Guard lock(*this);
    shutdown_ = true;
    while (firstWait_ != nullptr) {
        CompleteLocked(*firstWait_, WaitResult::Failed, 0);
    }
}

void Clock::EndProcessWaits(const void* process) {
    Guard lock(*this);
    if (std::find(endedProcesses_.begin(), endedProcesses_.end(), process) ==
        endedProcesses_.end()) {
        endedProcesses_.push_back(process);
    }
    for (detail::WaitBlock* block = firstWait_; block != nullptr;) {
        detail::WaitBlock* next = block->next;
        if (block->process == process) {
            CompleteLocked(*block, WaitResult::Failed, 0);
        }
        block = next;
    }
}

bool Clock::HasProcessEnded(const void* process) const {
    std::lock_guard lock(mutex_);
    return std::find(endedProcesses_.begin(), endedProcesses_.end(), process) !=
           endedProcesses_.end();
}

WaitOutcome Clock::WaitUntil(std::span<Waitable* const> objects, std::int64_t deadlineUs) {
    return Wait(objects, deadlineUs, WaitKind::Any);
}

WaitOutcome Clock::WaitAllUntil(std::span<Waitable* const> objects, std::int64_t deadlineUs) {
    return Wait(objects, deadlineUs, WaitKind::All);
}

void Clock::RunUntilIdle() {
    if (IsVirtual()) {
        Wait({}, NowUs(), WaitKind::Idle);
    }
}

bool Clock::TakeLocked(std::span<Waitable* const> objects, bool all, ThreadId thread,
                       std::size_t& index) {
    if (!all) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsSignaledForLocked(thread)) {
                objects[i]->AcquireLocked(thread);
                index = i;
                return true;
            }
        }
        return false;
    }
    if (objects.empty()) {
        return false;
    }
    for (Waitable* object : objects) {
        if (!object->IsSignaledForLocked(thread)) {
            return false;
        }
    }
    for (Waitable* object : objects) {
        object->AcquireLocked(thread);
    }
    index = 0;
    return true;
}

bool Clock::SatisfyLocked(detail::WaitBlock& block, Waitable* trigger, std::size_t& index) {
    if (block.all) {
        return TakeLocked(block.objects, true, block.thread, index);
    }
    if (!trigger->IsSignaledForLocked(block.thread)) {
        return false;  // a mutex may be free for its owner's recursive wait only
    }
    trigger->AcquireLocked(block.thread);
    index = static_cast<std::size_t>(
        std::find(block.objects.begin(), block.objects.end(), trigger) - block.objects.begin());
    return true;
}

WaitOutcome Clock::Wait(std::span<Waitable* const> objects, std::int64_t deadlineUs,
                        WaitKind kind) {
    detail::ThreadBinding& binding = detail::CurrentBinding();
    const ThreadId self = CurrentThreadId();
    Guard lock(*this);
    const void* process = binding.process;
    if (shutdown_ || (process != nullptr && !endedProcesses_.empty() &&
                      std::find(endedProcesses_.begin(), endedProcesses_.end(), process) !=
                          endedProcesses_.end())) {
        return {WaitResult::Failed, 0};
    }
    std::size_t index = 0;
    if (TakeLocked(objects, kind == WaitKind::All, self, index)) {
        return {WaitResult::Signaled, index};
    }
    const std::int64_t now = IsVirtual() ? virtualNowUs_.load() : RealNowUs();
    if (kind == WaitKind::Idle) {
        deadlineUs = now;  // due as soon as everyone else blocks; time stays where it is
    } else if (deadlineUs <= now) {
        return {WaitResult::Timeout, 0};
    }

    // A thread that is not a participant joins for the length of its wait, so that its deadline
    // can move time and its wake-up holds time still until it has run.
    const bool temporary = binding.participantOf != this;
    if (temporary) {
        ++participants_;
    }

    detail::WaitBlock block;
    block.sleeper = TakeSleeperLocked();
    block.objects = objects;
    block.all = kind == WaitKind::All;
    block.deadlineUs = deadlineUs;
    block.thread = self;
    block.process = process;
    if (binding.thread != nullptr) {
        block.threadName = binding.thread->Name().c_str();
    }
    for (Waitable* object : objects) {
        object->waiters_.push_back(&block);
    }
    LinkLocked(block);
    block.counted = true;
    ++blocked_;
    MaybeAdvanceLocked();

    while (!block.done) {
        block.sleeping = true;
        lock.unlock();
        if (IsVirtual()) {
            block.sleeper->SleepUntil(std::chrono::steady_clock::now() + kWatchInterval);
        } else if (deadlineUs == kNoDeadline) {
            block.sleeper->Sleep();
        } else {
            block.sleeper->SleepUntil(realBoot_ + std::chrono::microseconds(deadlineUs));
        }
        lock.lock();
        block.sleeping = false;
        if (block.done) {
            break;
        }
        if (IsVirtual()) {
            CheckDeadlockLocked();
        } else if (deadlineUs != kNoDeadline && RealNowUs() >= deadlineUs) {
            CompleteLocked(block, WaitResult::Timeout, 0);
        }
    }
    ReturnSleeperLocked(block.sleeper);

    if (temporary) {
        --participants_;
        MaybeAdvanceLocked();
    }
    return block.outcome;
}

void Clock::CompleteLocked(detail::WaitBlock& block, WaitResult result, std::size_t index) {
    block.done = true;
    block.outcome = {result, index};
    for (Waitable* object : block.objects) {
        auto& list = object->waiters_;
        list.erase(std::remove(list.begin(), list.end(), &block), list.end());
    }
    UnlinkLocked(block);
    if (block.counted) {
        block.counted = false;
        --blocked_;
    }
    // A waiter that is not asleep is the thread completing its own wait.
    if (block.sleeping) {
        QueueWakeLocked(*block.sleeper);
    }
}

detail::Sleeper* Clock::TakeSleeperLocked() {
    if (freeSleepers_ == nullptr) {
        sleepers_.push_back(std::make_unique<detail::Sleeper>());
        return sleepers_.back().get();
    }
    detail::Sleeper* sleeper = freeSleepers_;
    freeSleepers_ = sleeper->nextFree;
    return sleeper;
}

void Clock::ReturnSleeperLocked(detail::Sleeper* sleeper) {
    sleeper->nextFree = freeSleepers_;
    freeSleepers_ = sleeper;
}

void Clock::QueueWakeLocked(detail::Sleeper& sleeper) {
    // Already queued: the wake to come follows this completion, so it covers it.
    if (sleeper.queuedForWake.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    sleeper.nextWake = pendingWakes_;
    pendingWakes_ = &sleeper;
}

void Clock::UnlockAndWake(std::unique_lock<std::mutex>& lock) {
    detail::Sleeper* next = std::exchange(pendingWakes_, nullptr);
    lock.unlock();
    while (next != nullptr) {
        detail::Sleeper* sleeper = next;
        next = sleeper->nextWake;
        // From here a completion may queue it again (and rewrite nextWake); this wake comes after
        // that completion's changes, so none is lost.
        sleeper->queuedForWake.store(false, std::memory_order_release);
        sleeper->Signal();
    }
}

void Clock::LinkLocked(detail::WaitBlock& block) {
    block.previous = lastWait_;
    block.next = nullptr;
    (lastWait_ != nullptr ? lastWait_->next : firstWait_) = &block;
    lastWait_ = &block;
}

void Clock::UnlinkLocked(detail::WaitBlock& block) {
    (block.previous != nullptr ? block.previous->next : firstWait_) = block.next;
    (block.next != nullptr ? block.next->previous : lastWait_) = block.previous;
    block.previous = block.next = nullptr;
}

void Clock::MaybeAdvanceLocked() {
    if (!IsVirtual()) {
        return;
    }
    if (participants_ <= 0 || blocked_ < participants_) {
        stalled_ = false;
        return;
    }
    std::int64_t earliest = kNoDeadline;
    for (const detail::WaitBlock* block = firstWait_; block != nullptr; block = block->next) {
        earliest = std::min(earliest, block->deadlineUs);
    }
    if (earliest == kNoDeadline) {
        if (!stalled_) {
            stalled_ = true;
            stalledSince_ = std::chrono::steady_clock::now();
        }
        return;
    }
    stalled_ = false;
    const std::int64_t now = std::max(virtualNowUs_.load(), earliest);
    virtualNowUs_.store(now, std::memory_order_release);
    // Wake every wait whose deadline came, in arrival order.
    for (detail::WaitBlock* block = firstWait_; block != nullptr;) {
        detail::WaitBlock* next = block->next;
        if (block->deadlineUs <= now) {
            CompleteLocked(*block, WaitResult::Timeout, 0);
        }
        block = next;
    }
}

void Clock::CheckDeadlockLocked() {
    MaybeAdvanceLocked();
    if (!stalled_ || externalWaits_ > 0 ||
        std::chrono::steady_clock::now() - stalledSince_ < deadlockTimeout_) {
        return;
    }
    std::fprintf(stderr,
                 "platform: deadlock at virtual time %lld us: all %d participant threads wait "
                 "with no time-out\n",
                 static_cast<long long>(virtualNowUs_.load()), participants_);
    for (const detail::WaitBlock* block = firstWait_; block != nullptr; block = block->next) {
        std::fprintf(stderr, "  thread %u \"%s\" waits on", block->thread, block->threadName);
        if (block->objects.empty()) {
            std::fprintf(stderr, " nothing (sleep)");
        }
        for (const Waitable* object : block->objects) {
            std::fprintf(stderr, " %s@%p", object->KindName(), static_cast<const void*>(object));
        }
        std::fprintf(stderr, "\n");
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
