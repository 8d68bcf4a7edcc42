// Device-interface notification for windows: the Plug and Play manager's arrival and removal
// notices become WM_DEVICECHANGE messages (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE) with a
// DEV_BROADCAST_DEVICEINTERFACE_A, sent to every registered window whose filter matches. The
// manager only queues a notice; the notifier's own thread sends it without waiting for the reply,
// so that a window that is slow to take its messages never holds up a device start or removal,
// nor another window. A window's procedure sees the notice when its thread takes its messages;
// what lParam points at lives until then.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/pnp/pnp_manager.h"
#include "platform/window/window_types.h"

namespace platform {
class Machine;
}

namespace platform::window {

class WindowManager;

class DeviceNotifier {
  public:
    explicit DeviceNotifier(Machine& machine);
    ~DeviceNotifier();
    DeviceNotifier(const DeviceNotifier&) = delete;
    DeviceNotifier& operator=(const DeviceNotifier&) = delete;

    // Notices of one interface class (nullopt: every class) for the window; the registration's
    // handle value.
    std::uintptr_t Register(win32::HWND window, std::optional<std::string> classGuid);
    bool Unregister(std::uintptr_t registration);

  private:
    struct Registration {
        win32::HWND window;
        std::optional<std::string> classGuid;
    };
    struct Notice {
        pnp::InterfaceInfo info;
        bool arrived;
    };

    void OnInterface(const pnp::InterfaceInfo& info, bool arrived);
    void Run();
    void Deliver(const Notice& notice);

    Machine& machine_;
    WindowManager& windows_;
    std::mutex mutex_;
    std::map<std::uintptr_t, Registration> registrations_;
    std::uintptr_t nextRegistration_ = 0xD0000;
    std::deque<Notice> notices_;
    bool stopping_ = false;
    Event pending_;
    int subscription_ = 0;
    Thread thread_;
};

}  // namespace platform::window
