// The machine's service control manager. The database is the registry (one key per service under
// SYSTEM\CurrentControlSet\Services, read at every start); what runs is kept here: each started
// service's status, its process, its control handler and the controls waiting for its dispatcher.
// A service program runs as a process of the machine: its dispatcher thread takes the controls
// and runs the handler, its ServiceMain runs on a thread of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/services/win32_services.h"

namespace platform {
class Machine;
}

namespace platform::services {

inline constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
// How long the manager waits for a program's dispatcher, and for a handler to take a control.
inline constexpr std::uint32_t kDispatcherTimeoutMs = 30000;
// How long a restart waits for each service to stop after the shutdown control.
inline constexpr std::uint32_t kShutdownWaitMs = 20000;

struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::uint32_t type = win32::SERVICE_WIN32_OWN_PROCESS;
    std::uint32_t startType = win32::SERVICE_DEMAND_START;
    std::string imagePath;  // "C:\Program Files\Yol\Rayminder.exe"
};

using ProgramMain = std::function<int()>;
using ServiceMainFunction = std::function<void()>;
using ControlHandler = std::function<void(std::uint32_t control)>;

class ServiceManager {
  public:
    explicit ServiceManager(Machine& machine);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // --- Programs and the database ------------------------------------------------------------
    // Puts a program on the machine's drive under its Windows path (matched without case).
    void InstallProgram(std::string_view imagePath, ProgramMain main);
    // Windows error code: ERROR_SERVICE_EXISTS, ERROR_INVALID_NAME, ERROR_INVALID_PARAMETER.
    std::uint32_t Create(const ServiceConfig& config);
    std::optional<ServiceConfig> Config(std::string_view name) const;
    // The services of the database, in name order.
    std::vector<std::string> Names() const;

    // --- Control --------------------------------------------------------------------------------
    std::uint32_t Start(std::string_view name);
    std::uint32_t Query(std::string_view name, win32::SERVICE_STATUS& status) const;
    // Runs the control on the service's dispatcher; `status` is the status afterwards.
    std::uint32_t Control(std::string_view name, std::uint32_t control,
                          win32::SERVICE_STATUS& status);
    // The machine has booted: every auto-start service starts (also after each restart).
    void Boot();
    // The process of the service's last start; null when it never started.
    std::shared_ptr<Process> ProcessOf(std::string_view name) const;

    // --- The service program's side (the calling thread's process) ---------------------------
    // Runs on the program's main thread until the service reports stopped. The first entry's
    // main is the service's (an own-process service has one). Error code on failure.
    std::uint32_t RunDispatcher(const std::vector<ServiceMainFunction>& mains);
    // A status handle value, or 0 with the error code in `error`.
    std::uintptr_t RegisterHandler(std::string_view name, ControlHandler handler,
                                   std::uint32_t& error);
    std::uint32_t SetStatus(std::uintptr_t handle, const win32::SERVICE_STATUS& status);

  private:
    struct PendingControl;
    struct Record;
    struct ProcessLink;
    struct StatusHandle {
        std::weak_ptr<Record> record;
        std::uint64_t run = 0;
    };

    std::shared_ptr<Record> FindRecord(std::string_view name) const;
    void OnProgramEnded(const std::shared_ptr<Record>& record, std::uint64_t run);
    std::uint32_t SendControl(const std::shared_ptr<Record>& record, std::uint32_t control,
                              bool wait);
    void StopAllForRestart();

    Machine& machine_;
    mutable std::mutex mutex_;
    std::map<std::string, ProgramMain> programs_;             // by upper-case image path
    std::map<std::string, std::shared_ptr<Record>> records_;  // by upper-case service name
    std::map<std::uintptr_t, StatusHandle> statusHandles_;
    std::uintptr_t nextStatusHandle_ = 0x5C0000;
};

}  // namespace platform::services
