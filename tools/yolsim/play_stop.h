// Ends the play of a calibration or a panel at once when the run is asked to stop (Ctrl-C,
// SIGTERM): each of their waits looks, and PlayStopped unwinds the play to the runner, which ends
// the programs it started and still prints the summary.
#pragma once

#include <atomic>
#include <exception>

namespace platform {
class Machine;
}

namespace yolsim {

struct PlayStopped : std::exception {
    const char* what() const noexcept override { return "the run was asked to stop"; }
};

// A component of the run's machine, so that every wait of a play reaches it.
class PlayStop {
  public:
    explicit PlayStop(platform::Machine&) {}

    // The run's stop signal (set to the signal's number by its handler); null: never.
    void Watch(const std::atomic<int>* signal) { signal_.store(signal); }
    bool Requested() const {
        const std::atomic<int>* signal = signal_.load();
        return signal != nullptr && signal->load() != 0;
    }
    // Throws PlayStopped when the run was asked to stop.
    void Check() const {
        if (Requested())
            throw PlayStopped{};
    }

  private:
    std::atomic<const std::atomic<int>*> signal_{nullptr};
};

}  // namespace yolsim
