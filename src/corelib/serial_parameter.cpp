#include "corelib/yol_lib_core.h"
#include "platform/core/win32_registry.h"
#include "yol/product_ids.h"

using namespace platform::win32;

void Yol_GetSerialParameter(const char* valueName, std::uint32_t* value) {
    if (value == nullptr) {
        return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, yol::core::kSerialParametersKey, 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
        return;
    }
    DWORD read = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(read);
    // Only a REG_DWORD of four bytes is a setting of the serial driver; anything else leaves 0.
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(read)) {
        read = 0;
    }
    *value = read;
    RegCloseKey(key);
}

std::uint8_t Yol_IsSerialSinglePoint(std::uint16_t productId) {
    if (productId != yol::kSerialProductId && productId != yol::kAlternateSerialProductId) {
        return 0xFF;
    }
    std::uint32_t screenType = 0;
    Yol_GetSerialParameter("SCREENTYPE", &screenType);
    return static_cast<std::uint8_t>(screenType & 0xFF);
}
