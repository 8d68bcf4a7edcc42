#pragma once
// The operating-system identity a machine reports.

#include <compare>
#include <cstdint>

namespace platform {

struct WindowsVersion {
    std::uint32_t major = 10;
    std::uint32_t minor = 0;
    std::uint32_t build = 19045;

    friend auto operator<=>(const WindowsVersion&, const WindowsVersion&) = default;
};

struct OsIdentity {
    WindowsVersion version;
    std::uint16_t languageId = 1033;
    // The ANSI code page of 8-bit texts: 1252 (Western) or 936 (Simplified Chinese, double-byte).
    std::uint16_t codePage = 1252;

    // The (major, minor) comparison the package uses: Windows 7 or later is 6.1 and up.
    bool AtLeast(std::uint32_t major, std::uint32_t minor) const {
        return version.major > major || (version.major == major && version.minor >= minor);
    }
};

}  // namespace platform
