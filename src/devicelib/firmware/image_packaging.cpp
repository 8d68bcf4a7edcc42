/*
 * Builds and unpacks the package's image files. Each AES entry point first writes its error text
 * to the optional message and checks pointers. It then loads the image key into a ScopedImageKey,
 * which wipes the key on scope exit, and checks capacity with FitsWithHeader. Only after AesCipher
 * has processed the bytes behind the 32-byte header does it write the output, the size and the
 * success message. The MD5 path needs no key and writes the bare 16-byte digest with no header.
 */
#include "devicelib/firmware/image_packaging.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "devicelib/firmware/aes_cipher.h"
#include "devicelib/firmware/md5_digest.h"
#include "devicelib/firmware/secure_wipe.h"
#include "yol/packing.h"

namespace devicelib {
namespace {

void SetMessage(char* message, const char* text) {
    if (message == nullptr) {
        return;
    }
    // Cut to 259 characters so that the terminating zero always fits in the 260-character buffer.
    const std::size_t length = std::min(std::strlen(text), kPackagingMessageChars - 1);
    std::memcpy(message, text, length);
    message[length] = '\0';
}

// The result must leave at least one byte of the caller's buffer unused; a capacity below the
// header can hold nothing.
bool FitsWithHeader(std::size_t payloadLength, std::uint32_t capacity) {
    // Example: a capacity of 64 leaves 32 bytes after the header, so a 16-byte payload fits, but a
    // 32-byte one needs a capacity of 65.
    return capacity > kImageHeaderBytes && payloadLength < capacity - kImageHeaderBytes;
}

// Holds the image key only for one call; the destructor wipes it whichever return is taken.
class ScopedImageKey {
  public:
    ~ScopedImageKey() { SecureWipe(key_.data(), key_.size()); }
    bool Load(const CipherSettings& settings) { return settings.ReadImageAesKey(key_); }
    std::span<const std::uint8_t> Bytes() const { return key_; }

  private:
    ImageAesKey key_{};
};

}  // namespace

// The caller must supply at least length readable bytes; only the first four are read.
bool ReadImageType(const std::uint8_t* image, std::uint32_t length, std::uint32_t& type) {
    if (image == nullptr || length < sizeof(std::uint32_t)) {
        return false;
    }
    type = yol::LoadAt<std::uint32_t>(image, 0);
    return true;
}

int EncryptImage_AES(const CipherSettings& settings, const std::uint8_t* data, std::uint32_t length,
                     std::uint8_t* output, std::uint32_t* outputSize, char* message) {
    // The error text is set before any check, so every early return leaves it in place; only the
    // success path overwrites it.
    SetMessage(message, packaging_message::kAesEncryptError);
    if (data == nullptr || output == nullptr || outputSize == nullptr) {
        return 0;
    }
    ScopedImageKey key;
    if (!key.Load(settings)) {
        return 0;
    }
    // The size check comes before the data is read: an image that cannot fit is refused without
    // enciphering (or allocating for) data of that length.
    std::memset(output, 0, *outputSize);
    if (!FitsWithHeader(AesCipher::PaddedLength(length), *outputSize)) {
        SetMessage(message, packaging_message::kBufferTooSmall);
        return 0;
    }
    AesCipher cipher(key.Bytes());
    const auto ciphertext = cipher.EncryptBuffer(std::span<const std::uint8_t>(data, length));
    if (!ciphertext) {
        return 0;
    }
    // The memset left header bytes 4 to 31 at zero, which is what CheckAesImageLayout requires of
    // the reserved bytes. FitsWithHeader guarantees the capacity exceeds the header, so the whole
    // header lies in the cleared area.
    yol::StoreAt<std::uint32_t>(output, 0, kImageTypeAes);
    std::copy(ciphertext->begin(), ciphertext->end(), output + kImageHeaderBytes);
    *outputSize = static_cast<std::uint32_t>(ciphertext->size() + kImageHeaderBytes);
    SetMessage(message, packaging_message::kSuccess);
    return 1;
}

int DecryptImage_AES(const CipherSettings& settings, const std::uint8_t* image,
                     std::uint32_t length, std::uint8_t* output, std::uint32_t* outputSize,
                     char* message) {
    SetMessage(message, packaging_message::kAesDecryptError);
    // A cipher text that is not whole blocks was cut short or grown: its last block cannot be
    // deciphered into anything.
    if (image == nullptr || output == nullptr || outputSize == nullptr ||
        length < kImageHeaderBytes || (length - kImageHeaderBytes) % kAesBlockBytes != 0) {
        return 0;
    }
    ScopedImageKey key;
    if (!key.Load(settings)) {
        return 0;
    }
    const std::size_t cipherLength = length - kImageHeaderBytes;
    if (!FitsWithHeader(AesCipher::PaddedLength(cipherLength), *outputSize)) {
        SetMessage(message, packaging_message::kBufferTooSmall);
        return 0;
    }
    AesCipher cipher(key.Bytes());
    const auto plain = cipher.DecryptBuffer(
        std::span<const std::uint8_t>(image + kImageHeaderBytes, cipherLength));
    if (!plain) {
        return 0;
    }
    // The header is copied verbatim, so the deciphered output still begins with the image's 0xFF81
    // type word.
    std::copy(image, image + kImageHeaderBytes, output);
    std::copy(plain->begin(), plain->end(), output + kImageHeaderBytes);
    *outputSize = static_cast<std::uint32_t>(plain->size() + kImageHeaderBytes);
    SetMessage(message, packaging_message::kSuccess);
    return 1;
}

int EncryptImage_MD5(const std::uint8_t* data, std::uint32_t length, std::uint8_t* output,
                     std::uint32_t* outputSize, char* message) {
    SetMessage(message, packaging_message::kMd5Error);
    if (data == nullptr || output == nullptr || outputSize == nullptr) {
        return 0;
    }
    const Md5Digest digest = CMD5::Of(std::span<const std::uint8_t>(data, length));
    // The buffer must be strictly larger than the 16-byte digest, so 17 bytes is the smallest
    // capacity accepted; this matches the rule for AES images.
    if (*outputSize <= digest.size()) {
        SetMessage(message, packaging_message::kBufferTooSmall);
        return 0;
    }
    std::copy(digest.begin(), digest.end(), output);
    *outputSize = static_cast<std::uint32_t>(digest.size());
    SetMessage(message, packaging_message::kSuccess);
    return 1;
}

}  // namespace devicelib
