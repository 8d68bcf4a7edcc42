// Which report id marks the collection to use, from the command-collection probe.
#pragma once

#include <cstdint>

namespace devicelib {

// Results of ProbeCommandReportId.
inline constexpr int kProbeNone = 0;     // no answering command collection
inline constexpr int kProbeCommand = 1;  // the 0xAA collection answered
inline constexpr int kProbeMemory = 82;  // only collections with report 0x52

struct ReportIdChoice {
    std::uint8_t reportId;
    const char* debugLine;
};

// The report id to search for a wanted id under a probe result, with the line that says why.
ReportIdChoice ChooseReportId(int probe, std::uint8_t wanted);

}  // namespace devicelib
