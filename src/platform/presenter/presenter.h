// The machine's desktop on a real display: a thread of the platform that keeps one X11 window per
// monitor (placed and sized as the machine's display devices say) and copies the monitor's picture
// into it when the desktop changes, at most one frame per 10 ms while painting goes on. When the
// X server goes away the presenter ends and the machine goes on headless. The windows' pointer and
// keys are the machine's input (see pointer_input.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

union _XEvent;

namespace platform {
class Machine;
}
namespace platform::window {
class Desktop;
}

namespace platform::presenter {

class XConnection;
class MonitorWindow;
class PointerInput;

struct PresenterOptions {
    std::string display;  // empty: $DISPLAY
    // Where the presenter's few lines go (empty: standard error).
    std::function<void(std::string_view)> log;
    // A person closed a monitor's window: the machine is to shut down. Called on the presenter's
    // thread as it ends.
    std::function<void()> onClosed;
};

class Presenter {
  public:
    // Opens the display and starts presenting; null, with `error` one line saying why, when there
    // is no display to open.
    static std::unique_ptr<Presenter> Start(Machine& machine, PresenterOptions options,
                                            std::string* error);
    ~Presenter();  // closes the windows and ends the thread
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Until a window is closed or the X server goes away.
    bool Running() const { return running_.load(); }
    bool Closed() const { return closed_.load(); }
    bool ServerLost() const { return lost_.load(); }
    // Blocks (real time) until the presenter ends.
    void WaitUntilEnded();

    // Every shown monitor window holds the desktop as it was at this damage generation (or later).
    std::uint64_t ShownGeneration() const { return shown_.load(); }
    // The X window of a monitor, once made.
    std::optional<unsigned long> WindowOf(std::size_t monitor) const;
    std::uint64_t FramesShown() const { return frames_.load(); }

  private:
    Presenter(Machine& machine, std::unique_ptr<XConnection> x, PresenterOptions options);
    void Run();
    void Arrange();
    void HandleEvents();
    void HandleEvent(const _XEvent& event);
    MonitorWindow* FindWindow(unsigned long id, std::size_t* monitor);
    void ShowDirty(std::uint64_t generation);
    void Wake();
    void Log(std::string_view line);

    Machine& machine_;
    window::Desktop& desktop_;
    std::unique_ptr<XConnection> x_;
    PresenterOptions options_;
    int wakeFd_ = -1;
    unsigned long closeAtom_ = 0;
    std::vector<std::unique_ptr<MonitorWindow>> windows_;  // by monitor; presenter thread only
    std::unique_ptr<PointerInput> input_;
    std::int64_t lastFrameUs_ = 0;
    std::uint64_t drawnGeneration_ = ~std::uint64_t{0};

    mutable std::mutex idsMutex_;
    std::vector<unsigned long> ids_;  // by monitor, 0 for none
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{true};
    std::atomic<bool> closed_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::uint64_t> shown_{0};
    std::atomic<std::uint64_t> frames_{0};
    std::mutex endMutex_;
    std::condition_variable ended_;
    std::thread thread_;
};

}  // namespace platform::presenter
