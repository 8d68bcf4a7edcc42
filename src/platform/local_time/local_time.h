#pragma once
// The machine's wall clock in local time: a boot moment plus the machine clock's time since boot,
// so that under the virtual clock the local time moves with virtual time and is reproducible.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

class Machine;

// Local civil time, no zone attached.
using LocalMilliseconds = std::chrono::time_point<std::chrono::local_t, std::chrono::milliseconds>;

struct CivilTime {
    int year = 0;
    unsigned month = 0;      // 1..12
    unsigned day = 0;        // 1..31
    unsigned dayOfWeek = 0;  // 0 Sunday
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millisecond = 0;
};

class LocalTime {
  public:
    // Boots at the host's current local time.
    explicit LocalTime(Machine& machine);

    // Sets the local time that corresponds to the machine's boot (time 0 of its clock).
    void SetBootTime(LocalMilliseconds boot);
    // Sets the local time as of now.
    void SetNow(LocalMilliseconds now);

    LocalMilliseconds Now() const;
    CivilTime NowCivil() const;
    static CivilTime ToCivil(LocalMilliseconds t);

  private:
    Machine& machine_;
    mutable std::mutex mutex_;
    LocalMilliseconds boot_{};
};

}  // namespace platform
