// Cipher settings a test supplies itself.
#pragma once

#include <optional>

#include "devicelib/firmware/cipher_settings.h"

namespace devicelib_test {

class FixedCipherSettings : public devicelib::CipherSettings {
  public:
    std::optional<devicelib::ImageAesKey> aesKey;
    std::optional<devicelib::Rc4KeyTable> rc4Table;

    bool ReadImageAesKey(devicelib::ImageAesKey& key) const override {
        if (!aesKey)
            return false;
        key = *aesKey;
        return true;
    }
    bool ReadDownloadRc4Table(devicelib::Rc4KeyTable& table) const override {
        if (!rc4Table)
            return false;
        table = *rc4Table;
        return true;
    }
};

}  // namespace devicelib_test
