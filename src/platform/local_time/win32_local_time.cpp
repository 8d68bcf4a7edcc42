#include "platform/local_time/win32_local_time.h"

#include "platform/core/machine.h"
#include "platform/local_time/local_time.h"

namespace platform::win32 {

void GetLocalTime(LPSYSTEMTIME time) {
    if (time == nullptr) {
        return;
    }
    const CivilTime c = ThisMachine().Component<LocalTime>().NowCivil();
    time->wYear = static_cast<WORD>(c.year);
    time->wMonth = static_cast<WORD>(c.month);
    time->wDayOfWeek = static_cast<WORD>(c.dayOfWeek);
    time->wDay = static_cast<WORD>(c.day);
    time->wHour = static_cast<WORD>(c.hour);
    time->wMinute = static_cast<WORD>(c.minute);
    time->wSecond = static_cast<WORD>(c.second);
    time->wMilliseconds = static_cast<WORD>(c.millisecond);
}

}  // namespace platform::win32
