#pragma once
// The machine's display adapters, each with an optional monitor, its place on the desktop, its
// current mode and orientation. The Win32-shaped enumeration functions read this table.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Machine;

struct DisplayMonitor {
    std::string name = "Generic PnP Monitor";
    std::string deviceId = "MONITOR\\Default_Monitor";
    // The monitor's device interface path; empty: one made from its adapter's index, so that
    // every monitor has its own.
    std::string interfaceName;
    bool active = true;
};

// The device interface path of the monitor of adapter `index` when none was given.
std::string DefaultMonitorInterfaceName(std::size_t index);

struct DisplayAdapter {
    std::string deviceString = "Standard Display Adapter";
    bool attached = true;  // part of the desktop (active)
    bool primary = false;
    // An attached adapter whose current settings cannot be read; settingsError is what the failed
    // query leaves as the thread's last error.
    bool settingsReadable = true;
    std::uint32_t settingsError = 0;
    std::int32_t x = 0;  // desktop position of the top-left corner
    std::int32_t y = 0;
    std::uint32_t width = 1920;  // current mode as the desktop sees it
    std::uint32_t height = 1080;
    std::uint32_t orientation = 0;  // 0 default, 1 90 degrees, 2 180, 3 270
    std::uint32_t bitsPerPel = 32;
    std::uint32_t frequency = 60;
    std::optional<DisplayMonitor> monitor = DisplayMonitor{};
};

// Current settings of one adapter, as a settings query reports them.
struct DisplayMode {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t orientation = 0;
    std::uint32_t bitsPerPel = 0;
    std::uint32_t frequency = 0;
};

class DisplayDevices {
  public:
    // A fresh machine has one primary 1920 x 1080 display with its monitor.
    explicit DisplayDevices(Machine& machine);

    void Clear();
    // Returns the index of the new adapter (its device name is "\\.\DISPLAY<index + 1>").
    std::size_t Add(DisplayAdapter adapter);
    // A settings change: every top-level window of the machine is sent WM_DISPLAYCHANGE (bits per
    // pixel, width and height of the primary display), without the caller waiting for it.
    bool Replace(std::size_t index, DisplayAdapter adapter);
    bool SetOrientation(std::size_t index, std::uint32_t orientation);

    std::size_t Count() const;
    std::optional<DisplayAdapter> At(std::size_t index) const;
    static std::string DeviceName(std::size_t index);
    // Index of the adapter named "\\.\DISPLAYn" (case-insensitive).
    std::optional<std::size_t> Find(std::string_view deviceName) const;
    // The adapter marked primary, else the first attached one.
    std::optional<std::size_t> Primary() const;

    // The current mode of an attached adapter whose settings can be read; else the error code to
    // leave as the last error.
    struct ModeQuery {
        std::optional<DisplayMode> mode;
        std::uint32_t error = 0;
    };
    ModeQuery CurrentMode(std::size_t index) const;

  private:
    void AnnounceChange();

    Machine& machine_;
    mutable std::mutex mutex_;
    std::vector<DisplayAdapter> adapters_;
};

}  // namespace platform
