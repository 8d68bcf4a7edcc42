#pragma once
// Platform threads: real threads that belong to a machine and a process, count as participants of
// the machine's clock, inherit the creator's binding and are joined through a platform wait.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/sync.h"

namespace platform {

class Machine;
class Process;

// The kernel object of a thread: signalled once its body has returned.
class ThreadObject : public Waitable, public std::enable_shared_from_this<ThreadObject> {
  public:
    ThreadObject(Machine& machine, ThreadId id, std::string name, Process& process, int priority);
    ~ThreadObject() override;

    ThreadId Id() const { return id_; }
    const std::string& Name() const { return name_; }
    Process& OwnerProcess() const { return process_; }
    Machine& OwnerMachine() const { return machine_; }
    int Priority() const { return priority_.load(); }
    void SetPriority(int priority) { priority_.store(priority); }
    bool HasFinished() const;
    // A thread started suspended holds before its body until resumed; returns the suspend count
    // before the call (0 when it was already running).
    std::uint32_t Resume();
    std::uint32_t ExitCode() const;  // valid once finished

    // Joins the underlying OS thread once it has finished (at most once; never from itself).
    void ReapOsThread();

    const char* KindName() const override { return "thread"; }

  protected:
    bool IsSignaledForLocked(ThreadId waiter) const override;
    void AcquireLocked(ThreadId) override {}

  private:
    friend std::shared_ptr<ThreadObject> StartThread(Machine&, std::string, Process*, int,
                                                     std::function<std::uint32_t()>, bool);
    void Run(const std::function<std::uint32_t()>& body);

    Machine& machine_;
    const ThreadId id_;
    const std::string name_;
    Process& process_;
    std::atomic<int> priority_;
    std::unique_ptr<Event> startGate_;  // opened when the suspend count drops to 0
    std::mutex suspendMutex_;
    std::uint32_t suspendCount_ = 0;
    bool finished_ = false;  // under the clock lock
    std::uint32_t exitCode_ = 0;
    std::mutex osThreadMutex_;
    std::thread osThread_;
};

// Starts a platform thread on the machine, in the given process (null: the caller's process, or the
// machine's system process for an unbound caller). The body's result is the exit code. A suspended
// thread runs its body only once resumed.
std::shared_ptr<ThreadObject> StartThread(Machine& machine, std::string name, Process* process,
                                          int priority, std::function<std::uint32_t()> body,
                                          bool suspended = false);

// RAII owner of a platform thread: joins on destruction.
class Thread {
  public:
    Thread() = default;
    // A thread of the machine's own (system process): it outlives the programs that caused it.
    Thread(Machine& machine, std::string name, std::function<void()> body);
    // On the machine the calling thread is bound to, in the caller's process.
    Thread(std::string name, std::function<void()> body);
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    // Platform wait for the thread's end; Timeout leaves it running (still owned).
    WaitResult Join(std::uint32_t timeoutMs = kInfinite);
    bool Joinable() const { return object_ != nullptr && !joined_; }
    ThreadId Id() const;
    void SetPriority(int priority);
    int Priority() const;
    ThreadObject& Object() const { return *object_; }
    std::shared_ptr<ThreadObject> Share() const { return object_; }

  private:
    std::shared_ptr<ThreadObject> object_;
    bool joined_ = false;
};

// Id of the calling thread: its platform id when bound, else a stable id of its own.
ThreadId CurrentThreadId();

}  // namespace platform
