// Reading a firmware image file whole into the download's 1 MiB buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devicelib/firmware/updater_result.h"

namespace devicelib::firmware {

inline constexpr std::size_t kImageBufferBytes = 0x100000;

// The file's bytes go to the front of `buffer`, their count to `size`. A file of `buffer.size()`
// bytes or more, or one that cannot be opened or read whole, is kUpdaterImageUnreadable.
UpdaterResult ReadImageFile(const char* path, std::span<std::uint8_t> buffer, std::uint32_t& size);

}  // namespace devicelib::firmware
