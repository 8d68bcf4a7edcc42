// A machine of a chosen Windows version with the calling test thread bound to it, and helpers to
// read what the library wrote and which HID interfaces exist.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/pnp/pnp_manager.h"

namespace devicelib::testing {

inline platform::MachineOptions OptionsFor(platform::WindowsVersion version) {
    platform::MachineOptions options;
    options.version = version;
    return options;
}

inline constexpr platform::WindowsVersion kWindows7{6, 1, 7601};
inline constexpr platform::WindowsVersion kWindows8{6, 2, 9200};
inline constexpr platform::WindowsVersion kWindows81{6, 3, 9600};
inline constexpr platform::WindowsVersion kWindows10{10, 0, 19045};

class HidMachine {
  public:
    explicit HidMachine(platform::WindowsVersion version = kWindows10)
        : machine_(OptionsFor(version)), scope_(machine_) {}

    platform::Machine& Machine() { return machine_; }
    std::size_t Count(const std::string& line) { return machine_.DebugOutput().CountExact(line); }
    bool Wrote(const std::string& fragment) { return machine_.DebugOutput().Contains(fragment); }
    void ClearDebug() { machine_.DebugOutput().Clear(); }

    // Every HID interface path, in interface order.
    std::vector<std::string> HidPaths() {
        std::vector<std::string> paths;
        for (const auto& info : machine_.Component<platform::pnp::PnpManager>().Interfaces(
                 platform::hid::kHidInterfaceGuid)) {
            paths.push_back(info.path);
        }
        return paths;
    }

  private:
    platform::Machine machine_;
    platform::MachineScope scope_;
};

// 64 caller-owned path buffers of 260 bytes, as the listing exports take them.
struct PathBuffers {
    std::vector<std::array<char, 260>> storage = std::vector<std::array<char, 260>>(64);
    std::vector<char*> pointers;
    PathBuffers() {
        for (auto& s : storage) {
            s.fill(0);
            pointers.push_back(s.data());
        }
    }
    char** data() { return pointers.data(); }
    std::string operator[](std::size_t i) const { return storage[i].data(); }
};

}  // namespace devicelib::testing
