#pragma once
// The machine's clock and the scheduler behind every platform wait.
//
// Virtual clock: time advances only when every participant thread of the machine is blocked in a
// platform wait (sleep, event, mutex, thread join, timer). It then jumps to the earliest deadline
// and wakes exactly the waits whose deadline came. Every state change that makes a waiter runnable
// happens under the clock's lock and counts the waiter as running at once, so time never jumps
// while a woken thread has not run yet. A participant is a thread created through the platform or
// bound with MachineScope; any other thread that waits joins for the length of its wait.
// If all participants block without a deadline the machine is deadlocked: after the configured real
// time a diagnostic goes to stderr and the process aborts. (A test binds its own thread with
// MachineScope, so that the machine knows the test may still act.)
//
// Real clock: the same interface on std::chrono::steady_clock, for the interactive demo.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class ClockKind { Virtual, Real };

enum class WaitResult { Signaled, Timeout, Failed };

struct WaitOutcome {
    WaitResult result = WaitResult::Failed;
    std::size_t index = 0;  // which object satisfied the wait, when Signaled
};

using ThreadId = std::uint32_t;

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

class Waitable;

namespace detail {
struct WaitBlock;
struct Sleeper;
}  // namespace detail

class Clock {
  public:
    Clock(ClockKind kind, std::chrono::milliseconds deadlockTimeout);
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    ClockKind Kind() const { return kind_; }
    bool IsVirtual() const { return kind_ == ClockKind::Virtual; }

    // Time since the machine booted.
    std::uint64_t Now() const;   // milliseconds
    std::int64_t NowUs() const;  // microseconds

    // Blocks the caller; under the virtual clock other participants run meanwhile.
    // Sleep(0) returns at once. kInfinite sleeps until the machine shuts down.
    void Sleep(std::uint32_t ms);
    void SleepUs(std::int64_t us);
    // Sleeps until the given time since boot (returns at once if it has passed).
    void SleepUntilUs(std::int64_t deadlineUs);
    // Virtual clock: returns once every other participant is blocked in a platform wait, without
    // moving time (a test's "let the machine settle"). To move time, a bound thread sleeps.
    // Real clock: returns at once.
    void RunUntilIdle();

    // --- Interface for platform primitives -------------------------------------------------

    // Absolute deadline (us since boot) for a relative time-out in ms; kInfinite gives kNoDeadline.
    std::int64_t DeadlineAfterMs(std::uint32_t timeoutMs) const;

    // Waits until one of the objects is signalled (its acquisition is done atomically with the
    // wake-up) or the deadline passes. An empty span with a deadline is a sleep.
    WaitOutcome WaitUntil(std::span<Waitable* const> objects, std::int64_t deadlineUs);
    // Waits until all the objects are signalled at once and takes them together.
    WaitOutcome WaitAllUntil(std::span<Waitable* const> objects, std::int64_t deadlineUs);

    // The lock under which every waitable's state changes. Letting go of it wakes the threads
    // whose waits completed while it was held.
    class Guard {
      public:
        explicit Guard(Clock& clock) : clock_(clock), lock_(clock.mutex_) {}
        ~Guard() {
            if (lock_.owns_lock())
                unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        void lock() { lock_.lock(); }
        void unlock() { clock_.UnlockAndWake(lock_); }

      private:
        Clock& clock_;
        std::unique_lock<std::mutex> lock_;
    };
    Guard Lock() { return Guard(*this); }

    // Participant bookkeeping for platform threads and MachineScope bindings.
    void AddParticipant();
    void RemoveParticipant();
    void RemoveParticipantLocked();

    // Fails every current and later wait (sleeps return at once), so stray threads can end.
    void Shutdown();
    bool IsShutDown() const;
    // As Shutdown, for the threads of one process only (its program has ended); `process` is the
    // identity its threads are bound with.
    void EndProcessWaits(const void* process);
    bool HasProcessEnded(const void* process) const;

    // Number of participants currently counted (for diagnostics and tests).
    int Participants() const;

    // While alive, the calling participant blocks on something outside the machine (a host file,
    // a pseudo-terminal) and stops counting, so virtual time may pass meanwhile; a machine whose
    // other threads all wait forever is then waiting for that outside input, not deadlocked.
    class ExternalWait {
      public:
        explicit ExternalWait(Clock& clock);
        ~ExternalWait();
        ExternalWait(const ExternalWait&) = delete;
        ExternalWait& operator=(const ExternalWait&) = delete;

      private:
        Clock& clock_;
        bool wasParticipant_;
    };

  private:
    friend class Waitable;

    enum class WaitKind { Any, All, Idle };
    WaitOutcome Wait(std::span<Waitable* const> objects, std::int64_t deadlineUs, WaitKind kind);
    // Takes what the wait asks for when it can have it now (trigger: the object that changed).
    static bool SatisfyLocked(detail::WaitBlock& block, Waitable* trigger, std::size_t& index);
    static bool TakeLocked(std::span<Waitable* const> objects, bool all, ThreadId thread,
                           std::size_t& index);
    void CompleteLocked(detail::WaitBlock& block, WaitResult result, std::size_t index);
    // Sleepers are pooled and live as long as the clock, so a wake may reach one after its wait
    // has ended (the next wait on it then wakes once for nothing and looks again).
    detail::Sleeper* TakeSleeperLocked();
    void ReturnSleeperLocked(detail::Sleeper* sleeper);
    void QueueWakeLocked(detail::Sleeper& sleeper);
    void UnlockAndWake(std::unique_lock<std::mutex>& lock);
    void LinkLocked(detail::WaitBlock& block);
    void UnlinkLocked(detail::WaitBlock& block);
    void MaybeAdvanceLocked();
    void CheckDeadlockLocked();
    std::int64_t RealNowUs() const;

    const ClockKind kind_;
    const std::chrono::milliseconds deadlockTimeout_;
    const std::chrono::steady_clock::time_point realBoot_;

    mutable std::mutex mutex_;
    std::atomic<std::int64_t> virtualNowUs_{0};  // written under mutex_, read freely
    int participants_ = 0;
    int blocked_ = 0;
    int externalWaits_ = 0;
    bool shutdown_ = false;
    std::vector<const void*> endedProcesses_;
    // Current waits in arrival order (intrusive: a wait allocates nothing).
    detail::WaitBlock* firstWait_ = nullptr;
    detail::WaitBlock* lastWait_ = nullptr;
    // One sleeper for each thread that waits at once; the pool only grows.
    std::vector<std::unique_ptr<detail::Sleeper>> sleepers_;
    detail::Sleeper* freeSleepers_ = nullptr;
    detail::Sleeper* pendingWakes_ = nullptr;  // to wake once the lock is let go
    bool stalled_ = false;
    std::chrono::steady_clock::time_point stalledSince_{};
};

}  // namespace platform
