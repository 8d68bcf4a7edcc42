/*
 * Keeps the running side of services: one Record per started service name, reused across starts,
 * holding its status, process, handler and queued controls, guarded by one mutex while the
 * configuration stays in the registry. Start launches the installed program in a process of the
 * machine, tags that process with the record and a run number, and blocks until the program's
 * RunDispatcher signals connected or the wait gives up. Control and the restart shutdown queue
 * PendingControl objects, and the dispatcher loop hands them to the handler that the service's own
 * thread registered. SetStatus from that thread updates the record and wakes the dispatcher once
 * the service reports stopped. The run number lets the manager ignore program ends, status handles
 * and dispatchers that belong to an earlier start.
 */
#include "platform/services/service_manager.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/core/registry.h"
#include "platform/core/thread.h"

namespace platform::services {

using namespace win32;

namespace {

// Upper-cases ASCII letters only, through AsciiUpper; the result is the case-free key of programs_
// and records_, so "svc" and "SVC" name the same record.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = AsciiUpper(c);
    }
    return out;
}

// The program part of a binary path: a quoted path, or the whole text.
std::string ProgramPath(std::string_view binaryPath) {
    // Only a leading quote counts; unquoted text is returned whole, arguments included.
    if (!binaryPath.empty() && binaryPath.front() == '"') {
        const auto end = binaryPath.find('"', 1);
        // Example: for the text "C:\x.exe" /a (quotes included) the closing quote is found at 9,
        // and the 8 characters from index 1 give C:\x.exe; with no closing quote, everything after
        // the first quote is kept.
        return std::string(binaryPath.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    return std::string(binaryPath);
}

// Accepts 1 to 256 characters with no slash or backslash, so the name always makes exactly one key
// level under kServicesKey.
bool IsValidName(std::string_view name) {
    return !name.empty() && name.size() <= 256 &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// The service's key under the services key (the name is valid: no separators).
std::string ServiceKeyPath(std::string_view name) {
    std::string path(kServicesKey);
    path += '\\';
    path += name;
    return path;
}

// True when either the own-process or the shared-process bit is set; Create and Start refuse other
// types.
bool IsProgramService(std::uint32_t type) {
    return (type & (SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS)) != 0;
}

// A stopped status with no accepted controls, check point or wait hint; OnProgramEnded passes
// ERROR_PROCESS_ABORTED as the exit code.
SERVICE_STATUS StoppedStatus(std::uint32_t type, std::uint32_t exitCode = 0) {
    return SERVICE_STATUS{type, SERVICE_STOPPED, 0, exitCode, 0, 0, 0};
}

}  // namespace

// One queued control; done is manual-reset, so a sender that starts waiting after the dispatcher
// or OnProgramEnded has set it still sees it signaled.
struct ServiceManager::PendingControl {
    PendingControl(Clock& clock, std::uint32_t code)
        : control(code), done(clock, EventType::ManualReset) {}
    const std::uint32_t control;
    Event done;
};

// The manager's per-name state; the first Start of a name creates it, and records_ keeps it for
// every later run.
struct ServiceManager::Record {
    Record(Clock& clock, std::string serviceName)
        : name(std::move(serviceName)),
          wake(clock, EventType::AutoReset),
          connected(clock, EventType::ManualReset) {}

    const std::string name;
    // Everything below but the events is guarded by the manager's mutex.
    SERVICE_STATUS status = StoppedStatus(SERVICE_WIN32_OWN_PROCESS);
    std::uint64_t run = 0;  // counts starts; a program ending acts only on its own run
    // The process of the latest start; it stays in place after the process ends, so ProcessOf can
    // still return it.
    std::shared_ptr<Process> process;
    // RunDispatcher sets this while its loop runs, and RegisterHandler requires it.
    bool dispatcherRunning = false;
    // RegisterHandler sets it; each start and each program end clears it, and while it is empty
    // Control answers that the service cannot accept controls.
    ControlHandler handler;
    // First-in, first-out queue of controls for the dispatcher, filled by SendControl.
    std::deque<std::shared_ptr<PendingControl>> controls;
    Event wake;       // a control, or the stopped report, for the dispatcher
    Event connected;  // the dispatcher of this run took the service
};

// What a service program's process knows of the service it was started for.
struct ServiceManager::ProcessLink {
    // Weak, so the process's link does not keep the record alive; run tells whether the start it
    // came from is still the current one.
    std::weak_ptr<Record> record;
    std::uint64_t run = 0;
};

ServiceManager::ServiceManager(Machine& machine) : machine_(machine) {
    // The restart handler stops the running services in the Stopping phase and calls Boot in any
    // other phase, so auto-start services come back after each restart.
    machine.AddRestartHandler([this](Machine::RestartPhase phase) {
        if (phase == Machine::RestartPhase::Stopping) {
            StopAllForRestart();
        } else {
            Boot();
        }
    });
}

ServiceManager::~ServiceManager() = default;

// --- Programs and the database -------------------------------------------------------------------

void ServiceManager::InstallProgram(std::string_view imagePath, ProgramMain main) {
    std::lock_guard lock(mutex_);
    // Installing the same path again, in any letter case, replaces the earlier main.
    programs_[Upper(imagePath)] = std::move(main);
}

std::uint32_t ServiceManager::Create(const ServiceConfig& config) {
    if (!IsValidName(config.name)) {
        return ERROR_INVALID_NAME;
    }
    // The type must carry a process bit, and the start type must not exceed SERVICE_DISABLED.
    if (config.imagePath.empty() || !IsProgramService(config.type) ||
        config.startType > SERVICE_DISABLED) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::string path = ServiceKeyPath(config.name);
    RegKey key;
    bool created = false;
    // created tells a new key from one already present; an existing key makes Create fail with
    // ERROR_SERVICE_EXISTS and leaves its values untouched.
    const std::uint32_t error = machine_.Registry().Create(RootKey::LocalMachine, path, key,
                                                           KEY_ALL_ACCESS, false, &created);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!created) {
        return ERROR_SERVICE_EXISTS;
    }
    const std::string& image = config.imagePath;
    key.SetDword("Type", config.type);
    key.SetDword("Start", config.startType);
    key.SetDword("ErrorControl", SERVICE_ERROR_NORMAL);
    // Written as REG_EXPAND_SZ with the terminating NUL included, hence size() + 1 bytes.
    key.SetValue("ImagePath", REG_EXPAND_SZ,
                 std::span(reinterpret_cast<const std::uint8_t*>(image.c_str()), image.size() + 1));
    key.SetString("DisplayName", config.displayName.empty() ? config.name : config.displayName);
    key.SetString("ObjectName", "LocalSystem");
    return ERROR_SUCCESS;
}

// Reads the configuration from the service's key; an invalid name or a missing key gives nullopt.
std::optional<ServiceConfig> ServiceManager::Config(std::string_view name) const {
    if (!IsValidName(name)) {
        return std::nullopt;
    }
    RegKey key;
    const std::string path = ServiceKeyPath(name);
    if (machine_.Registry().Open(RootKey::LocalMachine, path, key, KEY_READ) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    ServiceConfig config;
    // The name is returned as the caller spelled it, not as stored in the key.
    config.name = std::string(name);
    std::uint32_t value = 0;
    // A missing Type reads as 0, which Start then refuses as not a program service; a missing
    // Start reads as SERVICE_DISABLED.
    config.type = key.GetDword("Type", value) == ERROR_SUCCESS ? value : 0;
    config.startType = key.GetDword("Start", value) == ERROR_SUCCESS ? value : SERVICE_DISABLED;
    key.GetString("ImagePath", config.imagePath);
    key.GetString("DisplayName", config.displayName);
    return config;
}

std::vector<std::string> ServiceManager::Names() const {
    std::vector<std::string> names;
    RegKey key;
    if (machine_.Registry().Open(RootKey::LocalMachine, kServicesKey, key, KEY_READ) !=
        ERROR_SUCCESS) {
        return names;
    }
    std::string name;
    // Lists subkey names by index until enumeration fails; a missing services key gives an empty
    // list.
    for (std::uint32_t i = 0; key.EnumSubKey(i, name) == ERROR_SUCCESS; ++i) {
        names.push_back(name);
    }
    return names;
}

// --- Control ---------------------------------------------------------------------------------

std::shared_ptr<ServiceManager::Record> ServiceManager::FindRecord(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // A name that was never started has no record, even when its key exists; the returned shared
    // pointer keeps the record usable after the lock is dropped.
    auto it = records_.find(Upper(name));
    return it == records_.end() ? nullptr : it->second;
}

// Reads the configuration afresh, launches the program and returns ERROR_SUCCESS only once its
// dispatcher connects; success means RunDispatcher is running, not that the service reports
// running.
std::uint32_t ServiceManager::Start(std::string_view name) {
    const auto config = Config(name);
    if (!config) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    if (config->startType == SERVICE_DISABLED) {
        return ERROR_SERVICE_DISABLED;
    }
    if (!IsProgramService(config->type)) {
        return ERROR_NOT_SUPPORTED;
    }
    // Quotes are stripped before both the host path mapping and the program lookup, so a quoted
    // ImagePath matches a program installed without quotes.
    const std::string image = ProgramPath(config->imagePath);
    const std::filesystem::path host = machine_.Files().ToHostPath(image);
    if (host.empty() || !host.has_filename()) {
        return ERROR_PATH_NOT_FOUND;
    }
    ProgramMain main;
    std::shared_ptr<Record> record;
    std::uint64_t run = 0;
    {
        std::lock_guard lock(mutex_);
        auto program = programs_.find(Upper(image));
        if (program == programs_.end()) {
            return ERROR_FILE_NOT_FOUND;
        }
        main = program->second;
        // operator[] inserts an empty slot for a new name, which is filled just below; the record
        // then lasts across runs.
        auto& slot = records_[Upper(config->name)];
        if (slot == nullptr) {
            slot = std::make_shared<Record>(machine_.Clock(), config->name);
        }
        record = slot;
        // Any state but stopped counts as running, pending states included, so two overlapping
        // Starts cannot both launch.
        if (record->status.dwCurrentState != SERVICE_STOPPED) {
            return ERROR_SERVICE_ALREADY_RUNNING;
        }
        // The new run number makes ends, status handles and dispatcher links of earlier runs
        // stale; the start-pending status with its 2000 ms hint is in place before the process
        // exists.
        run = ++record->run;
        record->status = SERVICE_STATUS{config->type, SERVICE_START_PENDING, 0, 0, 0, 0, 2000};
        // Clears what a previous run left; connected is manual-reset, so without the Reset a
        // signal from the last run would end the wait below at once.
        record->dispatcherRunning = false;
        record->handler = nullptr;
        record->controls.clear();
        record->connected.Reset();
    }
    auto process =
        machine_.StartProgram(ProcessOptions{host.filename().string(), host.parent_path()},
                              [this, record, run, main = std::move(main)]() {
                                  // Tags the new process with the record and run, so RunDispatcher
                                  // and RegisterHandler, called from inside it, find their
                                  // service.
                                  ThisProcess().Local<ProcessLink>() = ProcessLink{record, run};
                                  const int code = main();
                                  // Runs when main returns; OnProgramEnded itself ignores a run
                                  // that is no longer current.
                                  OnProgramEnded(record, run);
                                  return code;
                              });
    {
        std::lock_guard lock(mutex_);
        // The process is stored only while no later start has begun.
        if (record->run == run) {
            record->process = process;
        }
    }
    // Waits for whichever comes first: the dispatcher connecting (index 0) or the program's main
    // thread ending (index 1).
    std::array<Waitable*, 2> waits{&record->connected, process->MainThread().get()};
    const WaitOutcome outcome = WaitForAny(waits, kDispatcherTimeoutMs);
    // Only the connected event counts as success; a main thread that ends first, or a timeout
    // after kDispatcherTimeoutMs, leads to ending the process and ERROR_SERVICE_REQUEST_TIMEOUT.
    if (outcome.result == WaitResult::Signaled && outcome.index == 0) {
        return ERROR_SUCCESS;
    }
    // A program that never connects is ended, as the manager ends it on Windows.
    machine_.EndProcess(*process);
    process->Wait(kShutdownWaitMs);
    // The program's own thread may also call this for the same run; the second call finds the
    // status already stopped, so the exit code from the first call stays.
    OnProgramEnded(record, run);
    return ERROR_SERVICE_REQUEST_TIMEOUT;
}

// Marks the run over: a status not already stopped becomes stopped with ERROR_PROCESS_ABORTED, and
// every queued control is released unhandled, so senders blocked in SendControl return.
void ServiceManager::OnProgramEnded(const std::shared_ptr<Record>& record, std::uint64_t run) {
    std::deque<std::shared_ptr<PendingControl>> abandoned;
    {
        std::lock_guard lock(mutex_);
        if (record->run != run) {
            return;
        }
        if (record->status.dwCurrentState != SERVICE_STOPPED) {
            record->status = StoppedStatus(record->status.dwServiceType, ERROR_PROCESS_ABORTED);
        }
        record->dispatcherRunning = false;
        record->handler = nullptr;
        // Controls are swapped out under the lock and signaled after it is released.
        abandoned.swap(record->controls);
    }
    for (auto& control : abandoned) {
        control->done.Set();
    }
}

std::uint32_t ServiceManager::Query(std::string_view name, SERVICE_STATUS& status) const {
    // A started service reports its record's status; a service with a key that was never started
    // reports a synthesized stopped status with the configured type.
    if (auto record = FindRecord(name)) {
        std::lock_guard lock(mutex_);
        status = record->status;
        return ERROR_SUCCESS;
    }
    const auto config = Config(name);
    if (!config) {
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    status = StoppedStatus(config->type);
    return ERROR_SUCCESS;
}

std::uint32_t ServiceManager::Control(std::string_view name, std::uint32_t control,
                                      SERVICE_STATUS& status) {
    // Controls 128 to 255 are user-defined and are accepted whatever dwControlsAccepted says.
    const bool userControl = control >= 128 && control <= 255;
    // Example: 0 is refused as below STOP; 5 (shutdown) and 6 to 127 are refused as above
    // INTERROGATE and not user-defined.
    if (control < SERVICE_CONTROL_STOP || (control > SERVICE_CONTROL_INTERROGATE && !userControl)) {
        return ERROR_INVALID_PARAMETER;  // shutdown comes from the system only
    }
    auto record = FindRecord(name);
    if (record == nullptr) {
        // A service that is configured but never started is not active; an unknown name does not
        // exist.
        return Config(name) ? ERROR_SERVICE_NOT_ACTIVE : ERROR_SERVICE_DOES_NOT_EXIST;
    }
    {
        std::lock_guard lock(mutex_);
        const SERVICE_STATUS& now = record->status;
        // status receives the current status even on the refusals below.
        status = now;
        if (now.dwCurrentState == SERVICE_STOPPED) {
            return ERROR_SERVICE_NOT_ACTIVE;
        }
        if (!record->handler) {
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        }
        // Interrogate skips the pending-state and acceptance checks, so it reaches the handler
        // during start or stop pending too.
        if (control != SERVICE_CONTROL_INTERROGATE) {
            if (now.dwCurrentState == SERVICE_START_PENDING ||
                now.dwCurrentState == SERVICE_STOP_PENDING) {
                return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
            }
            // Stop needs SERVICE_ACCEPT_STOP, and pause or continue need
            // SERVICE_ACCEPT_PAUSE_CONTINUE, as the service last reported them.
            const bool accepted =
                userControl ||
                (control == SERVICE_CONTROL_STOP &&
                 (now.dwControlsAccepted & SERVICE_ACCEPT_STOP)) ||
                ((control == SERVICE_CONTROL_PAUSE || control == SERVICE_CONTROL_CONTINUE) &&
                 (now.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE));
            if (!accepted) {
                return ERROR_INVALID_SERVICE_CONTROL;
            }
        }
    }
    // The lock is released first because SendControl blocks until the dispatcher has run the
    // handler, which may call SetStatus and take the mutex.
    const std::uint32_t error = SendControl(record, control, true);
    std::lock_guard lock(mutex_);
    // Re-read so the caller sees what the handler reported, such as stop pending after a stop.
    status = record->status;
    return error;
}

// Queues a control and wakes the dispatcher; with wait it blocks up to kDispatcherTimeoutMs until
// the handler finishes or the program ends, and a timeout leaves the control queued.
std::uint32_t ServiceManager::SendControl(const std::shared_ptr<Record>& record,
                                          std::uint32_t control, bool wait) {
    auto pending = std::make_shared<PendingControl>(machine_.Clock(), control);
    {
        std::lock_guard lock(mutex_);
        record->controls.push_back(pending);
    }
    // wake is auto-reset: one signal is enough for several queued controls, because the dispatcher
    // takes them one by one before it waits again.
    record->wake.Set();
    if (wait && pending->done.Wait(kDispatcherTimeoutMs) != WaitResult::Signaled) {
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    return ERROR_SUCCESS;
}

void ServiceManager::Boot() {
    // Starts each auto-start program service in turn; each Start blocks until its dispatcher
    // connects or times out, and the results are not kept.
    for (const std::string& name : Names()) {
        const auto config = Config(name);
        if (config && config->startType == SERVICE_AUTO_START && IsProgramService(config->type)) {
            Start(name);
        }
    }
}

// Sends the shutdown control, without waiting, to each running service that accepts it, then waits
// for the services' processes one after another and ends any still alive after kShutdownWaitMs.
void ServiceManager::StopAllForRestart() {
    std::vector<std::shared_ptr<Record>> running;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, record] : records_) {
            // Only records with a process are collected, so the process read below is not null.
            if (record->status.dwCurrentState != SERVICE_STOPPED && record->process != nullptr) {
                running.push_back(record);
            }
        }
    }
    for (const auto& record : running) {
        bool tell = false;
        {
            std::lock_guard lock(mutex_);
            // A service with no handler yet, or without SERVICE_ACCEPT_SHUTDOWN reported, gets no
            // control and is only ended after the wait below.
            tell = record->handler != nullptr &&
                   (record->status.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
        }
        if (tell) {
            // Not waiting lets every service handle shutdown at the same time.
            SendControl(record, SERVICE_CONTROL_SHUTDOWN, false);
        }
    }
    for (const auto& record : running) {
        std::shared_ptr<Process> process;
        {
            std::lock_guard lock(mutex_);
            process = record->process;
        }
        // The waits run one after another, so later services also get the time spent on earlier
        // ones; one service can take up to twice kShutdownWaitMs.
        process->Wait(kShutdownWaitMs);
        // What has not ended by then is ended, as the system ends it when it goes down.
        machine_.EndProcess(*process);
        process->Wait(kShutdownWaitMs);
    }
}

std::shared_ptr<Process> ServiceManager::ProcessOf(std::string_view name) const {
    auto record = FindRecord(name);
    if (record == nullptr) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    return record->process;
}

// --- The service program's side ------------------------------------------------------------------

std::uint32_t ServiceManager::RunDispatcher(const std::vector<ServiceMainFunction>& mains) {
    // Reads the link that Start's launcher put in this process; a process not started by Start has
    // no live record and cannot connect.
    const ProcessLink link = ThisProcess().Local<ProcessLink>();
    auto record = link.record.lock();
    if (record == nullptr || mains.empty()) {
        return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    {
        std::lock_guard lock(mutex_);
        // A dispatcher from a process of an earlier run is refused, and so is a second dispatcher
        // in the same run.
        if (record->run != link.run) {
            return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
        }
        if (record->dispatcherRunning) {
            return ERROR_SERVICE_ALREADY_RUNNING;
        }
        record->dispatcherRunning = true;
    }
    // Only the first main runs, on a thread of its own, started before connected is set, so
    // ServiceMain may already be registering its handler when Start returns.
    StartThread(machine_, record->name, &ThisProcess(), 0, [main = mains.front()]() {
        main();
        return std::uint32_t{0};
    });
    record->connected.Set();
    for (;;) {
        std::shared_ptr<PendingControl> next;
        ControlHandler handler;
        bool stopped = false;
        {
            std::lock_guard lock(mutex_);
            // Takes one control per pass, before the stopped check, so controls queued before the
            // stopped report are still handled and released.
            if (!record->controls.empty()) {
                next = record->controls.front();
                record->controls.pop_front();
            }
            handler = record->handler;
            stopped = record->status.dwCurrentState == SERVICE_STOPPED;
        }
        if (next != nullptr) {
            // Without a handler the control is dropped but still marked done, so its sender does
            // not time out.
            if (handler) {
                handler(next->control);
            }
            next->done.Set();
            continue;
        }
        // Leaves the loop only once the queue is empty and the service has reported stopped
        // through SetStatus.
        if (stopped) {
            break;
        }
        // Blocks until a control arrives or the service reports stopped; a failed wait ends the
        // dispatcher with ERROR_PROCESS_ABORTED.
        if (record->wake.Wait(kInfinite) == WaitResult::Failed) {
            std::lock_guard lock(mutex_);
            record->dispatcherRunning = false;
            return ERROR_PROCESS_ABORTED;
        }
    }
    std::lock_guard lock(mutex_);
    record->dispatcherRunning = false;
    return ERROR_SUCCESS;
}

// Binds the handler to the record of the calling process's current run and hands out a status
// handle tied to that run.
std::uintptr_t ServiceManager::RegisterHandler(std::string_view name, ControlHandler handler,
                                               std::uint32_t& error) {
    if (name.empty() || !handler) {
        error = name.empty() ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER;
        return 0;
    }
    const ProcessLink link = ThisProcess().Local<ProcessLink>();
    auto record = link.record.lock();
    std::lock_guard lock(mutex_);
    // An own-process service has one service in its program: the name is not looked at further.
    if (record == nullptr || record->run != link.run || !record->dispatcherRunning) {
        error = ERROR_SERVICE_DOES_NOT_EXIST;
        return 0;
    }
    // A second registration replaces the handler and yields another handle; earlier handles of the
    // same run stay valid.
    record->handler = std::move(handler);
    // Handles start at 0x5C0000 and step by 4, so 0 never names a handle and can signal failure.
    const std::uintptr_t handle = nextStatusHandle_;
    nextStatusHandle_ += 4;
    statusHandles_[handle] = StatusHandle{record, link.run};
    error = ERROR_SUCCESS;
    return handle;
}

// Stores the reported status as given, for the run the handle was issued for; a handle from an
// earlier run is refused.
std::uint32_t ServiceManager::SetStatus(std::uintptr_t handle, const SERVICE_STATUS& status) {
    std::shared_ptr<Record> record;
    {
        std::lock_guard lock(mutex_);
        auto it = statusHandles_.find(handle);
        if (it == statusHandles_.end()) {
            return ERROR_INVALID_HANDLE;
        }
        record = it->second.record.lock();
        if (record == nullptr || record->run != it->second.run) {
            return ERROR_INVALID_HANDLE;
        }
        // Only states from SERVICE_STOPPED through SERVICE_PAUSED (1 to 7) are stored; any other
        // state fails with ERROR_INVALID_DATA.
        if (status.dwCurrentState < SERVICE_STOPPED || status.dwCurrentState > SERVICE_PAUSED) {
            return ERROR_INVALID_DATA;
        }
        record->status = status;
    }
    // The stopped report wakes the dispatcher, so it can leave its loop once its queue is empty.
    if (status.dwCurrentState == SERVICE_STOPPED) {
        record->wake.Set();
    }
    return ERROR_SUCCESS;
}

}  // namespace platform::services
