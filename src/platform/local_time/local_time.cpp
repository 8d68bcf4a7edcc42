#include "platform/local_time/local_time.h"

#include <time.h>

#include "platform/core/machine.h"

namespace platform {
namespace {

LocalMilliseconds HostLocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto utc = std::chrono::floor<std::chrono::milliseconds>(now);
    const auto offset = std::chrono::seconds(local.tm_gmtoff);
    return LocalMilliseconds(utc.time_since_epoch() + offset);
}

}  // namespace

LocalTime::LocalTime(Machine& machine) : machine_(machine) {
    SetNow(HostLocalNow());
}

void LocalTime::SetBootTime(LocalMilliseconds boot) {
    std::lock_guard lock(mutex_);
    boot_ = boot;
}

void LocalTime::SetNow(LocalMilliseconds now) {
    const std::chrono::milliseconds sinceBoot(machine_.Clock().Now());
    SetBootTime(now - sinceBoot);
}

LocalMilliseconds LocalTime::Now() const {
    const std::chrono::milliseconds sinceBoot(machine_.Clock().Now());
    std::lock_guard lock(mutex_);
    return boot_ + sinceBoot;
}

CivilTime LocalTime::NowCivil() const {
    return ToCivil(Now());
}

CivilTime LocalTime::ToCivil(LocalMilliseconds t) {
    using namespace std::chrono;
    const local_days day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss<milliseconds> clock(t - day);
    CivilTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<unsigned>(ymd.month());
    c.day = static_cast<unsigned>(ymd.day());
    c.dayOfWeek = weekday(day).c_encoding();
    c.hour = static_cast<unsigned>(clock.hours().count());
    c.minute = static_cast<unsigned>(clock.minutes().count());
    c.second = static_cast<unsigned>(clock.seconds().count());
    c.millisecond = static_cast<unsigned>(clock.subseconds().count());
    return c;
}

}  // namespace platform
