// Report writers: each completes the next pending HID read with one input report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/driver_context.h"

namespace yolusb {

// The next pending read's output buffer, zeroed over its whole length, when it holds at least
// minimum bytes; null when no read is pending (the report is lost) or when the buffer cannot be
// had (the request is then completed with STATUS_INVALID_DEVICE_REQUEST). The request taken is
// ctx.currentRequest until CompleteTakenRead.
std::uint8_t* TakePendingRead(DEVICE_CONTEXT& ctx, std::size_t minimum, std::size_t* size,
                              bool logFailure);
void CompleteTakenRead(DEVICE_CONTEXT& ctx, std::size_t length);

// Work mode 0xF5: the transfer in input report 0x36, its length at the end, high byte first.
void SendRawFrameReport(DEVICE_CONTEXT& ctx, const std::uint8_t* transfer, std::size_t length);

}  // namespace yolusb
