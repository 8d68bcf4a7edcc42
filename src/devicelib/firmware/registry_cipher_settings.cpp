/*
 * Reads the two cipher keys from fixed REG_BINARY values under the library's HKLM key, opening and
 * closing the key for each read through ScopedKey. Both overrides share ReadExactBinary, so each
 * succeeds only on a binary value of the exact length.
 */
#include "devicelib/firmware/registry_cipher_settings.h"

#include <cstdint>
#include <span>

#include "devicelib/firmware/secure_wipe.h"
#include "platform/core/win32_registry.h"

namespace devicelib {
namespace {

using namespace platform::win32;

class ScopedKey {
  public:
    ~ScopedKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    bool Open() {
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLibraryKeyPath, 0, KEY_READ, &key_) ==
               static_cast<LSTATUS>(ERROR_SUCCESS);
    }
    HKEY Get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Reads a REG_BINARY value of exactly out.size() bytes; anything else leaves out cleared.
bool ReadExactBinary(const char* valueName, std::span<std::uint8_t> out) {
    ScopedKey key;
    if (!key.Open()) {
        return false;
    }
    DWORD type = 0;
    // size carries the buffer capacity in and the value's length out. A longer value fails with a
    // non-success status; a shorter one fails the size comparison.
    DWORD size = static_cast<DWORD>(out.size());
    const LSTATUS status =
        RegQueryValueExA(key.Get(), valueName, nullptr, &type, out.data(), &size);
    if (status != static_cast<LSTATUS>(ERROR_SUCCESS) || type != REG_BINARY || size != out.size()) {
        // The query may already have written into the buffer, so it is wiped on every failure.
        SecureWipe(out.data(), out.size());
        return false;
    }
    return true;
}

}  // namespace

bool RegistryCipherSettings::ReadImageAesKey(ImageAesKey& key) const {
    return ReadExactBinary(kImageKeyValue, key);
}

bool RegistryCipherSettings::ReadDownloadRc4Table(Rc4KeyTable& table) const {
    return ReadExactBinary(kDownloadKeyValue, table);
}

}  // namespace devicelib
