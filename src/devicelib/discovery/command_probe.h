// Which collection carries controller commands: the probe and the report id it leads to.
#pragma once

#include <cstdint>

namespace devicelib {

// 1: the first 0xAA collection of a supported device took coordinate mode; 82: no 0xAA
// collection but one with report 0x52; 0: neither (or product id 0x81 before Windows 8.1,
// which is left alone). Every probe switches the first command collection to coordinate mode.
int ProbeCommandReportId();

// The report id to search for the wanted one, after a probe; writes the line that says why.
std::uint8_t GetReportIDWithDes(std::uint8_t wanted);

}  // namespace devicelib
