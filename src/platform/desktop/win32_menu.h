// Menus in the shape programs call them: popup menus built in code or loaded from a module's
// RT_MENU resource (the standard menu template: a header of two 16-bit words, then items of
// 16-bit flags, a 16-bit command id unless the item opens a popup, and a UTF-16 text), and a
// modal TrackPopupMenu that a person (a test, through MenuTracking) answers.
#pragma once

#include "platform/desktop/desktop_types.h"

namespace platform::win32 {

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_END = 0x0080;  // in a template: the last item of its level
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;
inline constexpr UINT TPM_NONOTIFY = 0x0080;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Null (ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_INVALID_DATA) for a missing or malformed template.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
BOOL DestroyMenu(HMENU menu);
// item: a command id, or the submenu handle with MF_POPUP.
BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t item, LPCSTR text);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, std::uintptr_t item, LPCSTR text);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// -1 for a popup or a position past the end.
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// Modal until chosen or dismissed: the chosen command (TPM_RETURNCMD), else TRUE with
// WM_COMMAND posted to the owner; 0 when dismissed.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);

}  // namespace platform::win32
