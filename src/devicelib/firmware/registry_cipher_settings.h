// The cipher settings kept in the library's registry key on the machine the caller runs on:
// HKLM "SOFTWARE\Yol\YolLib", REG_BINARY "FirmwareImageKey" (16 bytes) and "FirmwareDownloadKey"
// (256 bytes). Installation provisions them with the values the controllers' bootloaders share.
#pragma once

#include "devicelib/firmware/cipher_settings.h"

namespace devicelib {

inline constexpr const char* kLibraryKeyPath = "SOFTWARE\\Yol\\YolLib";
inline constexpr const char* kImageKeyValue = "FirmwareImageKey";
inline constexpr const char* kDownloadKeyValue = "FirmwareDownloadKey";

class RegistryCipherSettings : public CipherSettings {
  public:
    // A value that is missing, of another type or of another length reads as not set.
    bool ReadImageAesKey(ImageAesKey& key) const override;
    bool ReadDownloadRc4Table(Rc4KeyTable& table) const override;
};

}  // namespace devicelib
