#include "platform/core/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/thread.h"
#include "platform/core/thread_binding.h"
#include "platform/core/win32_base.h"

namespace platform {

Machine::Machine(MachineOptions options)
    : options_(std::move(options)),
      files_(options_.rootFolder, options_.keepRootFolder),
      clock_(options_.clock, options_.deadlockTimeout),
      os_{options_.version, options_.languageId, options_.codePage},
      debugOutput_(clock_, options_.echoDebugOutput),
      systemLog_("System", clock_),
      kernelLog_("Kernel", clock_),
      namedObjects_(clock_) {
    systemProcess_ = std::make_shared<Process>(nextProcessId_++, "System", files_.SystemFolder());
    nextProcessId_ = 0x100;
    processes_.push_back(systemProcess_);
    modules_.Register("ntdll.dll",
                      {{"RtlGetNtVersionNumbers",
                        reinterpret_cast<ExportedProc>(&win32::RtlGetNtVersionNumbers)}});
}

Machine::~Machine() {
    EndAllPrograms();
    DestroyComponents();
    // Whatever platform thread is still running now sees its waits fail, and can end.
    clock_.Shutdown();
    JoinAllThreads();
}

std::shared_ptr<Process> Machine::CreateProcessRecord(ProcessOptions options) {
    std::lock_guard lock(processesMutex_);
    auto folder = options.moduleFolder.empty() ? files_.ProgramFolder() : options.moduleFolder;
    auto process = std::make_shared<Process>(nextProcessId_, std::move(options.name), folder,
                                             options.declaresCurrentSystem);
    nextProcessId_ += 4;
    processes_.push_back(process);
    return process;
}

std::shared_ptr<Process> Machine::StartProgram(ProcessOptions options, std::function<int()> main) {
    // Held until the program's main thread is known, so that ending every program sees it.
    std::lock_guard starting(programStartMutex_);
    auto process = CreateProcessRecord(std::move(options));
    const std::uint32_t id = process->Id();
    if (endingPrograms_) {
        EndProcess(*process);  // the machine is going: the program ends at its first wait
    }
    Process* raw = process.get();
    process->SetMainThread(
        StartThread(*this, process->Name(), raw, 0, [this, id, raw, main = std::move(main)]() {
            const auto code = static_cast<std::uint32_t>(main());
            // As when a Windows process ends: its handles close, its named objects may go, and
            // its other threads stop where they wait.
            handles_.CloseAllOf(id);
            EndProcess(*raw);
            return code;
        }));
    return process;
}

std::vector<std::shared_ptr<Process>> Machine::Processes() const {
    std::lock_guard lock(processesMutex_);
    return processes_;
}

void Machine::EndProcess(Process& process) {
    clock_.EndProcessWaits(&process);
}

void Machine::EndAllPrograms() {
    {
        std::lock_guard lock(programStartMutex_);
        endingPrograms_ = true;
    }
    // A program may start a thread or another program while it winds down: end and join until
    // no program thread is left unjoined.
    std::vector<ThreadObject*> joined;
    for (bool more = true; more;) {
        more = false;
        std::vector<std::shared_ptr<Process>> programs;
        {
            std::lock_guard lock(processesMutex_);
            for (const auto& process : processes_) {
                if (process != systemProcess_ && process->MainThread() != nullptr) {
                    programs.push_back(process);
                }
            }
        }
        for (const auto& process : programs) {
            EndProcess(*process);
        }
        std::vector<std::shared_ptr<ThreadObject>> threads;
        {
            std::lock_guard lock(threadsMutex_);
            threads = threads_;
        }
        for (const auto& thread : threads) {
            const bool ofProgram = std::any_of(
                programs.begin(), programs.end(),
                [&](const auto& process) { return &thread->OwnerProcess() == process.get(); });
            if (ofProgram &&
                std::find(joined.begin(), joined.end(), thread.get()) == joined.end()) {
                thread->ReapOsThread();
                joined.push_back(thread.get());
                more = true;
            }
        }
    }
}

void Machine::Restart() {
    std::vector<std::function<void(RestartPhase)>> handlers;
    {
        std::lock_guard lock(restartMutex_);
        handlers = restartHandlers_;
    }
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        (*it)(RestartPhase::Stopping);
    }
    registry_.RemoveVolatileKeys();
    for (auto& handler : handlers) {
        handler(RestartPhase::Starting);
    }
}

