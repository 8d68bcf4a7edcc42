#include "panelshared/windows_flags.h"

#include "corelib/yol_lib_core.h"

namespace panelshared {

WindowsFlags WindowsFlags::OfThisSystem() {
    const auto version = Yol_GetWindowsVersion();
    return FromVersion(version.dwMajorVersion, version.dwMinorVersion);
}

}  // namespace panelshared
