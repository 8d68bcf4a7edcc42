#pragma once
// Display enumeration as Win32 user-mode code calls it, acting on the calling thread's machine.

#include <cstddef>

#include "platform/core/win32_types.h"

namespace platform::win32 {

using LPCWSTR = const WCHAR*;

struct POINTL {
    LONG x;
    LONG y;
};

inline constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
inline constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
// For a monitor entry.
inline constexpr DWORD DISPLAY_DEVICE_ACTIVE = 0x00000001;
inline constexpr DWORD DISPLAY_DEVICE_ATTACHED = 0x00000002;

struct DISPLAY_DEVICEA {
    DWORD cb;
    CHAR DeviceName[32];
    CHAR DeviceString[128];
    DWORD StateFlags;
    CHAR DeviceID[128];
    CHAR DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEA) == 424);

struct DISPLAY_DEVICEW {
    DWORD cb;
    WCHAR DeviceName[32];
    WCHAR DeviceString[128];
    DWORD StateFlags;
    WCHAR DeviceID[128];
    WCHAR DeviceKey[128];
};
static_assert(sizeof(DISPLAY_DEVICEW) == 840);

inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
inline constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;
inline constexpr DWORD EDS_RAWMODE = 0x00000002;

inline constexpr DWORD DM_POSITION = 0x00000020;
inline constexpr DWORD DM_DISPLAYORIENTATION = 0x00000080;
inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

inline constexpr DWORD DMDO_DEFAULT = 0;
inline constexpr DWORD DMDO_90 = 1;
inline constexpr DWORD DMDO_180 = 2;
inline constexpr DWORD DMDO_270 = 3;

// The display form of the Windows mode record (the printer fields that share the union with
// dmPosition .. dmDisplayFixedOutput are left out; the size and offsets are Windows').
template <class Char>
struct DEVMODE_T {
    Char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    std::int16_t dmColor;
    std::int16_t dmDuplex;
    std::int16_t dmYResolution;
    std::int16_t dmTTOption;
    std::int16_t dmCollate;
    Char dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
using DEVMODEA = DEVMODE_T<CHAR>;
using DEVMODEW = DEVMODE_T<WCHAR>;
static_assert(sizeof(DEVMODEA) == 156);
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEA, dmFields) == 40);
static_assert(offsetof(DEVMODEA, dmPosition) == 44);
static_assert(offsetof(DEVMODEA, dmDisplayOrientation) == 52);
static_assert(offsetof(DEVMODEA, dmPelsWidth) == 108);
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) == 120);

inline constexpr DWORD EDD_GET_DEVICE_INTERFACE_NAME = 0x00000001;

// device null: the adapters by index; device "\\.\DISPLAYn": that adapter's monitor (index 0),
// whose DeviceID is its hardware id, or with EDD_GET_DEVICE_INTERFACE_NAME its own device
// interface path. FALSE past the end.
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* info, DWORD flags);
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* info, DWORD flags);

// deviceName null: the primary display. Mode ENUM_CURRENT_SETTINGS or ENUM_REGISTRY_SETTINGS,
// or 0 for the only mode listed (the current one). FALSE for a detached adapter or one whose
// settings cannot be read, with the adapter's error as the last error.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD mode, DEVMODEA* devMode);
BOOL EnumDisplaySettingsExA(LPCSTR deviceName, DWORD mode, DEVMODEA* devMode, DWORD flags);
BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD mode, DEVMODEW* devMode);
BOOL EnumDisplaySettingsExW(LPCWSTR deviceName, DWORD mode, DEVMODEW* devMode, DWORD flags);

}  // namespace platform::win32
