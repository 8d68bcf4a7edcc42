// The system event-log entry a touch driver writes: an error code with one line of text.
#pragma once

#include <cstdint>

#include "platform/kernel/wdf.h"

namespace yoldrv {

namespace wdf = platform::kernel;

// One entry of `driverObject` with `code` and the insertion text `text` (null: none); nothing
// when the entry would not fit the log's maximum size.
void WriteErrorLogEntry(wdf::PDRIVER_OBJECT driverObject, std::uint32_t code, const char16_t* text);

}  // namespace yoldrv
