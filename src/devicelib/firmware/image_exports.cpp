/*
 * Exported wrappers that pick a packaging routine by type and always read keys through
 * RegistryCipherSettings, so each AES call takes its key from this machine's registry.
 */
#include "devicelib/firmware/image_exports.h"

#include "devicelib/firmware/image_packaging.h"
#include "devicelib/firmware/registry_cipher_settings.h"

YOLLIB_API std::int32_t Yol_EncryptData(std::uint32_t type, const std::uint8_t* data,
                                        std::uint32_t length, std::uint8_t* output,
                                        std::uint32_t* outputSize, char* message) {
    using namespace devicelib;
    // Only the caller's type selects the routine here; the data itself is not inspected.
    switch (type) {
        case kImageTypeAes:
            return EncryptImage_AES(RegistryCipherSettings{}, data, length, output, outputSize,
                                    message);
        case kImageTypeMd5:
            return EncryptImage_MD5(data, length, output, outputSize, message);
        default:
            return 0;
    }
}

YOLLIB_API std::int32_t Yol_DecryptData(std::uint32_t /*type*/, const std::uint8_t* image,
                                        std::uint32_t length, std::uint8_t* output,
                                        std::uint32_t* outputSize, char* message) {
    using namespace devicelib;
    std::uint32_t imageType = 0;
    // The type word comes from the image itself. A failed read still goes to DecryptImage_AES,
    // which refuses an image shorter than its header, so the message buffer receives the
    // decryption error text.
    if (!ReadImageType(image, length, imageType)) {
        // Too short to carry a type word: the image is refused like any short image.
        return DecryptImage_AES(RegistryCipherSettings{}, image, length, output, outputSize,
                                message);
    }
    if (imageType != kImageTypeAes) {
        return 0;
    }
    return DecryptImage_AES(RegistryCipherSettings{}, image, length, output, outputSize, message);
}
