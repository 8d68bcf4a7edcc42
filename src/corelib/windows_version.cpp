#include "corelib/debug_line.h"
#include "corelib/yol_lib_core.h"

using namespace platform::win32;

namespace {

using RtlGetNtVersionNumbersProc = void (*)(LPDWORD major, LPDWORD minor, LPDWORD build);

}  // namespace

OSVERSIONINFOA Yol_GetWindowsVersion() {
    OSVERSIONINFOA info{};
    HMODULE ntdll = LoadLibraryA("ntdll.dll");
    if (ntdll == nullptr) {
        yol::core::DebugLine("LoadLibrary failed");
        return info;
    }
    if (FARPROC proc = GetProcAddress(ntdll, "RtlGetNtVersionNumbers")) {
        DWORD build = 0;
        reinterpret_cast<RtlGetNtVersionNumbersProc>(proc)(&info.dwMajorVersion,
                                                           &info.dwMinorVersion, &build);
    } else {
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(&info)) {
            yol::core::DebugLine("GetVersionEx failed");
        }
    }
    FreeLibrary(ntdll);
    return info;
}
