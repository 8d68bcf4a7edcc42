#include "devicelib/discovery/devpath_registry.h"

#include <array>
#include <cstring>

#include "devicelib/discovery/device_path.h"
#include "devicelib/transport/debug_line.h"
#include "platform/core/win32_registry.h"

namespace devicelib {

int ReadDevPathFromRegistry(char* buffer) {
    using namespace platform::win32;
    HKEY key = nullptr;
    // Reading needs no more than query access; asking for more fails for ordinary users.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDevPathKey, 0, KEY_QUERY_VALUE, &key) !=
        static_cast<LSTATUS>(ERROR_SUCCESS)) {
        return -1;
    }
    std::array<char, kDevicePathBufferSize> value{};
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(value.size());
    LSTATUS result = RegQueryValueExA(key, kDevPathValue, nullptr, &type,
                                      reinterpret_cast<LPBYTE>(value.data()), &size);
    if (result == static_cast<LSTATUS>(ERROR_SUCCESS) && type != REG_SZ && type != REG_EXPAND_SZ) {
        result = static_cast<LSTATUS>(ERROR_INVALID_DATA);
    }
    if (result != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        WriteDebugLineBounded(64, "RegQueryValueEx Error code = %08X.\n",
                              static_cast<unsigned>(result));
    } else {
        // The stored text may lack its terminator: end it inside the buffer.
        const std::size_t end = size < value.size() ? size : value.size() - 1;
        value[end] = '\0';
        std::memcpy(buffer, value.data(), value.size());
    }
    RegCloseKey(key);
    return 0;
}

}  // namespace devicelib
