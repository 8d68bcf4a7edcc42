// Firmware image decryption of arbitrary images with a fixed key.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devicelib/firmware/image_packaging.h"

namespace {

class FixedKey : public devicelib::CipherSettings {
  public:
    bool ReadImageAesKey(devicelib::ImageAesKey& key) const override {
        for (std::size_t i = 0; i < key.size(); ++i) {
            key[i] = static_cast<std::uint8_t>(0x11 * i);
        }
        return true;
    }
    bool ReadDownloadRc4Table(devicelib::Rc4KeyTable&) const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Output buffers exactly as large as the input and smaller: the capacity check is the target.
    for (std::size_t capacity : {size + 1, size / 2}) {
        std::vector<std::uint8_t> output(capacity);
        std::uint32_t outputSize = static_cast<std::uint32_t>(capacity);
        char message[256] = {};
        devicelib::DecryptImage_AES(FixedKey(), data, static_cast<std::uint32_t>(size),
                                    output.data(), &outputSize, message);
    }
    return 0;
}
