// Firmware image packaging, exported under its published names. Both return 1 on success and 0 on
// failure; outputSize is the output's capacity on entry and the bytes written on success; message,
// when given, is a buffer of 260 characters for the final message.
#pragma once

#include <cstdint>

#include "devicelib/export.h"

// type 0xFF81: an AES image of the data; 0xFF83: the MD5 digest of the data; other types: 0 with
// no message.
YOLLIB_API std::int32_t Yol_EncryptData(std::uint32_t type, const std::uint8_t* data,
                                        std::uint32_t length, std::uint8_t* output,
                                        std::uint32_t* outputSize, char* message);

// The image's own type word decides (type is not used): only 0xFF81 images are deciphered; others
// give 0 with no message.
YOLLIB_API std::int32_t Yol_DecryptData(std::uint32_t type, const std::uint8_t* image,
                                        std::uint32_t length, std::uint8_t* output,
                                        std::uint32_t* outputSize, char* message);