void Machine::AddRestartHandler(std::function<void(RestartPhase)> handler) {
    std::lock_guard lock(restartMutex_);
    restartHandlers_.push_back(std::move(handler));
}

ThreadId Machine::NewThreadId() {
    std::lock_guard lock(threadsMutex_);
    const ThreadId id = nextThreadId_;
    nextThreadId_ += 4;
    return id;
}

void Machine::TrackThread(std::shared_ptr<ThreadObject> thread) {
    std::vector<std::shared_ptr<ThreadObject>> finished;
    {
        std::lock_guard lock(threadsMutex_);
        auto done = std::stable_partition(threads_.begin(), threads_.end(),
                                          [](const auto& t) { return !t->HasFinished(); });
        finished.assign(done, threads_.end());
        threads_.erase(done, threads_.end());
        threads_.push_back(std::move(thread));
    }
    for (auto& t : finished) {
        t->ReapOsThread();
    }
}

void Machine::JoinAllThreads() {
    std::vector<std::shared_ptr<ThreadObject>> threads;
    {
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads) {
        t->ReapOsThread();
    }
}

void* Machine::FindComponentLocked(std::type_index type) const {
    for (const ComponentSlot& slot : components_) {
        if (slot.type == type) {
            return slot.object;
        }
    }
    return nullptr;
}

void Machine::BeginComponentLocked(std::type_index type) {
    if (std::find(constructing_.begin(), constructing_.end(), type) != constructing_.end()) {
        std::fprintf(stderr, "platform: component %s needs itself while being constructed\n",
                     type.name());
        std::abort();
    }
    constructing_.push_back(type);
}

void Machine::AbandonComponentLocked(std::type_index type) {
    constructing_.erase(std::find(constructing_.begin(), constructing_.end(), type));
}

void Machine::AddComponentLocked(std::type_index type, void* object, void (*destroy)(void*)) {
    AbandonComponentLocked(type);
    components_.push_back(ComponentSlot{type, object, destroy});
}

void Machine::DestroyComponents() {
    for (;;) {
        ComponentSlot slot{typeid(void), nullptr, nullptr};
        {
            std::lock_guard lock(componentsMutex_);
            if (components_.empty()) {
                return;
            }
            slot = components_.back();
            components_.pop_back();
        }
        // Outside the lock: a component may look up the ones still alive while it goes.
        slot.destroy(slot.object);
    }
}

// --- Binding -------------------------------------------------------------------------------------

Machine* TryThisMachine() {
    return detail::CurrentBinding().machine;
}

Machine& ThisMachine() {
    Machine* machine = TryThisMachine();
    if (machine == nullptr) {
        std::fprintf(stderr,
                     "platform: this thread runs on no machine (bind it with MachineScope or "
                     "create it as a platform thread)\n");
        std::abort();
    }
    return *machine;
}

Process& ThisProcess() {
    Machine& machine = ThisMachine();
    Process* process = detail::CurrentBinding().process;
    return process != nullptr ? *process : machine.SystemProcess();
}

struct MachineScope::Saved {
    detail::ThreadBinding previous;
    Machine* machine = nullptr;
    bool addedParticipant = false;
};

MachineScope::MachineScope(Machine& machine, Process* process) : saved_(std::make_unique<Saved>()) {
    detail::ThreadBinding& binding = detail::CurrentBinding();
    saved_->previous = binding;
    saved_->machine = &machine;
    if (binding.participantOf != &machine.Clock()) {
        machine.Clock().AddParticipant();
        saved_->addedParticipant = true;
    }
    if (binding.machine != &machine) {
        binding.threadId = machine.NewThreadId();
    }
    binding.machine = &machine;
    binding.process = process != nullptr ? process : &machine.SystemProcess();
    binding.participantOf = &machine.Clock();
}

MachineScope::~MachineScope() {
    if (saved_->addedParticipant) {
        saved_->machine->Clock().RemoveParticipant();
    }
    detail::CurrentBinding() = saved_->previous;
}

}  // namespace platform
