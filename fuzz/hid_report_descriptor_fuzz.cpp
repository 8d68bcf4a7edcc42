// The HID class's report-descriptor parser on arbitrary descriptors.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hid/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::hid::ParseReportDescriptor(std::span<const std::uint8_t>(data, size));
    return 0;
}
