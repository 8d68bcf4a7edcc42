#include "platform/rawinput/raw_input_router.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/rawinput/mouse_report.h"
#include "platform/window/foreground_window.h"
#include "platform/window/window_manager.h"

namespace platform::rawinput {
namespace {

constexpr std::uint16_t kDesktopPage = 0x01;
constexpr std::uint16_t kMouseUsage = 0x02;
constexpr std::uintptr_t kFirstDeviceHandle = 0x00010001;
// Windows a single report reaches at most (one per registering process).
constexpr std::size_t kMaxDestinations = 32;

constexpr std::uint16_t kKeyboardUsage = 0x06;

bool IsMouseCollection(std::uint16_t usagePage, std::uint16_t usage) {
    return usagePage == kDesktopPage && usage == kMouseUsage;
}

win32::DWORD TypeOf(std::uint16_t usagePage, std::uint16_t usage) {
    if (IsMouseCollection(usagePage, usage)) {
        return win32::RIM_TYPEMOUSE;
    }
    return usagePage == kDesktopPage && usage == kKeyboardUsage ? win32::RIM_TYPEKEYBOARD
                                                                : win32::RIM_TYPEHID;
}

}  // namespace

struct RawInputRouter::Core {
    struct KeptRecord {
        std::uint64_t sequence = 0;
        win32::DWORD type = 0;
        win32::HANDLE device = nullptr;
        win32::WPARAM wParam = 0;
        win32::RAWMOUSE mouse{};
        std::array<std::uint8_t, hid::SystemInputReport::kMaxBytes> bytes{};
        std::uint16_t length = 0;
    };
    struct DeviceEntry {
        win32::HANDLE handle = nullptr;
        std::string path;
        std::uint32_t buttons = 0;  // a mouse collection's last button state
    };

    explicit Core(Machine& m) : machine(m) {}
    void OnReport(const hid::SystemInputReport& report);
    DeviceEntry& DeviceOf(const hid::HidCollection& collection);
    // The window a registration's input goes to and the wParam it carries; nothing when the
    // input does not reach it.
    std::optional<std::pair<win32::HWND, win32::WPARAM>> Destination(
        const Registration& registration) const;

    Machine& machine;
    mutable std::mutex mutex;
    std::vector<Registration> registrations;
    std::vector<DeviceEntry> devices;
    std::array<KeptRecord, kKeptRecords> records{};
    std::uint64_t nextSequence = 1;
};

RawInputRouter::RawInputRouter(Machine& machine)
    : core_(std::make_shared<Core>(machine)), machine_(machine) {
    subscription_ = machine.Component<hid::HidClass>().AddSystemInputSubscriber(
        [core = core_](const hid::SystemInputReport& report) { core->OnReport(report); });
}

RawInputRouter::~RawInputRouter() {
    if (auto* hid = machine_.FindComponent<hid::HidClass>()) {
        hid->RemoveSystemInputSubscriber(subscription_);
    }
}

void RawInputRouter::Register(const Registration& registration) {
    std::lock_guard lock(core_->mutex);
    for (Registration& existing : core_->registrations) {
        if (existing.processId == registration.processId &&
            existing.usagePage == registration.usagePage && existing.usage == registration.usage) {
            existing = registration;
            return;
        }
    }
    core_->registrations.push_back(registration);
}

void RawInputRouter::Remove(std::uint32_t processId, std::uint16_t usagePage, std::uint16_t usage) {
    std::lock_guard lock(core_->mutex);
    std::erase_if(core_->registrations, [&](const Registration& r) {
        return r.processId == processId && r.usagePage == usagePage && r.usage == usage;
    });
}

std::vector<Registration> RawInputRouter::RegistrationsOf(std::uint32_t processId) const {
    std::lock_guard lock(core_->mutex);
    std::vector<Registration> out;
    for (const Registration& r : core_->registrations) {
        if (r.processId == processId) {
            out.push_back(r);
        }
    }
    return out;
}

RawInputRouter::Core::DeviceEntry& RawInputRouter::Core::DeviceOf(
    const hid::HidCollection& collection) {
    for (DeviceEntry& entry : devices) {
        if (EqualNoCase(entry.path, collection.Path())) {
            return entry;
        }
    }
    DeviceEntry entry;
    entry.handle = reinterpret_cast<win32::HANDLE>(kFirstDeviceHandle + devices.size());
    entry.path = collection.Path();
    devices.push_back(std::move(entry));
    return devices.back();
}

std::optional<std::pair<win32::HWND, win32::WPARAM>> RawInputRouter::Core::Destination(
    const Registration& registration) const {
    auto* windows = machine.FindComponent<window::WindowManager>();
    if (windows == nullptr) {
        return std::nullopt;
    }
    bool inForeground = false;
    win32::HWND foregroundWindow = nullptr;
    if (auto* foreground = machine.FindComponent<window::ForegroundWindow>()) {
        if (auto window = windows->Find(foreground->Get())) {
            inForeground = window->processId == registration.processId;
            foregroundWindow = window->handle;
        }
    }
    const bool sink = (registration.flags & win32::RIDEV_INPUTSINK) != 0;
    if (!inForeground && !sink) {
        return std::nullopt;
    }
    const win32::HWND target =
        registration.target != nullptr ? registration.target : foregroundWindow;
    if (target == nullptr || windows->Find(target) == nullptr) {
        return std::nullopt;
    }
    return std::pair{target, inForeground ? win32::RIM_INPUT : win32::RIM_INPUTSINK};
}

void RawInputRouter::Core::OnReport(const hid::SystemInputReport& report) {
    if (report.collection == nullptr) {
        return;
    }
    struct Post {
        win32::HWND target;
        win32::WPARAM wParam;
        win32::HRAWINPUT handle;
    };
    std::array<Post, kMaxDestinations> posts{};
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex);
        const bool anyone = std::any_of(
            registrations.begin(), registrations.end(), [&report](const Registration& r) {
                return r.usagePage == report.usagePage && r.usage == report.usage;
            });
        if (!anyone) {
            return;
        }
        DeviceEntry& device = DeviceOf(*report.collection);
        const bool mouse = IsMouseCollection(report.usagePage, report.usage);
        win32::RAWMOUSE mouseRecord{};
        if (mouse) {
            const MouseState state = ReadMouseReport(
                report.collection->Info(), report.collection->UsesReportIds(), report.Bytes());
            mouseRecord.usFlags =
                state.absolute ? win32::MOUSE_MOVE_ABSOLUTE : win32::MOUSE_MOVE_RELATIVE;
            mouseRecord.usButtonFlags = ButtonTransitions(device.buttons, state.buttons);
            mouseRecord.ulRawButtons = state.buttons;
            mouseRecord.lLastX = state.x;
            mouseRecord.lLastY = state.y;
            device.buttons = state.buttons;
        }
        for (const Registration& registration : registrations) {
            if (registration.usagePage != report.usagePage || registration.usage != report.usage ||
                count == posts.size()) {
                continue;
            }
            const auto destination = Destination(registration);
            if (!destination) {
                continue;
            }
            const std::uint64_t sequence = nextSequence++;
            KeptRecord& record = records[sequence % kKeptRecords];
            record.sequence = sequence;
            record.type = mouse ? win32::RIM_TYPEMOUSE : win32::RIM_TYPEHID;
            record.device = device.handle;
            record.wParam = destination->second;
            record.mouse = mouseRecord;
            record.length = report.length;
            std::copy_n(report.bytes.begin(), report.length, record.bytes.begin());
            posts[count++] = {
                destination->first, destination->second,
                reinterpret_cast<win32::HRAWINPUT>(static_cast<std::uintptr_t>(sequence))};
        }
    }
    auto* windows = machine.FindComponent<window::WindowManager>();
    for (std::size_t i = 0; i < count && windows != nullptr; ++i) {
        windows->Post(posts[i].target, win32::WM_INPUT, posts[i].wParam,
                      reinterpret_cast<win32::LPARAM>(posts[i].handle));
    }
}

