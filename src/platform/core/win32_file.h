#pragma once
// The Win32 face of files on the machine's drive C: ("C:\Windows\Temp\image.bin"). CreateFileA and
// ReadFile (declared with the device files) reach these for drive paths and disk-file handles;
// CloseHandle closes them.

#include "platform/core/win32_types.h"

namespace platform::win32 {

// Whether the path names a file on a drive ("C:\..." or "C:/...") rather than a device.
bool IsDrivePath(LPCSTR path);
HANDLE CreateDiskFileA(LPCSTR path, DWORD access, DWORD disposition);
bool IsDiskFileHandle(HANDLE file);
BOOL ReadDiskFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read);

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD written, LPOVERLAPPED overlapped);
// The low 32 bits of the size; the high ones to `high` when given. INVALID_FILE_SIZE on failure.
DWORD GetFileSize(HANDLE file, LPDWORD high);
// Moves the position by the 64-bit distance (`distanceHigh` its high half, when given) from the
// origin; the new position's low half, or INVALID_SET_FILE_POINTER with the error set.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);

// Copies a file's bytes to a new name, replacing a file there unless `failIfExists`
// (ERROR_FILE_EXISTS). A missing source gives ERROR_FILE_NOT_FOUND, a missing target folder
// ERROR_PATH_NOT_FOUND, a folder where a file is meant or a folder closed to writing
// ERROR_ACCESS_DENIED, a file copied onto itself ERROR_SHARING_VIOLATION.
BOOL CopyFileA(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists);

}  // namespace platform::win32
