// The line settings and controller choice, read once at driver entry from the service key's
// Parameters\DriverParameters.
#pragma once

#include <cstdint>

#include "platform/kernel/wdf.h"

namespace yolser {

struct SerialSettings {
    std::uint32_t TOUCHCOMNO;       // COM number of a device that finds no slot; 0 means COM1
    std::uint32_t COMBAUDRATE;      // 38400
    std::uint32_t COMBITLEN;        // 8
    std::uint32_t COMPARITY;        // 0 none
    std::uint32_t COMSTOPBIT;       // 0 one stop bit
    std::uint32_t COMREADERRCOUNT;  // 10 failed reads before the port is reopened
    std::uint32_t COMRESETTIME;     // 5 s between attempts to reopen
    std::uint32_t SETMODETIME;      // 60 s idle check
    std::uint32_t SCREENTYPE;       // 0 standard controller, else the alternate one
};
static_assert(sizeof(SerialSettings) == 36);

SerialSettings DefaultSerialSettings();

// Each value with its default when it cannot be read. A reset time or idle period of 0 takes
// its default too: a period of 0 would spin the reset thread and fire the idle check always.
SerialSettings LoadSerialSettings(platform::kernel::WDFDRIVER driver);

}  // namespace yolser
