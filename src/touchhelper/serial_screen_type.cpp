/*
 * Reads the serial driver's SCREENTYPE from the machine registry, only for the two serial product
 * ids, and closes the key before judging the value.
 */
#include "touchhelper/serial_screen_type.h"

#include "platform/core/win32_registry.h"
#include "yol/product_ids.h"

namespace touchhelper {
namespace {

constexpr char kSerialParameters[] =
    "SYSTEM\\CurrentControlSet\\Services\\YolSer\\Parameters\\DriverParameters";
constexpr platform::win32::DWORD kMouseScreen = 1;

}  // namespace

bool IsSerialMouseScreen(std::uint16_t productId) {
    using namespace platform::win32;
    if (productId != yol::kSerialProductId && productId != yol::kAlternateSerialProductId) {
        return false;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialParameters, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG result = RegQueryValueExA(key, "SCREENTYPE", nullptr, &type,
                                         reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // The value counts only as a REG_DWORD of exactly four bytes equal to 1; any other type or
    // size gives false.
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value &&
           value == kMouseScreen;
}

}  // namespace touchhelper
