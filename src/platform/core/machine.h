#pragma once
// One simulated computer. Later layers (device tree, USB bus, HID class, desktop, services) live in
// its typed component store, so the core depends on none of them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/debug_output.h"
#include "platform/core/event_log.h"
#include "platform/core/file_locations.h"
#include "platform/core/handle_table.h"
#include "platform/core/module_table.h"
#include "platform/core/named_objects.h"
#include "platform/core/os_identity.h"
#include "platform/core/process.h"
#include "platform/core/registry.h"

namespace platform {

class ThreadObject;

struct MachineOptions {
    ClockKind clock = ClockKind::Virtual;
    WindowsVersion version{};  // 10.0.19045
    std::uint16_t languageId = 1033;
    std::uint16_t codePage = 1252;  // the ANSI code page (GetACP)
    std::filesystem::path rootFolder;  // empty: a fresh temporary folder
    bool keepRootFolder = false;       // keep the fresh temporary folder after the machine
    std::chrono::milliseconds deadlockTimeout{5000};  // real time before a stall aborts
    bool echoDebugOutput = false;                     // copy debug output to stderr
};

class Machine {
  public:
    explicit Machine(MachineOptions options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    platform::Clock& Clock() { return clock_; }
    platform::Registry& Registry() { return registry_; }
    const OsIdentity& Os() const { return os_; }
    platform::DebugOutput& DebugOutput() { return debugOutput_; }
    EventLog& SystemEventLog() { return systemLog_; }
    EventLog& KernelEventLog() { return kernelLog_; }
    platform::NamedObjects& NamedObjects() { return namedObjects_; }
    HandleTable& Handles() { return handles_; }
    ModuleTable& Modules() { return modules_; }
    FileLocations& Files() { return files_; }
    const MachineOptions& Options() const { return options_; }

    // The process that kernel code and bound test threads belong to unless told otherwise.
    Process& SystemProcess() { return *systemProcess_; }
    // A process record without a program (for binding a test thread to it).
    std::shared_ptr<Process> CreateProcessRecord(ProcessOptions options);
    // Runs main on a new platform thread of a new process; its result is the exit code. When main
    // returns, the handles the process opened are closed.
    std::shared_ptr<Process> StartProgram(ProcessOptions options, std::function<int()> main);
    std::vector<std::shared_ptr<Process>> Processes() const;
    // Ends a program as the system ends a process: every wait of its threads fails from now on
    // (GetMessage returns 0), so they wind down. Done by itself when the program's main returns.
    void EndProcess(Process& process);

    // A restart: the restart handlers see Stopping (last added first), volatile registry keys
    // vanish, the handlers see Starting (first added first). Everything else stays.
    enum class RestartPhase { Stopping, Starting };
    void Restart();
    // For later layers (devices, services) that take part in a restart. Not to be called from a
    // handler.
    void AddRestartHandler(std::function<void(RestartPhase)> handler);

    // Creates T(Machine&) on first use. Components are destroyed in reverse creation order before
    // the machine's core parts. A constructor may use other components, but must not wait for a
    // thread that itself asks for a component not yet created (creation is serialised).
    template <class T>
    T& Component() {
        std::lock_guard lock(componentsMutex_);
        const std::type_index type(typeid(T));
        if (void* found = FindComponentLocked(type)) {
            return *static_cast<T*>(found);
        }
        BeginComponentLocked(type);
        T* created = nullptr;
        try {
            created = new T(*this);
        } catch (...) {
            AbandonComponentLocked(type);
            throw;
        }
        AddComponentLocked(type, created, [](void* p) { delete static_cast<T*>(p); });
        return *created;
    }
    // The component when it was created; null otherwise.
    template <class T>
    T* FindComponent() {
        std::lock_guard lock(componentsMutex_);
        return static_cast<T*>(FindComponentLocked(std::type_index(typeid(T))));
    }

    // --- For the platform's own threads -------------------------------------------------------
    ThreadId NewThreadId();
    void TrackThread(std::shared_ptr<ThreadObject> thread);

  private:
    struct ComponentSlot {
        std::type_index type;
        void* object;
        void (*destroy)(void*);
    };
    void* FindComponentLocked(std::type_index type) const;
    void BeginComponentLocked(std::type_index type);
    void AddComponentLocked(std::type_index type, void* object, void (*destroy)(void*));
    void AbandonComponentLocked(std::type_index type);
    void DestroyComponents();
    void JoinAllThreads();
    // Programs end before the components they call go.
    void EndAllPrograms();

    const MachineOptions options_;
    // Core parts, in construction order; destroyed after the components.
    FileLocations files_;
    platform::Clock clock_;
    OsIdentity os_;
    platform::Registry registry_;
    platform::DebugOutput debugOutput_;
    EventLog systemLog_;
    EventLog kernelLog_;
    platform::NamedObjects namedObjects_;
    HandleTable handles_;
    ModuleTable modules_;

    mutable std::mutex processesMutex_;
    std::uint32_t nextProcessId_ = 4;
    std::shared_ptr<Process> systemProcess_;
    std::vector<std::shared_ptr<Process>> processes_;
    std::mutex programStartMutex_;
    bool endingPrograms_ = false;  // under programStartMutex_

    std::mutex threadsMutex_;
    std::uint32_t nextThreadId_ = 0x100;
    std::vector<std::shared_ptr<ThreadObject>> threads_;

    std::mutex restartMutex_;
    std::vector<std::function<void(RestartPhase)>> restartHandlers_;

    std::recursive_mutex componentsMutex_;
    std::vector<ComponentSlot> components_;
    std::vector<std::type_index> constructing_;
};

// The machine the calling thread runs on; aborts with a message when the thread is not bound.
Machine& ThisMachine();
// Null when the calling thread is not bound.
Machine* TryThisMachine();
// The calling thread's process (the machine's system process for a plain bound thread).
Process& ThisProcess();

// Binds the calling thread to a machine (and a process) for its lifetime and makes it a participant
// of the machine's clock. Restores the previous binding on destruction.
class MachineScope {
  public:
    explicit MachineScope(Machine& machine, Process* process = nullptr);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace platform
