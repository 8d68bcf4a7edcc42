// The Windows versions the control panels tell apart. 6.0 (Vista) and 6.2 (8) take the branches
// of the older systems.
#pragma once

#include <cstdint>

namespace panelshared {

struct WindowsFlags {
    bool isWin81Or10 = false;  // 6.3, or major 10 and later
    bool isWin7 = false;       // 6.1 exactly
    bool isWin2000 = false;    // 5.0 exactly
    // Press-and-hold is Windows' own setting, and the system cursor is left alone.
    bool touchWindows = false;

    // Windows 7, 8.1 and 10 for this panel; 7, 8 and 8.1 for the classic panel.
    bool IsTouchWindows() const { return touchWindows; }

    static constexpr WindowsFlags FromVersion(std::uint32_t major, std::uint32_t minor) {
        WindowsFlags flags;
        flags.isWin81Or10 = (major == 6 && minor == 3) || major >= 10;
        flags.isWin7 = major == 6 && minor == 1;
        flags.isWin2000 = major == 5 && minor == 0;
        flags.touchWindows = flags.isWin7 || flags.isWin81Or10;
        return flags;
    }
    // The classic panel counts 6.1, 6.2 and 6.3 as the touch systems, and not 10.
    static constexpr WindowsFlags ClassicFromVersion(std::uint32_t major, std::uint32_t minor) {
        WindowsFlags flags = FromVersion(major, minor);
        flags.touchWindows = major > 5 && minor != 0 && major < 10;
        return flags;
    }
    // From the library's version query (Yol_GetWindowsVersion).
    static WindowsFlags OfThisSystem();
};

}  // namespace panelshared
