#include "devicelib/discovery/access_mask.h"

#include "devicelib/system/system_exports.h"
#include "platform/core/win32_types.h"

namespace devicelib {

std::uint32_t ReadWriteAccess() {
    return platform::win32::GENERIC_READ | platform::win32::GENERIC_WRITE;
}

std::uint32_t DesiredAccessFor(bool readWrite) {
    if (!readWrite && IsWin81OrLater()) {
        return platform::win32::FILE_READ_ATTRIBUTES;
    }
    return ReadWriteAccess();
}

}  // namespace devicelib
