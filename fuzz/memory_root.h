// A machine root for targets that write a file per input: a fresh folder in memory (/dev/shm)
// where the system has one, removed with the holder; else the machine's own temporary folder.
// Files on disk cost a target nine in ten of its inputs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/machine.h"

namespace fuzz {

class MemoryRoot {
  public:
    MemoryRoot() {
        std::error_code error;
        if (!std::filesystem::is_directory("/dev/shm", error))
            return;
        std::string pattern = "/dev/shm/yol-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            folder_ = pattern;
    }
    ~MemoryRoot() {
        std::error_code ignored;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    MemoryRoot(const MemoryRoot&) = delete;
    MemoryRoot& operator=(const MemoryRoot&) = delete;

    platform::MachineOptions Options() const {
        platform::MachineOptions options;
        options.rootFolder = folder_;
        return options;
    }

  private:
    std::filesystem::path folder_;
};

}  // namespace fuzz
