#pragma once
// CPU time charged to the processes of a machine (100 ns units, as Windows counts it). The
// machine's own processes are listed with what has been charged to them (0 until then); the idle
// process (id 0) and processes that run outside the platform are listed once time is charged to
// them.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Machine;

struct ProcessTimeEntry {
    std::uint32_t processId = 0;
    std::string imageName;
    std::uint64_t userTime = 0;
    std::uint64_t kernelTime = 0;
    std::uint32_t threads = 1;
};

class ProcessTimes {
  public:
    explicit ProcessTimes(Machine& machine);

    // Adds time to a process (creating its entry).
    void Charge(std::uint32_t processId, std::uint64_t userTime, std::uint64_t kernelTime);
    void Set(std::uint32_t processId, std::uint64_t userTime, std::uint64_t kernelTime);
    // Names a process that is not one of the machine's own.
    void SetName(std::uint32_t processId, std::string imageName);
    void Remove(std::uint32_t processId);

    // The process list in process-id order.
    std::vector<ProcessTimeEntry> Snapshot() const;

  private:
    struct Times {
        std::string name;
        std::uint64_t user = 0;
        std::uint64_t kernel = 0;
    };
    Machine& machine_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Times> times_;
};

}  // namespace platform
