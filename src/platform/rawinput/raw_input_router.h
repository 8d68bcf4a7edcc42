// The machine's raw input: which window of which process asked for which HID usage, and the
// records WM_INPUT hands out. Every report the HID class's system reader takes from a touch or
// mouse collection becomes one record per registered window: a mouse record (button changes and
// position) for a mouse collection, a HID record (the report's bytes) for any other.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid_class.h"
#include "platform/rawinput/raw_input_types.h"

namespace platform {
class Machine;
}

namespace platform::rawinput {

struct Registration {
    std::uint32_t processId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    win32::DWORD flags = 0;
    win32::HWND target = nullptr;  // null: the process's foreground window
};

class RawInputRouter {
  public:
    explicit RawInputRouter(Machine& machine);
    ~RawInputRouter();
    RawInputRouter(const RawInputRouter&) = delete;
    RawInputRouter& operator=(const RawInputRouter&) = delete;

    // A process's registration for a usage replaces its earlier one; Remove drops it.
    void Register(const Registration& registration);
    void Remove(std::uint32_t processId, std::uint16_t usagePage, std::uint16_t usage);
    std::vector<Registration> RegistrationsOf(std::uint32_t processId) const;

    // The record behind a WM_INPUT handle as the caller's buffer receives it: the whole record
    // (RID_INPUT) or its header. Nothing for a handle that is not (or no longer) held: the last
    // kKeptRecords records are.
    std::optional<std::vector<std::uint8_t>> Record(win32::HRAWINPUT handle, bool headerOnly) const;
    // The interface path of the collection behind a record's device handle; nothing when the
    // handle names none or the collection is gone.
    std::optional<std::string> DeviceName(win32::HANDLE device) const;

    // Every collection of the machine's HID devices with the handle its records carry and its
    // type (mouse and keyboard collections as such, the rest as HID).
    std::vector<win32::RAWINPUTDEVICELIST> DeviceList() const;

    static constexpr std::size_t kKeptRecords = 512;

  private:
    // Everything a report's delivery touches: kept alive by a delivery still under way when the
    // router goes.
    struct Core;
    std::shared_ptr<Core> core_;
    std::uint32_t subscription_ = 0;
    Machine& machine_;
};

}  // namespace platform::rawinput
