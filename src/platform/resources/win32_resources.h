// The resource functions in the shape programs call them. A module handle names the calling
// program's image (null or GetModuleHandleA(null)) or a library loaded by LoadLibraryA.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/win32_types.h"

namespace platform::win32 {

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline LPCSTR MAKEINTRESOURCEA(std::uint16_t id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

// Standard resource types. A cursor (RT_CURSOR) is its hot spot (two little-endian 16-bit
// values) followed by a PNG image; an icon (RT_ICON) is a PNG image.
inline const LPCSTR RT_CURSOR = MAKEINTRESOURCEA(1);
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);
inline const LPCSTR RT_ICON = MAKEINTRESOURCEA(3);
inline const LPCSTR RT_MENU = MAKEINTRESOURCEA(4);
inline const LPCSTR RT_DIALOG = MAKEINTRESOURCEA(5);
inline const LPCSTR RT_RCDATA = MAKEINTRESOURCEA(10);

// Null with ERROR_RESOURCE_NAME_NOT_FOUND for a name the module does not carry,
// ERROR_MOD_NOT_FOUND for an unknown module.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The resource's bytes, read-only, valid while the machine lives.
void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL loaded);

// The file name of a module handle ("YolCpl.exe"); empty when it names no module.
std::string ResourceModuleName(HMODULE module);

}  // namespace platform::win32
