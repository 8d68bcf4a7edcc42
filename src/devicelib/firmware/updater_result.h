// What a firmware download reports, and how it reports its progress.
#pragma once

#include <cstdint>

namespace devicelib::firmware {

enum UpdaterResult : std::uint8_t {
    kUpdaterSuccess = 0,
    kUpdaterNoDevice = 2,
    kUpdaterImageUnreadable = 0x81,  // cannot be opened or read, or 1 MiB or larger
    kUpdaterImageSize = 0x83,        // payload empty or beyond the flash
    kUpdaterDeviceFailure = 0x86,    // device, geometry, memory or a download step
    kUpdaterImageRejected = 0x87,    // type not accepted, decryption failed, key missing
};

}  // namespace devicelib::firmware

// Bytes sent so far and the payload's total; runs on the caller's thread.
using UpdaterProgressCallback = void (*)(std::uint32_t done, std::uint32_t total);
