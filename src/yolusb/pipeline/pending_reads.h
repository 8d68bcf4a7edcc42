// Taking the next pending HID read for one input report, and completing it. Every report writer of
// the frame path goes through these two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/wdf.h"
#include "yolusb/pipeline/report_state.h"

namespace yolusb {

// The next pending read's output buffer, zeroed over its whole length, when it holds at least
// minimum bytes; null when no read is pending (the report is lost) or when the buffer cannot be
// had (the request is then completed with STATUS_INVALID_DEVICE_REQUEST and, when `errorLog` is
// given, noted in that driver's event log). The request taken is reports.currentRequest until
// CompleteTakenRead.
std::uint8_t* TakePendingRead(ReportState& reports, std::size_t minimum, std::size_t* size,
                              platform::kernel::PDRIVER_OBJECT errorLog);
void CompleteTakenRead(ReportState& reports, std::size_t length);

// One system event-log entry: a report writer could not get a pending read's buffer.
void LogDriverError(platform::kernel::PDRIVER_OBJECT driverObject);

}  // namespace yolusb
