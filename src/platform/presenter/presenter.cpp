#include "platform/presenter/presenter.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>

#include "platform/core/machine.h"
#include "platform/desktop/desktop.h"
#include "platform/display/display_devices.h"
#include "platform/presenter/monitor_window.h"
#include "platform/presenter/pointer_fingers.h"
#include "platform/presenter/pointer_input.h"
#include "platform/presenter/x_connection.h"

namespace platform::presenter {

namespace {

constexpr std::int64_t kFrameGapUs = 10'000;
// Display settings change without a repaint only rarely; looking at them this often costs nothing.
constexpr int kLayoutCheckMs = 250;
// Larger than any real monitor; beyond it a picture could not be made.
constexpr std::uint32_t kLargestSide = 16384;

std::int64_t RealNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The monitors that get a window, placed on the X screen as on the desktop (the top-left-most
// monitor corner at the screen's origin).
std::vector<std::optional<MonitorPlace>> MonitorPlaces(DisplayDevices& displays) {
    std::vector<std::optional<DisplayAdapter>> adapters;
    for (std::size_t i = 0; i < displays.Count(); ++i) {
        auto adapter = displays.At(i);
        if (adapter && (!adapter->attached || adapter->width == 0 || adapter->height == 0 ||
                        adapter->width > kLargestSide || adapter->height > kLargestSide)) {
            adapter.reset();
        }
        adapters.push_back(std::move(adapter));
    }
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t top = std::numeric_limits<std::int32_t>::max();
    for (const auto& adapter : adapters) {
        if (adapter) {
            left = std::min(left, adapter->x);
            top = std::min(top, adapter->y);
        }
    }
    std::vector<std::optional<MonitorPlace>> places;
    for (const auto& adapter : adapters) {
        if (adapter) {
            places.push_back(MonitorPlace{static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                              std::int64_t{adapter->x} - left, 0, 32767)),
                                          static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                              std::int64_t{adapter->y} - top, 0, 32767)),
                                          adapter->width, adapter->height, adapter->x, adapter->y});
        } else {
            places.emplace_back();
        }
    }
    return places;
}

}  // namespace

