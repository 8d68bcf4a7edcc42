// Whether a collection declares a report id.
#pragma once

#include <cstdint>

namespace devicelib {

// True when any capability of the collection (input, output and feature buttons, then values;
// at most 32 of each) uses the report id; its input report length then goes to `inputLength`
// (when given). False, with `inputLength` untouched, otherwise.
bool HidDeviceHasReportId(void* handle, std::uint8_t reportId, std::uint32_t* inputLength);

}  // namespace devicelib
