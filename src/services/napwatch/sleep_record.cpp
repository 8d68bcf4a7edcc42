/*
 * Keeps the devices disabled for sleep as string values under one HKLM key, one value per instance
 * id, each holding its port name. Each call opens its own handle through RecordKey, which closes
 * it when the call returns. Writing creates the key, while forgetting and reading only open it, so
 * both do nothing when no record was ever written.
 */
#include "napwatch/sleep_record.h"

#include "platform/core/win32_base.h"
#include "platform/core/win32_registry.h"
#include "platform/hid/win32_setup.h"

namespace napwatch {

using namespace platform::win32;

namespace {

// A handle to kSleepRecordKey with full access; Get() returns null when opening or creating
// failed, and every caller tests that before using it.
class RecordKey {
  public:
    explicit RecordKey(bool create) {
        const LSTATUS status =
            create
                ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSleepRecordKey, 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr)
                : RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSleepRecordKey, 0, KEY_ALL_ACCESS, &key_);
        // A failed open may leave key_ unset, so it is nulled here to keep the destructor from
        // closing it.
        if (status != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~RecordKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    RecordKey(const RecordKey&) = delete;
    RecordKey& operator=(const RecordKey&) = delete;

    HKEY Get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

}  // namespace

bool RememberDisabled(const std::string& instanceId, const std::string& portName) {
    const RecordKey key(true);
    // The size counts the terminator: the port name "COM3" is written as 5 bytes.
    return key.Get() != nullptr &&
           RegSetValueExA(key.Get(), instanceId.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(portName.c_str()),
                          static_cast<DWORD>(portName.size() + 1)) == ERROR_SUCCESS;
}

void ForgetDisabled(const std::string& instanceId) {
    const RecordKey key(false);
    if (key.Get() != nullptr) {
        RegDeleteValueA(key.Get(), instanceId.c_str());
    }
}

std::vector<std::string> RecordedDisabled() {
    std::vector<std::string> ids;
    const RecordKey key(false);
    if (key.Get() == nullptr) {
        return ids;
    }
    // The loop ends at ERROR_NO_MORE_ITEMS or after kSleepRecordRoom indices; any other error
    // skips only the value at that index.
    for (DWORD index = 0; index < kSleepRecordRoom; ++index) {
        char name[MAX_DEVICE_ID_LEN];
        // nameSize goes in as the buffer's room in characters and comes back as the name's length
        // without its terminator, which is why emplace_back takes it as the length.
        DWORD nameSize = sizeof name;
        const LSTATUS status =
            RegEnumValueA(key.Get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_SUCCESS) {
            ids.emplace_back(name, nameSize);  // a name too long for an instance id is skipped
        }
    }
    return ids;
}

}  // namespace napwatch
