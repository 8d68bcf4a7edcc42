// The shell and message boxes in the shape programs call them. Every call acts on the calling
// thread's machine.
#pragma once

#include <cstdint>

#include "platform/window/window_types.h"

namespace platform::win32 {

// ShellExecuteA results: above 32 for success, else one of these.
inline constexpr std::uintptr_t SE_ERR_FNF = 2;
inline constexpr std::uintptr_t SE_ERR_PNF = 3;
inline constexpr std::uintptr_t SE_ERR_NOASSOC = 31;

// Opens a document with the program its type (HKCR\.<extension>, default value) is associated
// with: 2 when the file is missing, 3 when its folder is, 31 without an association; the opened
// document is recorded (ShellRecords) and a value above 32 returned.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show);

// The notification area.
inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    char szInfo[256];
    UINT uTimeout;
    char szInfoTitle[64];
    DWORD dwInfoFlags;
};
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;
// The first form of the record ends after a 64-character tip; shorter records are refused.
inline constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;

// NIM_ADD fails for an icon (window, id) already there; NIM_MODIFY and NIM_DELETE for one that is
// not. Clicks on an icon reach its window as the callback message (wParam the id, lParam the
// mouse message).
BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data);

// Message boxes.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Modal: the caller's windows keep their messages while the box waits for its answer (the
// machine's MessageBoxes answerer, or a test's MessageBoxes::Answer). 0 when the program ends
// first.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The common dialog for a file name to save under. The filter is pairs of zero-terminated texts
// (description, patterns) ended by an empty text. The dialog waits for its answer like a message
// box (FileDialogs); a chosen path goes to lpstrFile with the offsets of its name and extension,
// TRUE. Cancel gives FALSE with CommDlgExtendedError 0; a path longer than nMaxFile - 1 gives
// FALSE with FNERR_BUFFERTOOSMALL and the size needed in the buffer's first two bytes.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog);
// The reason the calling thread's last file dialog gave FALSE (0 for a cancel).
DWORD CommDlgExtendedError();

}  // namespace platform::win32
