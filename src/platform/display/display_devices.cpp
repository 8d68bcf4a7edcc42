/*
 * Keeps the machine's display adapters in one vector guarded by mutex_; an adapter's index is its
 * device name's number less one. Add, Replace and SetOrientation edit the table. Replace and
 * SetOrientation then announce the change to the window system, reading the table back through
 * Primary and CurrentMode. Every reader returns copies or indices, so callers never hold
 * references into the vector.
 */
#include "platform/display/display_devices.h"

#include <algorithm>
#include <charconv>

#include "platform/core/ascii_case.h"
#include "platform/core/machine.h"
#include "platform/window/window_manager.h"

namespace platform {
namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\DISPLAY";

}  // namespace

// The default adapter keeps every DisplayAdapter default except being marked primary. Clear
// removes it too, so a machine set up from scratch starts from an empty table.
DisplayDevices::DisplayDevices(Machine& machine) : machine_(machine) {
    DisplayAdapter first;
    first.primary = true;
    adapters_.push_back(first);
}

void DisplayDevices::Clear() {
    std::lock_guard lock(mutex_);
    adapters_.clear();
}

// Unlike Replace, adding sends no WM_DISPLAYCHANGE.
std::size_t DisplayDevices::Add(DisplayAdapter adapter) {
    std::lock_guard lock(mutex_);
    adapters_.push_back(std::move(adapter));
    return adapters_.size() - 1;
}

bool DisplayDevices::Replace(std::size_t index, DisplayAdapter adapter) {
    {
        std::lock_guard lock(mutex_);
        if (index >= adapters_.size()) {
            return false;
        }
        adapters_[index] = std::move(adapter);
    }
    // The announcement runs after the lock is released, because AnnounceChange calls Primary and
    // CurrentMode, which take the same non-recursive mutex.
    AnnounceChange();
    return true;
}

bool DisplayDevices::SetOrientation(std::size_t index, std::uint32_t orientation) {
    {
        std::lock_guard lock(mutex_);
        if (index >= adapters_.size() || orientation > 3) {
            return false;
        }
        DisplayAdapter& a = adapters_[index];
        // A quarter turn swaps the desktop's width and height, as a rotated mode does.
        if ((a.orientation ^ orientation) & 1) {
            // The parity of the XOR marks a quarter turn: going from 0 to 1 gives 1 and swaps,
            // while going from 1 to 3 gives 2 and keeps the sizes.
            std::swap(a.width, a.height);
        }
        a.orientation = orientation;
    }
    AnnounceChange();
    return true;
}

void DisplayDevices::AnnounceChange() {
    // Without a window system no window can hear it.
    auto* windows = machine_.FindComponent<window::WindowManager>();
    if (windows == nullptr) {
        return;
    }
    // Zeros are sent when no adapter is attached or when the primary's settings cannot be read.
    std::uint32_t bits = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const auto primary = Primary()) {
        if (const auto mode = CurrentMode(*primary).mode) {
            bits = mode->bitsPerPel;
            width = mode->width;
            height = mode->height;
        }
    }
    // Width goes in the low word and height in the high word, each cut to 16 bits: 1920 x 1080
    // packs to 0x04380780.
    const auto size = static_cast<win32::LPARAM>((width & 0xFFFF) | ((height & 0xFFFF) << 16));
    windows->SendNotify(win32::HWND_BROADCAST, win32::WM_DISPLAYCHANGE, bits, size);
}

std::size_t DisplayDevices::Count() const {
    std::lock_guard lock(mutex_);
    return adapters_.size();
}

std::optional<DisplayAdapter> DisplayDevices::At(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= adapters_.size()) {
        return std::nullopt;
    }
    return adapters_[index];
}

std::string DisplayDevices::DeviceName(std::size_t index) {
    // Numbering starts at 1, so index 0 is "\\.\DISPLAY1".
    return std::string(kDevicePrefix) + std::to_string(index + 1);
}

std::optional<std::size_t> DisplayDevices::Find(std::string_view deviceName) const {
    // The name must be longer than the prefix and start with it in any case, so "\\.\display2"
    // finds index 1.
    if (deviceName.size() <= kDevicePrefix.size() ||
        !EqualNoCase(deviceName.substr(0, kDevicePrefix.size()), kDevicePrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = deviceName.substr(kDevicePrefix.size());
    std::size_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The rest must be all decimal digits and not zero, so "0", "2x" and "+2" are refused; a
    // number past the table's size finds nothing.
    if (ec != std::errc{} || end != digits.data() + digits.size() || number == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (number > adapters_.size()) {
        return std::nullopt;
    }
    return number - 1;
}

std::optional<std::size_t> DisplayDevices::Primary() const {
    std::lock_guard lock(mutex_);
    // An adapter marked primary counts only while it is attached. Without one, the first attached
    // adapter stands in, and a table with every adapter detached has no primary.
    for (std::size_t i = 0; i < adapters_.size(); ++i) {
        if (adapters_[i].primary && adapters_[i].attached) {
            return i;
        }
    }
    for (std::size_t i = 0; i < adapters_.size(); ++i) {
        if (adapters_[i].attached) {
            return i;
        }
    }
    return std::nullopt;
}

DisplayDevices::ModeQuery DisplayDevices::CurrentMode(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= adapters_.size()) {
        // An unknown index reports no mode with error 0.
        return {std::nullopt, 0};
    }
    const DisplayAdapter& a = adapters_[index];
    // A detached adapter also reports its settingsError, which may be 0.
    if (!a.attached || !a.settingsReadable) {
        return {std::nullopt, a.settingsError};
    }
    return {DisplayMode{a.x, a.y, a.width, a.height, a.orientation, a.bitsPerPel, a.frequency}, 0};
}

std::string DefaultMonitorInterfaceName(std::size_t index) {
    // Only the number in the middle varies, by adding the index, so each adapter's monitor gets
    // its own path.
    return "\\\\?\\DISPLAY#Default_Monitor#4&1a5e8c3&0&UID" + std::to_string(4352 + index) +
           "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
}

}  // namespace platform
