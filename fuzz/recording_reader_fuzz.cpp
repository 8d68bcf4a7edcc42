// The replay reader on arbitrary recordings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scan/transfer_recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sim::scan::ParseRecording(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
