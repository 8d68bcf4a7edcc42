// A stand-in for the system's tablet input service: a service program of the machine that takes a
// settable time to start (reporting its wait hint meanwhile), or fails, or hangs in start pending,
// and stops on request. Made on first use, which installs it (demand start).
#pragma once

#include <cstdint>
#include <mutex>

namespace platform {
class Machine;
}

namespace platform::services {

inline constexpr char kTabletServiceName[] = "TabletInputService";
inline constexpr char kTabletServiceImage[] = "C:\\Windows\\System32\\TabletInputService.exe";

struct TabletServiceBehaviour {
    enum class Outcome { Runs, Fails, Hangs };
    std::uint32_t startMs = 300;     // from start pending to running (or to the failure)
    std::uint32_t waitHintMs = 100;  // reported while start pending, one check point each
    Outcome outcome = Outcome::Runs;
};

class TabletInputService {
  public:
    explicit TabletInputService(Machine& machine);

    // Takes effect at the next start.
    void SetBehaviour(const TabletServiceBehaviour& behaviour);
    TabletServiceBehaviour Behaviour() const;
    // How many times the service was started.
    int Starts() const;

  private:
    void ServiceMain();

    Machine& machine_;
    mutable std::mutex mutex_;
    TabletServiceBehaviour behaviour_;
    int starts_ = 0;
};

}  // namespace platform::services