std::unique_ptr<Presenter> Presenter::Start(Machine& machine, PresenterOptions options,
                                            std::string* error) {
    auto x = XConnection::Open(options.display, error);
    if (x == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<Presenter>(new Presenter(machine, std::move(x), std::move(options)));
}

Presenter::Presenter(Machine& machine, std::unique_ptr<XConnection> x, PresenterOptions options)
    : machine_(machine),
      desktop_(machine.Component<window::Desktop>()),
      x_(std::move(x)),
      options_(std::move(options)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      input_(std::make_unique<PointerInput>(desktop_, machine.Component<PointerFingers>())) {
    closeAtom_ = XInternAtom(x_->Get(), "WM_DELETE_WINDOW", False);
    desktop_.SetDamageListener([this] { Wake(); });
    thread_ = std::thread([this] { Run(); });
}

Presenter::~Presenter() {
    stop_ = true;
    Wake();
    thread_.join();
    desktop_.SetDamageListener(nullptr);
    close(wakeFd_);
}

void Presenter::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

void Presenter::WaitUntilEnded() {
    std::unique_lock lock(endMutex_);
    ended_.wait(lock, [this] { return !running_.load(); });
}

std::optional<unsigned long> Presenter::WindowOf(std::size_t monitor) const {
    std::lock_guard lock(idsMutex_);
    if (monitor >= ids_.size() || ids_[monitor] == 0) {
        return std::nullopt;
    }
    return ids_[monitor];
}

void Presenter::Log(std::string_view line) {
    if (options_.log) {
        options_.log(line);
    } else {
        std::cerr << line << '\n';
    }
}

void Presenter::Run() {
    // Input goes to the machine as from one of its threads; waiting for the X server is waiting
    // outside the machine, during which its time may pass.
    MachineScope scope(machine_);
    Display* display = x_->Get();
    pollfd fds[2] = {{x_->Descriptor(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (!stop_.load() && !closed_.load()) {
        Arrange();
        HandleEvents();
        if (x_->Lost()) {
            lost_ = true;
            Log("presenter: the X server went away; the machine goes on without a display");
            break;
        }
        const std::uint64_t generation = desktop_.DamageGeneration();
        if (generation != drawnGeneration_) {
            for (auto& window : windows_) {
                if (window) {
                    window->dirty = true;
                }
            }
            drawnGeneration_ = generation;
        }
        int timeoutMs = kLayoutCheckMs;
        const bool due = std::any_of(windows_.begin(), windows_.end(), [](const auto& window) {
            return window && window->dirty && window->mapped;
        });
        if (due) {
            const std::int64_t waitUs = lastFrameUs_ + kFrameGapUs - RealNowUs();
            if (waitUs <= 0) {
                ShowDirty(generation);
                continue;
            }
            timeoutMs = static_cast<int>((waitUs + 999) / 1000);
        }
        XFlush(display);
        if (x_->Lost()) {
            continue;
        }
        fds[0].revents = fds[1].revents = 0;
        {
            Clock::ExternalWait outside(machine_.Clock());
            poll(fds, 2, timeoutMs);
        }
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    }
    windows_.clear();
    {
        std::lock_guard lock(idsMutex_);
        ids_.clear();
    }
    x_.reset();
    if (closed_.load() && options_.onClosed) {
        options_.onClosed();
    }
    {
        std::lock_guard lock(endMutex_);
        running_ = false;
    }
    ended_.notify_all();
}

void Presenter::Arrange() {
    const auto places = MonitorPlaces(machine_.Component<DisplayDevices>());
    if (windows_.size() < places.size()) {
        windows_.resize(places.size());
    }
    bool changed = false;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        const auto& place = i < places.size() ? places[i] : std::nullopt;
        auto& window = windows_[i];
        if (!place) {
            changed = changed || window != nullptr;
            window.reset();
        } else if (window == nullptr) {
            window = std::make_unique<MonitorWindow>(x_->Get(), closeAtom_, *place,
                                                     DisplayDevices::DeviceName(i));
            changed = true;
        } else if (!(window->Place() == *place)) {
            window->MoveTo(*place);
            shown_ = 0;  // not until the moved window is painted again
        }
    }
    if (changed) {
        shown_ = 0;
        std::lock_guard lock(idsMutex_);
        ids_.assign(windows_.size(), 0);
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            ids_[i] = windows_[i] ? windows_[i]->Id() : 0;
        }
    }
}

void Presenter::HandleEvents() {
    Display* display = x_->Get();
    while (!x_->Lost() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        HandleEvent(event);
    }
}

MonitorWindow* Presenter::FindWindow(unsigned long id, std::size_t* monitor) {
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (windows_[i] && windows_[i]->Id() == id) {
            if (monitor != nullptr) {
                *monitor = i;
            }
            return windows_[i].get();
        }
    }
    return nullptr;
}

void Presenter::HandleEvent(const XEvent& event) {
    std::size_t monitor = 0;
    MonitorWindow* window = FindWindow(event.xany.window, &monitor);
    if (window == nullptr) {
        return;
    }
    switch (event.type) {
        case MapNotify:
            window->mapped = true;
            window->dirty = true;
            break;
        case UnmapNotify:
            window->mapped = false;
            break;
        case Expose:
            window->dirty = true;
            break;
        case DestroyNotify:
        case ClientMessage:
            if (event.type == DestroyNotify ||
                static_cast<unsigned long>(event.xclient.data.l[0]) == closeAtom_) {
                closed_ = true;
            }
            break;
        default: {
            const MonitorPlace& place = window->Place();
            input_->Handle(event, MonitorOrigin{monitor, place.desktopX, place.desktopY,
                                                place.width, place.height});
            break;
        }
    }
}

void Presenter::ShowDirty(std::uint64_t generation) {
    bool allShown = true;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        auto& window = windows_[i];
        if (!window || !window->dirty) {
            continue;
        }
        if (!window->mapped) {
            allShown = false;
            continue;
        }
        if (!desktop_.DrawMonitor(i, window->Picture())) {
            allShown = false;  // the monitor changed; Arrange follows it first
            continue;
        }
        window->Show();
    }
    XSync(x_->Get(), False);
    lastFrameUs_ = RealNowUs();
    frames_.fetch_add(1);
    if (allShown && !x_->Lost()) {
        shown_ = generation;
    }
}

}  // namespace platform::presenter
