/*
 * Runs a simulated service program: the constructor installs a main that only runs the dispatcher
 * and registers a demand-start service. ServiceMain then registers a control handler and moves the
 * status from start pending, through check points, to running, to stopped with an error, or to no
 * further progress, as the current behaviour says. A TabletRun for each start holds the reported
 * status and a stop event, shared by ServiceMain and by the handler, which runs on the dispatcher
 * thread.
 */
#include "platform/services/tablet_input_service.h"

#include <algorithm>
#include <memory>

#include "platform/core/machine.h"
#include "platform/core/sync.h"
#include "platform/services/service_manager.h"

namespace platform::services {

using namespace win32;

namespace {

// Exit code of a start that fails: the service's own error 1.
constexpr DWORD kServiceSpecificError = 1066;

// What one run of the service keeps: the status it reports and the request to stop.
struct TabletRun {
    explicit TabletRun(Clock& clock) : stop(clock, EventType::ManualReset) {}
    std::mutex mutex;
    // Starts out as start pending; Report fills in the rest before each SetStatus.
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, 0, 0, 0, 0};
    std::uintptr_t handle = 0;
    Event stop;
};

// Overwrites the state fields and reports them under the run's mutex; only the running state
// accepts stop and shutdown, and the specific exit code is 1 only alongside kServiceSpecificError.
void Report(ServiceManager& manager, TabletRun& run, DWORD state, DWORD checkPoint = 0,
            DWORD waitHint = 0, DWORD exitCode = 0) {
    std::lock_guard lock(run.mutex);
    run.status.dwCurrentState = state;
    run.status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    run.status.dwCheckPoint = checkPoint;
    run.status.dwWaitHint = waitHint;
    run.status.dwWin32ExitCode = exitCode;
    run.status.dwServiceSpecificExitCode = exitCode == kServiceSpecificError ? 1 : 0;
    manager.SetStatus(run.handle, run.status);
}

}  // namespace

TabletInputService::TabletInputService(Machine& machine) : machine_(machine) {
    auto& manager = machine.Component<ServiceManager>();
    manager.InstallProgram(kTabletServiceImage, [this, &manager]() {
        // The dispatcher's error code becomes the program's exit code.
        return static_cast<int>(manager.RunDispatcher({[this] { ServiceMain(); }}));
    });
    ServiceConfig config;
    config.name = kTabletServiceName;
    config.displayName = "Tablet PC Input Service";
    config.startType = SERVICE_DEMAND_START;
    config.imagePath = kTabletServiceImage;
    manager.Create(config);  // kept when the database has it already
}

void TabletInputService::SetBehaviour(const TabletServiceBehaviour& behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

TabletServiceBehaviour TabletInputService::Behaviour() const {
    std::lock_guard lock(mutex_);
    return behaviour_;
}

int TabletInputService::Starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

void TabletInputService::ServiceMain() {
    auto& manager = machine_.Component<ServiceManager>();
    auto run = std::make_shared<TabletRun>(machine_.Clock());
    std::uint32_t error = 0;
    // The handler owns a share of run, so run stays valid after ServiceMain returns.
    run->handle = manager.RegisterHandler(
        kTabletServiceName,
        [&manager, run](std::uint32_t control) {
            // Stop or shutdown reports stop pending and wakes ServiceMain, which then reports
            // stopped; any other control re-reports the current status.
            if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
                Report(manager, *run, SERVICE_STOP_PENDING, 1, 1000);
                run->stop.Set();
                return;
            }
            std::lock_guard lock(run->mutex);
            manager.SetStatus(run->handle, run->status);
        },
        error);
    // Without a handle nothing is reported and the start is not counted.
    if (run->handle == 0) {
        return;
    }
    TabletServiceBehaviour behaviour;
    {
        std::lock_guard lock(mutex_);
        behaviour = behaviour_;
        ++starts_;
    }
    DWORD checkPoint = 1;
    Report(manager, *run, SERVICE_START_PENDING, checkPoint, behaviour.waitHintMs);
    if (behaviour.outcome == TabletServiceBehaviour::Outcome::Hangs) {
        run->stop.Wait(kInfinite);  // never reports again; ends with its process
        return;
    }
    // Example: startMs 300 with waitHintMs 100 waits three 100 ms steps and reports check points
    // 2, 3 and 4; a wait hint of 0 steps 1 ms at a time. A signaled stop does not shorten the
    // loop; only a failed wait ends it.
    for (std::uint32_t left = behaviour.startMs; left > 0;) {
        const std::uint32_t step = std::min(left, std::max<std::uint32_t>(behaviour.waitHintMs, 1));
        if (run->stop.Wait(step) == WaitResult::Failed) {
            return;
        }
        left -= step;
        Report(manager, *run, SERVICE_START_PENDING, ++checkPoint, behaviour.waitHintMs);
    }
    // Reporting stopped lets the dispatcher leave its loop once its queue is empty, so
    // RunDispatcher returns and the program's main ends.
    if (behaviour.outcome == TabletServiceBehaviour::Outcome::Fails) {
        Report(manager, *run, SERVICE_STOPPED, 0, 0, kServiceSpecificError);
        return;
    }
    Report(manager, *run, SERVICE_RUNNING);
    if (run->stop.Wait(kInfinite) != WaitResult::Signaled) {
        return;
    }
    Report(manager, *run, SERVICE_STOPPED);
}

}  // namespace platform::services
