#pragma once
// Waitable objects: events (manual and auto reset), mutexes owned by a thread, semaphores and a
// non-recursive fast mutex, with Windows wait semantics (an auto-reset event or a mutex is taken
// by exactly one waiter, in arrival order, atomically with its wake-up).

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/clock.h"

namespace platform {

class Waitable {
  public:
    explicit Waitable(Clock& clock);
    virtual ~Waitable();
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    Clock& GetClock() const { return clock_; }

    // For diagnostics ("event", "mutex", ...).
    virtual const char* KindName() const = 0;

  protected:
    friend class Clock;

    // Both are called with the clock's lock held.
    virtual bool IsSignaledForLocked(ThreadId waiter) const = 0;
    virtual void AcquireLocked(ThreadId waiter) = 0;

    // Call with the clock's lock held after the object may have become signalled: satisfies
    // waiting threads in arrival order while the object stays signalled.
    void WakeWaitersLocked();

  private:
    Clock& clock_;
    std::vector<detail::WaitBlock*> waiters_;
};

enum class EventType { ManualReset, AutoReset };

class Event : public Waitable {
  public:
    Event(Clock& clock, EventType type, bool initiallySignaled = false);
    // On the clock of the machine the calling thread is bound to.
    explicit Event(EventType type = EventType::ManualReset, bool initiallySignaled = false);

    void Set();
    void Reset();
    bool IsSet() const;
    EventType Type() const { return type_; }
    WaitResult Wait(std::uint32_t timeoutMs = kInfinite);

    const char* KindName() const override { return "event"; }

  protected:
    bool IsSignaledForLocked(ThreadId waiter) const override;
    void AcquireLocked(ThreadId waiter) override;

  private:
    const EventType type_;
    bool signaled_;
};

// A recursive mutex owned by a thread (the Win32 mutex and the kernel mutex).
class Mutex : public Waitable {
  public:
    explicit Mutex(Clock& clock, bool initiallyOwned = false);

    WaitResult Lock(std::uint32_t timeoutMs = kInfinite);
    // False when the calling thread does not own the mutex.
    bool Release();
    ThreadId Owner() const;  // 0 when free

    const char* KindName() const override { return "mutex"; }

  protected:
    bool IsSignaledForLocked(ThreadId waiter) const override;
    void AcquireLocked(ThreadId waiter) override;

  private:
    ThreadId owner_ = 0;
    std::uint32_t recursion_ = 0;
};

class Semaphore : public Waitable {
  public:
    Semaphore(Clock& clock, std::int32_t initialCount, std::int32_t maximumCount);

    // False (nothing changed) when count would exceed the maximum or is not positive.
    bool Release(std::int32_t count = 1, std::int32_t* previousCount = nullptr);
    std::int32_t Count() const;

    const char* KindName() const override { return "semaphore"; }

  protected:
    bool IsSignaledForLocked(ThreadId waiter) const override;
    void AcquireLocked(ThreadId waiter) override;

  private:
    std::int32_t count_;
    const std::int32_t maximum_;
};

// Non-recursive mutex in the shape of the kernel's fast mutex; waits go through the clock.
class FastMutex {
  public:
    explicit FastMutex(Clock& clock);
    void Acquire();
    bool TryAcquire();
    void Release();

  private:
    Event free_;
};

// A platform wait on one object (timeout in ms or kInfinite).
WaitResult WaitForSingle(Waitable& object, std::uint32_t timeoutMs);
// Waits for the first of several objects of one machine; Failed for an empty span, null entries or
// objects of different machines.
WaitOutcome WaitForAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs);
// Waits until every object is signalled at the same moment and takes them all together; Failed
// also when one object appears twice.
WaitResult WaitForAll(std::span<Waitable* const> objects, std::uint32_t timeoutMs);

}  // namespace platform
