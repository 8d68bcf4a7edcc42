#include "platform/core/thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/core/machine.h"
#include "platform/core/thread_binding.h"

namespace platform {

namespace detail {

ThreadBinding& CurrentBinding() {
    thread_local ThreadBinding binding;
    return binding;
}

}  // namespace detail

ThreadId CurrentThreadId() {
    detail::ThreadBinding& binding = detail::CurrentBinding();
    if (binding.threadId == 0) {
        // Threads never bound to a machine still need distinct ids (mutex ownership).
        static std::atomic<ThreadId> nextUnbound{0x40000000u};
        binding.threadId = nextUnbound.fetch_add(4);
    }
    return binding.threadId;
}

// --- ThreadObject --------------------------------------------------------------------------------

ThreadObject::ThreadObject(Machine& machine, ThreadId id, std::string name, Process& process,
                           int priority)
    : Waitable(machine.Clock()),
      machine_(machine),
      id_(id),
      name_(std::move(name)),
      process_(process),
      priority_(priority) {}

ThreadObject::~ThreadObject() {
    std::lock_guard lock(osThreadMutex_);
    if (osThread_.joinable()) {
        if (osThread_.get_id() == std::this_thread::get_id()) {
            osThread_.detach();  // the last owner let go on the thread itself
        } else {
            osThread_.join();
        }
    }
}

bool ThreadObject::HasFinished() const {
    auto lock = GetClock().Lock();
    return finished_;
}

std::uint32_t ThreadObject::ExitCode() const {
    auto lock = GetClock().Lock();
    return exitCode_;
}

bool ThreadObject::IsSignaledForLocked(ThreadId) const {
    return finished_;
}

void ThreadObject::ReapOsThread() {
    std::lock_guard lock(osThreadMutex_);
    if (osThread_.joinable() && osThread_.get_id() != std::this_thread::get_id()) {
        osThread_.join();
    }
}

std::uint32_t ThreadObject::Resume() {
    std::lock_guard lock(suspendMutex_);
    if (suspendCount_ == 0) {
        return 0;
    }
    if (--suspendCount_ == 0) {
        startGate_->Set();
    }
    return suspendCount_ + 1;
}

void ThreadObject::Run(const std::function<std::uint32_t()>& body) {
    detail::ThreadBinding& binding = detail::CurrentBinding();
    binding.machine = &machine_;
    binding.process = &process_;
    binding.thread = this;
    binding.participantOf = &machine_.Clock();
    binding.threadId = id_;

    // A thread never resumed before the machine shuts down ends without running its body.
    const bool released = startGate_ == nullptr || startGate_->Wait() == WaitResult::Signaled;
    std::uint32_t code = 0;
    try {
        code = released ? body() : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "platform: unhandled exception in thread %u \"%s\": %s\n", id_,
                     name_.c_str(), error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "platform: unhandled exception in thread %u \"%s\"\n", id_,
                     name_.c_str());
        std::abort();
    }

    auto lock = GetClock().Lock();
    exitCode_ = code;
    finished_ = true;
    WakeWaitersLocked();
    // Joiners are runnable before this thread stops counting, so time cannot jump in between.
    GetClock().RemoveParticipantLocked();
    binding = detail::ThreadBinding{};
}

std::shared_ptr<ThreadObject> StartThread(Machine& machine, std::string name, Process* process,
                                          int priority, std::function<std::uint32_t()> body,
                                          bool suspended) {
    const detail::ThreadBinding& caller = detail::CurrentBinding();
    if (process == nullptr) {
        process = (caller.machine == &machine && caller.process != nullptr)
                      ? caller.process
                      : &machine.SystemProcess();
    }
    auto object = std::make_shared<ThreadObject>(machine, machine.NewThreadId(), std::move(name),
                                                 *process, priority);
    if (suspended) {
        object->startGate_ = std::make_unique<Event>(machine.Clock(), EventType::ManualReset);
        object->suspendCount_ = 1;
    }
    // Counted before it exists, so time cannot move before the new thread has started.
    machine.Clock().AddParticipant();
    machine.TrackThread(object);
    ThreadObject* raw = object.get();  // kept alive by the machine until reaped
    try {
        std::lock_guard lock(raw->osThreadMutex_);
        raw->osThread_ = std::thread([raw, body = std::move(body)]() { raw->Run(body); });
    } catch (...) {
        // No thread: it must not hold time still, and its joiners must not wait for it.
        auto lock = machine.Clock().Lock();
        raw->finished_ = true;
        raw->exitCode_ = 0xFFFFFFFFu;
        raw->WakeWaitersLocked();
        machine.Clock().RemoveParticipantLocked();
        throw;
    }
    return object;
}

// --- Thread --------------------------------------------------------------------------------------

namespace {

std::function<std::uint32_t()> WithoutExitCode(std::function<void()> body) {
    return [body = std::move(body)]() {
        body();
        return std::uint32_t{0};
    };
}

}  // namespace

Thread::Thread(Machine& machine, std::string name, std::function<void()> body)
    : object_(StartThread(machine, std::move(name), &machine.SystemProcess(), 0,
                          WithoutExitCode(std::move(body)))) {}

Thread::Thread(std::string name, std::function<void()> body)
    : object_(StartThread(ThisMachine(), std::move(name), nullptr, 0,
                          WithoutExitCode(std::move(body)))) {}

Thread::Thread(Thread&& other) noexcept
    : object_(std::move(other.object_)), joined_(std::exchange(other.joined_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (Joinable()) {
            Join();
        }
        object_ = std::move(other.object_);
        joined_ = std::exchange(other.joined_, false);
    }
    return *this;
}

Thread::~Thread() {
    if (!Joinable()) {
        return;
    }
    if (object_->Id() == CurrentThreadId()) {
        return;  // a thread cannot join itself; the machine reaps it
    }
    Join();
}

WaitResult Thread::Join(std::uint32_t timeoutMs) {
    if (object_ == nullptr) {
        return WaitResult::Failed;
    }
    if (joined_) {
        return WaitResult::Signaled;
    }
    const WaitResult result = WaitForSingle(*object_, timeoutMs);
    if (result == WaitResult::Signaled) {
        object_->ReapOsThread();
        joined_ = true;
    }
    return result;
}

ThreadId Thread::Id() const {
    return object_ ? object_->Id() : 0;
}

void Thread::SetPriority(int priority) {
    if (object_) {
        object_->SetPriority(priority);
    }
}

int Thread::Priority() const {
    return object_ ? object_->Priority() : 0;
}

}  // namespace platform
