#include "devicelib/system/windows_version.h"

#include "devicelib/system/system_exports.h"
#include "platform/core/win32_base.h"

using namespace platform::win32;

namespace yol::system {
namespace {

using RtlGetNtVersionNumbersProc = void (*)(LPDWORD major, LPDWORD minor, LPDWORD build);

std::int32_t VersionAtLeast(std::uint32_t major, std::uint32_t minor) {
    const std::optional<NtVersion> version = ReadNtVersion();
    return version && AtLeast(*version, major, minor) ? 1 : 0;
}

}  // namespace

std::optional<NtVersion> ReadNtVersion() {
    HMODULE ntdll = LoadLibraryA("ntdll.dll");
    if (ntdll == nullptr) {
        OutputDebugStringA("LoadLibrary failed");
        return std::nullopt;
    }
    std::optional<NtVersion> version;
    if (FARPROC proc = GetProcAddress(ntdll, "RtlGetNtVersionNumbers")) {
        NtVersion v;
        reinterpret_cast<RtlGetNtVersionNumbersProc>(proc)(&v.major, &v.minor, &v.build);
        version = v;
    }
    FreeLibrary(ntdll);
    return version;
}

}  // namespace yol::system

// Every test compares the (major, minor) pair, so that each names exactly the versions from the
// one it is named after onwards.
std::int32_t IsWin10OrLater() {
    return yol::system::VersionAtLeast(10, 0);
}
std::int32_t IsWin81OrLater() {
    return yol::system::VersionAtLeast(6, 3);
}
std::int32_t IsWin7OrLater() {
    return yol::system::VersionAtLeast(6, 1);
}
std::int32_t IsWinXPOrLater() {
    return yol::system::VersionAtLeast(5, 1);
}
std::int32_t IsWin2000OrLater() {
    return yol::system::VersionAtLeast(5, 0);
}
