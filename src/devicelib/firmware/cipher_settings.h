// Where the ciphers take their keys from. The firmware image key and the download key table are
// shared with the controllers' bootloaders; they are settings of the library, never constants in
// its code, and nothing prints them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "devicelib/firmware/rc4_cipher.h"

namespace devicelib {

inline constexpr std::size_t kImageAesKeyBytes = 16;
using ImageAesKey = std::array<std::uint8_t, kImageAesKeyBytes>;

class CipherSettings {
  public:
    virtual ~CipherSettings() = default;
    // False when the setting is missing or malformed; the key is then not to be used.
    virtual bool ReadImageAesKey(ImageAesKey& key) const = 0;
    virtual bool ReadDownloadRc4Table(Rc4KeyTable& table) const = 0;
};

}  // namespace devicelib
