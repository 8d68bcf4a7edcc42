#include <cstring>

#include "corelib/debug_line.h"
#include "corelib/yol_lib_core.h"
#include "platform/core/win32_registry.h"

using namespace platform::win32;

namespace {

// The key path must fit the fixed path buffer of the registry calls, terminator included.
constexpr std::size_t kKeyPathBuffer = MAX_PATH;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

}  // namespace

std::uint32_t Yol_GetSetSvcRegValue(const char* subKey, const char* valueName, std::int32_t write,
                                    std::uint32_t* value) {
    if (subKey == nullptr || valueName == nullptr || value == nullptr) {
        yol::core::DebugLine("Yol_GetSetSvcRegValue: Write driver parameters failed.\n");
        return ERROR_INVALID_PARAMETER;
    }
    char path[kKeyPathBuffer];
    const std::size_t length = strnlen(subKey, kKeyPathBuffer);
    if (length >= kKeyPathBuffer) {
        yol::core::DebugLine("Yol_GetSetSvcRegValue: Write driver parameters failed.\n");
        return ERROR_FILENAME_EXCED_RANGE;
    }
    std::memcpy(path, subKey, length + 1);

    HKEY key = nullptr;
    DWORD disposition = 0;
    const LSTATUS created =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition);
    if (created != ERROR_SUCCESS) {
        yol::core::DebugLine("Yol_GetSetSvcRegValue: Write driver parameters failed.\n");
        return static_cast<std::uint32_t>(created);
    }
    LSTATUS result;
    if (write != 0) {
        const DWORD data = *value;
        result = RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                sizeof(data));
    } else {
        DWORD data = 0;
        DWORD type = REG_NONE;
        DWORD size = sizeof(data);
        result =
            RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
        // Every value of the record is a REG_DWORD: another type or size is not one of its numbers.
        if (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(data))) {
            result = ERROR_INVALID_DATA;
        }
        if (result != ERROR_SUCCESS) {
            data = 0;
        }
        *value = data;
    }
    RegCloseKey(key);
    return static_cast<std::uint32_t>(result);
}
