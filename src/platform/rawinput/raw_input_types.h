// Win32 raw input records and constants, with Windows' 64-bit layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window/window_types.h"

namespace platform::win32 {

using PUINT = UINT*;

struct HRAWINPUT__;
using HRAWINPUT = HRAWINPUT__*;

struct RAWINPUTDEVICE {
    USHORT usUsagePage;
    USHORT usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};
static_assert(sizeof(RAWINPUTDEVICE) == 16);
using PCRAWINPUTDEVICE = const RAWINPUTDEVICE*;

struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};
static_assert(sizeof(RAWINPUTHEADER) == 24);
static_assert(offsetof(RAWINPUTHEADER, hDevice) == 8);

// Windows overlays usButtonFlags and usButtonData with a 32-bit ulButtons; the two halves are
// what programs read, so they stand alone here at the same place.
struct RAWMOUSE {
    USHORT usFlags;
    alignas(4) USHORT usButtonFlags;
    USHORT usButtonData;
    ULONG ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
};
static_assert(sizeof(RAWMOUSE) == 24);
static_assert(offsetof(RAWMOUSE, usButtonFlags) == 4);
static_assert(offsetof(RAWMOUSE, lLastX) == 12);

struct RAWKEYBOARD {
    USHORT MakeCode;
    USHORT Flags;
    USHORT Reserved;
    USHORT VKey;
    UINT Message;
    ULONG ExtraInformation;
};
static_assert(sizeof(RAWKEYBOARD) == 16);

// dwCount reports of dwSizeHid bytes each follow in bRawData.
struct RAWHID {
    DWORD dwSizeHid;
    DWORD dwCount;
    BYTE bRawData[1];
};
static_assert(offsetof(RAWHID, bRawData) == 8);

struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
        RAWHID hid;
    } data;
};
static_assert(sizeof(RAWINPUT) == 48);
static_assert(offsetof(RAWINPUT, data) == 24);

struct RAWINPUTDEVICELIST {
    HANDLE hDevice;
    DWORD dwType;
};
static_assert(sizeof(RAWINPUTDEVICELIST) == 16);
using PRAWINPUTDEVICELIST = RAWINPUTDEVICELIST*;

inline constexpr UINT WM_INPUT = 0x00FF;

// WM_INPUT wParam: the input came while the program was in the foreground, or in the background.
inline constexpr WPARAM RIM_INPUT = 0;
inline constexpr WPARAM RIM_INPUTSINK = 1;

inline constexpr DWORD RIM_TYPEMOUSE = 0;
inline constexpr DWORD RIM_TYPEKEYBOARD = 1;
inline constexpr DWORD RIM_TYPEHID = 2;

inline constexpr DWORD RIDEV_REMOVE = 0x00000001;
inline constexpr DWORD RIDEV_INPUTSINK = 0x00000100;

inline constexpr UINT RID_INPUT = 0x10000003;
inline constexpr UINT RID_HEADER = 0x10000005;
inline constexpr UINT RIDI_DEVICENAME = 0x20000007;

inline constexpr USHORT MOUSE_MOVE_RELATIVE = 0x00;
inline constexpr USHORT MOUSE_MOVE_ABSOLUTE = 0x01;

inline constexpr USHORT RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
inline constexpr USHORT RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
inline constexpr USHORT RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
inline constexpr USHORT RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
inline constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
inline constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;

}  // namespace platform::win32
