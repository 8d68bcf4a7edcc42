/*
 * Turns the Plug and Play manager's interface notices into WM_DEVICECHANGE messages for registered
 * windows. OnInterface only queues a Notice under the mutex and sets the auto-reset event. The
 * notifier's thread, in Run, takes notices in arrival order, and Deliver matches each one against
 * the registrations, builds one record and sends it without waiting. The mutex guards the
 * registrations, the queue and the stop flag, which are shared by Register callers, the manager's
 * callback and the thread. The destructor unsubscribes first, then sets the stop flag and wakes
 * the thread before joining it.
 */
#include "platform/window/device_notifier.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/window/device_broadcast.h"
#include "platform/window/guid_text.h"
#include "platform/window/window_manager.h"

namespace platform::window {

namespace {

// The record lParam points at: the fixed head, then the path and its terminator.
std::shared_ptr<const std::vector<std::uint64_t>> BroadcastRecord(const pnp::InterfaceInfo& info) {
    using win32::DEV_BROADCAST_DEVICEINTERFACE_A;
    // Example: a 20-character path gives 28 + 20 + 1 = 49 bytes, which dbcc_size reports, and 7
    // zero-filled words (56 bytes) of storage; the max keeps room for the whole 32-byte struct
    // even when the path is empty and size is 29.
    const std::size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + info.path.size() + 1;
    // 64-bit words keep the record aligned as the system's own would be.
    auto storage = std::make_shared<std::vector<std::uint64_t>>(
        (std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) + 7) / 8, 0);
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(storage->data());
    record->dbcc_size = static_cast<win32::DWORD>(size);
    record->dbcc_devicetype = win32::DBT_DEVTYP_DEVICEINTERFACE;
    // A class GUID not in the braced text form leaves a zeroed GUID rather than dropping the
    // notice.
    record->dbcc_classguid = ParseGuid(info.classGuid).value_or(win32::GUID{});
    // Copies the terminator too; the zero fill already covers any padding after it.
    std::memcpy(record->dbcc_name, info.path.c_str(), info.path.size() + 1);
    // Shared so that SendNotify can keep the record alive after Deliver returns, until each
    // window's thread takes the message.
    return storage;
}

}  // namespace

DeviceNotifier::DeviceNotifier(Machine& machine)
    : machine_(machine),
      windows_(machine.Component<WindowManager>()),
      pending_(machine.Clock(), EventType::AutoReset) {
    // The callback captures this, so the subscription is ended first thing in the destructor.
    subscription_ = machine.Component<pnp::PnpManager>().SubscribeInterfaces(
        [this](const pnp::InterfaceInfo& info, bool arrived) { OnInterface(info, arrived); });
    thread_ = Thread(machine, "device notifier", [this] { Run(); });
}

DeviceNotifier::~DeviceNotifier() {
    // When no manager is found there is nothing to unsubscribe from.
    if (auto* pnp = machine_.FindComponent<pnp::PnpManager>()) {
        pnp->UnsubscribeInterfaces(subscription_);
    }
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that Run sees it at its next check; notices still queued are then
        // dropped.
        stopping_ = true;
    }
    pending_.Set();
    // Without the Set above, the thread could stay blocked in Wait and the join would never
    // return.
    thread_.Join();
}

std::uintptr_t DeviceNotifier::Register(win32::HWND window, std::optional<std::string> classGuid) {
    std::lock_guard lock(mutex_);
    // Handles start at 0xD0000 and step by 4, so the first three are 0xD0000, 0xD0004 and 0xD0008,
    // and no two live registrations share one.
    const std::uintptr_t handle = nextRegistration_;
    nextRegistration_ += 4;
    registrations_.emplace(handle, Registration{window, std::move(classGuid)});
    return handle;
}

bool DeviceNotifier::Unregister(std::uintptr_t registration) {
    std::lock_guard lock(mutex_);
    // False for a handle that was never issued or is already removed.
    return registrations_.erase(registration) == 1;
}

void DeviceNotifier::OnInterface(const pnp::InterfaceInfo& info, bool arrived) {
    {
        std::lock_guard lock(mutex_);
        notices_.push_back(Notice{info, arrived});
    }
    // Auto-reset: several Sets before the thread wakes give one wake-up, which is why Run empties
    // the whole queue before it waits again.
    pending_.Set();
}

void DeviceNotifier::Run() {
    for (;;) {
        std::optional<Notice> notice;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            if (!notices_.empty()) {
                notice = std::move(notices_.front());
                notices_.pop_front();
            }
        }
        // Delivery runs outside the lock, so Register and the manager's callback are not held up
        // while windows are sent to.
        if (notice) {
            Deliver(*notice);
        } else if (pending_.Wait(kInfinite) == WaitResult::Failed) {
            return;
        }
    }
}

void DeviceNotifier::Deliver(const Notice& notice) {
    // Targets are collected under the lock and sent to after it is released, so SendNotify never
    // runs with the mutex held.
    std::vector<win32::HWND> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, registration] : registrations_) {
            // A registration with no class takes every notice; otherwise the GUID texts are
            // compared without case, so upper- and lower-case hex match.
            if (!registration.classGuid ||
                EqualNoCase(*registration.classGuid, notice.info.classGuid)) {
                targets.push_back(registration.window);
            }
        }
    }
    if (targets.empty()) {
        return;
    }
    auto record = BroadcastRecord(notice.info);
    const win32::WPARAM event =
        notice.arrived ? win32::DBT_DEVICEARRIVAL : win32::DBT_DEVICEREMOVECOMPLETE;
    for (win32::HWND window : targets) {
        // All windows share one record; each SendNotify call holds a reference, so lParam stays
        // valid until that window handles the message.
        windows_.SendNotify(window, win32::WM_DEVICECHANGE, event,
                            reinterpret_cast<win32::LPARAM>(record->data()), record);
    }
}

}  // namespace platform::window
