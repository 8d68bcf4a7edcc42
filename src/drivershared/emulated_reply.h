// A controller reply that a driver answers itself, in the form of a controller's own: the data
// from byte 5, the length byte, the checksum after the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yoldrv {

// `buffer` holds at least length + 6 bytes; bytes 0, 2 and 4 are kept (code 0 makes byte 1 a
// reply type).
void BuildEmulatedReply(std::uint8_t* buffer, const void* data, std::size_t length,
                        std::uint8_t code);

}  // namespace yoldrv
