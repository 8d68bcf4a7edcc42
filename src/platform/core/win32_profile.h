// Settings files in the INI form and file attributes, in the shape programs call them. Paths are
// Windows paths on the machine's drive C:.
#pragma once

#include "platform/core/win32_types.h"

namespace platform::win32 {

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;

// INVALID_FILE_ATTRIBUTES (ERROR_FILE_NOT_FOUND) when nothing is there.
DWORD GetFileAttributesA(LPCSTR path);

// The value of key in [section] (both without case, spaces around the value and one pair of
// surrounding quotes dropped), else the default; copied cut to size - 1 characters and
// terminated. Returns the characters copied. A missing file gives the default with
// ERROR_FILE_NOT_FOUND. Only the first kMaxProfileBytes of a file are read.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out,
                               DWORD size, LPCSTR fileName);
inline constexpr DWORD kMaxProfileBytes = 1u << 20;

}  // namespace platform::win32
