// Icons and cursors in the shape programs call them: loaded from a module's resources, copied,
// destroyed, and set as the system's cursors. Every call acts on the calling thread's machine.
#pragma once

#include "platform/desktop/desktop_types.h"

namespace platform::win32 {

// System cursor ids of SetSystemCursor.
inline constexpr DWORD OCR_NORMAL = 32512;
inline constexpr DWORD OCR_IBEAM = 32513;
inline constexpr DWORD OCR_WAIT = 32514;
inline constexpr DWORD OCR_CROSS = 32515;
inline constexpr DWORD OCR_UP = 32516;
inline constexpr DWORD OCR_HANDWRITING = 32631;
inline constexpr DWORD OCR_SIZENWSE = 32642;
inline constexpr DWORD OCR_SIZENESW = 32643;
inline constexpr DWORD OCR_SIZEWE = 32644;
inline constexpr DWORD OCR_SIZENS = 32645;
inline constexpr DWORD OCR_SIZEALL = 32646;
inline constexpr DWORD OCR_NO = 32648;
inline constexpr DWORD OCR_HAND = 32649;
inline constexpr DWORD OCR_APPSTARTING = 32650;
inline constexpr DWORD OCR_HELP = 32651;

inline constexpr UINT SPI_SETCURSORS = 0x0057;

// A module's RT_ICON resource; a null module gives nothing (no stock icons).
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// Loads RT_CURSOR resources for LoadCursorA when an instance is given.
HCURSOR LoadModuleCursor(HINSTANCE instance, LPCSTR name);
HICON CopyIcon(HICON icon);
inline HCURSOR CopyCursor(HCURSOR cursor) {
    return reinterpret_cast<HCURSOR>(CopyIcon(reinterpret_cast<HICON>(cursor)));
}
BOOL DestroyIcon(HICON icon);
// Paints the icon at its own size (SM_CXICON by SM_CYICON) with its top-left corner at (x, y).
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

// The system cursor `id` takes the cursor's shape; the cursor handle is destroyed.
BOOL SetSystemCursor(HCURSOR cursor, DWORD id);
// SPI_SETCURSORS: every system cursor again from the user's scheme (HKCU "Control Panel\Cursors";
// an empty or missing value gives the system's own shape). Other actions fail.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);

}  // namespace platform::win32
