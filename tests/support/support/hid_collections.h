// A device's HID collections found as a program finds them: an interface path opened for
// overlapped reads, and the collection told apart by the usage page and usage of its top level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hid/win32_hid.h"

namespace yol::testing {

namespace win32 = platform::win32;

inline win32::HANDLE OpenHidPath(const std::string& path,
                                 win32::DWORD access = win32::GENERIC_READ | win32::GENERIC_WRITE) {
    using namespace platform::win32;
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
}

// The first of `paths` whose collection has this usage page and usage (any usage for 0); empty
// when none.
inline std::string CollectionPathOf(const std::vector<std::string>& paths, std::uint16_t usagePage,
                                    std::uint16_t usage) {
    using namespace platform::win32;
    for (const std::string& path : paths) {
        HANDLE h = OpenHidPath(path, 0);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        HIDP_CAPS caps{};
        if (HidD_GetPreparsedData(h, &preparsed)) {
            HidP_GetCaps(preparsed, &caps);
            HidD_FreePreparsedData(preparsed);
        }
        CloseHandle(h);
        if (caps.UsagePage == usagePage && (usage == 0 || caps.Usage == usage))
            return path;
    }
    return {};
}

}  // namespace yol::testing
