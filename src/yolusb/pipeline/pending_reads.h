// Taking the next pending HID read for one input report, and completing it. Every report writer of
// the frame path goes through these two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/driver_context.h"

namespace yolusb {

// The next pending read's output buffer, zeroed over its whole length, when it holds at least
// minimum bytes; null when no read is pending (the report is lost) or when the buffer cannot be
// had (the request is then completed with STATUS_INVALID_DEVICE_REQUEST and, when `errorLog` is
// given, noted in that driver's event log). The request taken is ctx.currentRequest until
// CompleteTakenRead.
std::uint8_t* TakePendingRead(DEVICE_CONTEXT& ctx, std::size_t minimum, std::size_t* size,
                              wdf::PDRIVER_OBJECT errorLog);
void CompleteTakenRead(DEVICE_CONTEXT& ctx, std::size_t length);

// The event log of the driver that owns the device.
wdf::PDRIVER_OBJECT ErrorLogOf(const DEVICE_CONTEXT& ctx);

// One system event-log entry: a report writer could not get a pending read's buffer.
void LogDriverError(wdf::PDRIVER_OBJECT driverObject);

}  // namespace yolusb
