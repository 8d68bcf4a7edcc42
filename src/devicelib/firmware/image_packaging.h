// Firmware image files: type 0xFF81 (a 32-byte header, then the firmware zero-padded to whole AES
// blocks and enciphered in ECB mode with the image key) and type 0xFF83 (the 16-byte MD5 digest of
// the data).
#pragma once

#include <cstddef>
#include <cstdint>

#include "devicelib/firmware/cipher_settings.h"

namespace devicelib {

inline constexpr std::uint32_t kImageTypeAes = 0xFF81;
inline constexpr std::uint32_t kImageTypeMd5 = 0xFF83;
inline constexpr std::size_t kImageHeaderBytes = 32;
inline constexpr std::size_t kPackagingMessageChars = 260;

// The final message of a packaging call, copied (cut to 259 characters plus the terminating zero)
// into the caller's optional buffer.
namespace packaging_message {
inline constexpr const char* kAesEncryptError = "Encrypt error with AES. \r\n";
inline constexpr const char* kAesDecryptError = "Decrypt error with AES. \r\n";
inline constexpr const char* kMd5Error = "encrypt error with MD5. \r\n";
inline constexpr const char* kBufferTooSmall = "receive buffer is too small.\r\n";
inline constexpr const char* kSuccess = "encrytion file success.\r\n";
}  // namespace packaging_message

// Each returns 1 on success and 0 on failure; outputSize is the capacity of output on entry and
// the bytes written on success. The output must be strictly larger than the result. Decryption
// refuses an image whose bytes after the header are not whole AES blocks.
int EncryptImage_AES(const CipherSettings& settings, const std::uint8_t* data, std::uint32_t length,
                     std::uint8_t* output, std::uint32_t* outputSize, char* message);
int DecryptImage_AES(const CipherSettings& settings, const std::uint8_t* image,
                     std::uint32_t length, std::uint8_t* output, std::uint32_t* outputSize,
                     char* message);
int EncryptImage_MD5(const std::uint8_t* data, std::uint32_t length, std::uint8_t* output,
                     std::uint32_t* outputSize, char* message);

// The type word at the start of an image; false when the image is too short to hold one.
bool ReadImageType(const std::uint8_t* image, std::uint32_t length, std::uint32_t& type);

}  // namespace devicelib