std::optional<std::vector<std::uint8_t>> RawInputRouter::Record(win32::HRAWINPUT handle,
                                                                bool headerOnly) const {
    const auto sequence = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    std::lock_guard lock(core_->mutex);
    const Core::KeptRecord& record = core_->records[sequence % kKeptRecords];
    if (sequence == 0 || record.sequence != sequence) {
        return std::nullopt;
    }
    win32::RAWINPUTHEADER header{};
    header.dwType = record.type;
    header.hDevice = record.device;
    header.wParam = record.wParam;
    std::vector<std::uint8_t> bytes;
    if (record.type == win32::RIM_TYPEMOUSE) {
        header.dwSize = sizeof(win32::RAWINPUT);
        bytes.resize(headerOnly ? sizeof header : header.dwSize);
        if (!headerOnly) {
            std::memcpy(bytes.data() + sizeof header, &record.mouse, sizeof record.mouse);
        }
    } else {
        const std::size_t hidHead = offsetof(win32::RAWHID, bRawData);
        header.dwSize = static_cast<win32::DWORD>(sizeof header + hidHead + record.length);
        bytes.resize(headerOnly ? sizeof header : header.dwSize);
        if (!headerOnly) {
            const win32::DWORD sizes[2] = {record.length, 1};  // dwSizeHid, dwCount
            std::memcpy(bytes.data() + sizeof header, sizes, sizeof sizes);
            std::memcpy(bytes.data() + sizeof header + hidHead, record.bytes.data(), record.length);
        }
    }
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

std::vector<win32::RAWINPUTDEVICELIST> RawInputRouter::DeviceList() const {
    std::vector<win32::RAWINPUTDEVICELIST> list;
    auto* hid = machine_.FindComponent<hid::HidClass>();
    if (hid == nullptr) {
        return list;
    }
    for (const auto& device : hid->Devices()) {
        for (const auto& collection : device->Collections()) {
            if (collection->IsGone()) {
                continue;
            }
            std::lock_guard lock(core_->mutex);
            const auto& info = collection->Info();
            list.push_back(
                {core_->DeviceOf(*collection).handle, TypeOf(info.usagePage, info.usage)});
        }
    }
    return list;
}

std::optional<std::string> RawInputRouter::DeviceName(win32::HANDLE device) const {
    std::string path;
    {
        std::lock_guard lock(core_->mutex);
        const auto value = reinterpret_cast<std::uintptr_t>(device);
        if (value < kFirstDeviceHandle || value - kFirstDeviceHandle >= core_->devices.size()) {
            return std::nullopt;
        }
        path = core_->devices[value - kFirstDeviceHandle].path;
    }
    auto* hid = machine_.FindComponent<hid::HidClass>();
    if (hid == nullptr || hid->FindCollection(path) == nullptr) {
        return std::nullopt;
    }
    return path;
}

}  // namespace platform::rawinput
