// The machine component behind the CPU share query: the CPU time totals each caller saw at its
// previous call, kept per calling process and watched process so that callers watching different
// processes, or one process watched by different callers, do not disturb each other.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {
class Machine;
}

namespace yol::system {

class CpuShareState {
  public:
    explicit CpuShareState(platform::Machine& machine);

    // Times in 100 ns units: all processes together, and the watched one.
    struct Totals {
        std::uint64_t all = 0;
        std::uint64_t process = 0;
    };
    // Stores the new totals and returns the previous ones (none on the first call).
    std::optional<Totals> Exchange(std::uint32_t caller, std::uint32_t watched, Totals now);

  private:
    std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, Totals> previous_;
};

}  // namespace yol::system
