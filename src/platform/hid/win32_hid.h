// The user-mode face of the HID class and device setup, in the shape programs call them:
// interface enumeration, opening a collection, attributes, capabilities, feature reports,
// strings and overlapped reads. Handles are closed with CloseHandle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/win32_base.h"
#include "platform/core/win32_file.h"
#include "platform/core/win32_types.h"

namespace platform::win32 {

// --- Device setup ----------------------------------------------------------------------------
using HDEVINFO = void*;
// The two flags use separate bits, so one flags argument to SetupDiGetClassDevsA can carry both,
// combined with |.
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

// The caller sets cbSize to sizeof(SP_DEVINFO_DATA) before use; win32_setup.cpp keeps the device's
// index within its set in Reserved, so a filled struct only means something to the set that filled
// it.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
// Filled by SetupDiEnumDeviceInterfaces for one index of a set, then handed with the same set to
// SetupDiGetDeviceInterfaceDetailA to get that interface's path.
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;  // set to sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)
    // A variable-length tail: callers allocate the byte count reported through requiredSize and
    // read the NUL-terminated path past the one declared element, then pass it to CreateFileA.
    CHAR DevicePath[1];
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;
using PSP_DEVICE_INTERFACE_DETAIL_DATA_A = SP_DEVICE_INTERFACE_DETAIL_DATA_A*;

// The returned set stays open until SetupDiDestroyDeviceInfoList is called on it.
HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
// Callers step index up from 0 until the call returns FALSE, which ends the walk.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* classGuid,
                                 DWORD index, PSP_DEVICE_INTERFACE_DATA data);
// Usually called twice: once with a null detail and size 0 to learn requiredSize, then with a
// buffer that large whose cbSize holds the struct's own size rather than the buffer's.
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA device);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// --- Files -----------------------------------------------------------------------------------
// A drive path ("C:\...") opens a file on the machine's drive with the disposition asked for; any
// other path names a device collection and must be opened with OPEN_EXISTING.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED overlapped);
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
BOOL CancelIo(HANDLE file);
// A buffered device control on a driver's device interface, answered before the call returns
// (no overlapped form).
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID input, DWORD inputLength,
                     LPVOID output, DWORD outputLength, LPDWORD returned, LPOVERLAPPED overlapped);

// --- HID -------------------------------------------------------------------------------------
struct HIDD_ATTRIBUTES {
    ULONG Size;
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};
using PHIDD_ATTRIBUTES = HIDD_ATTRIBUTES*;

// Opaque and only held by pointer: obtained from HidD_GetPreparsedData and given back through
// HidD_FreePreparsedData once the HidP_ queries are done.
struct HIDP_PREPARSED_DATA;
using PHIDP_PREPARSED_DATA = HIDP_PREPARSED_DATA*;
using USAGE = USHORT;

struct HIDP_CAPS {
    USAGE Usage;
    USAGE UsagePage;
    // Report buffers for ReadFile and the feature calls are sized from these lengths, which count
    // the leading report ID byte.
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    // These counts size the arrays passed to HidP_GetButtonCaps and HidP_GetValueCaps for the
    // matching report type.
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
};
// Five USHORT fields before Reserved take 10 bytes, Reserved[17] takes 34 and the ten counts 20,
// for 64 in all, so any change to a field's size trips this check.
static_assert(sizeof(HIDP_CAPS) == 64);
using PHIDP_CAPS = HIDP_CAPS*;

struct HIDP_RANGE {
    USAGE UsageMin, UsageMax;
    USHORT StringMin, StringMax;
    USHORT DesignatorMin, DesignatorMax;
    USHORT DataIndexMin, DataIndexMax;
};
struct HIDP_NOT_RANGE {
    USAGE Usage, Reserved1;
    USHORT StringIndex, Reserved2;
    USHORT DesignatorIndex, Reserved3;
    USHORT DataIndex, Reserved4;
};

struct HIDP_BUTTON_CAPS {
    USAGE UsagePage;
    UCHAR ReportID;
    BOOLEAN IsAlias;
    USHORT BitField;
    USHORT LinkCollection;
    USAGE LinkUsage;
    USAGE LinkUsagePage;
    BOOLEAN IsRange;
    BOOLEAN IsStringRange;
    BOOLEAN IsDesignatorRange;
    BOOLEAN IsAbsolute;
    ULONG Reserved[10];
    // IsRange, IsStringRange and IsDesignatorRange say whether the usage, string and designator
    // values come from Range or NotRange; both members overlay the same 16 bytes.
    union {
        HIDP_RANGE Range;
        HIDP_NOT_RANGE NotRange;
    };
};
// The short fields end at 12, the four flags at 16, Reserved's 40 bytes at 56, and the 16-byte
// union at 72.
static_assert(sizeof(HIDP_BUTTON_CAPS) == 72);
using PHIDP_BUTTON_CAPS = HIDP_BUTTON_CAPS*;

struct HIDP_VALUE_CAPS {
    USAGE UsagePage;
    UCHAR ReportID;
    BOOLEAN IsAlias;
    USHORT BitField;
    USHORT LinkCollection;
    USAGE LinkUsage;
    USAGE LinkUsagePage;
    BOOLEAN IsRange;
    BOOLEAN IsStringRange;
    BOOLEAN IsDesignatorRange;
    BOOLEAN IsAbsolute;
    BOOLEAN HasNull;
    UCHAR Reserved;
    USHORT BitSize;
    USHORT ReportCount;
    USHORT Reserved2[5];
    ULONG UnitsExp;
    ULONG Units;
    LONG LogicalMin, LogicalMax;
    LONG PhysicalMin, PhysicalMax;
    union {
        HIDP_RANGE Range;
        HIDP_NOT_RANGE NotRange;
    };
};
// The fields through LinkUsagePage fill 12 bytes, the flags and Reserved reach 18, BitSize to
// Reserved2 reach 32, the units and limits reach 56 and the union ends at 72, the same size as
// HIDP_BUTTON_CAPS.
static_assert(sizeof(HIDP_VALUE_CAPS) == 72);
using PHIDP_VALUE_CAPS = HIDP_VALUE_CAPS*;

enum HIDP_REPORT_TYPE { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

// HIDP success is a nonzero code, so results are compared with HIDP_STATUS_SUCCESS rather than
// with 0.
inline constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
inline constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_TYPE = static_cast<NTSTATUS>(0xC0110002);
inline constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001);
inline constexpr NTSTATUS HIDP_STATUS_USAGE_NOT_FOUND = static_cast<NTSTATUS>(0xC0110004);
inline constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0110007);

void HidD_GetHidGuid(LPGUID guid);
BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsed);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed);
// The first byte of buffer is the report ID to read, and length is normally
// FeatureReportByteLength from HIDP_CAPS.
BOOLEAN HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN HidD_GetManufacturerString(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN HidD_GetSerialNumberString(HANDLE device, PVOID buffer, ULONG length);
BOOLEAN HidD_GetIndexedString(HANDLE device, ULONG index, PVOID buffer, ULONG length);
BOOLEAN HidD_SetNumInputBuffers(HANDLE device, ULONG count);
BOOLEAN HidD_GetNumInputBuffers(HANDLE device, ULONG* count);

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, PHIDP_CAPS caps);
// *length goes in as the array's capacity in entries and comes back as the number written; a
// capacity below the match count gives HIDP_STATUS_BUFFER_TOO_SMALL.
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps, USHORT* length,
                            PHIDP_PREPARSED_DATA preparsed);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, USHORT* length,
                           PHIDP_PREPARSED_DATA preparsed);
// Usage page, link collection and usage 0 match any.
NTSTATUS HidP_GetSpecificButtonCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                    USAGE usage, PHIDP_BUTTON_CAPS caps, USHORT* length,
                                    PHIDP_PREPARSED_DATA preparsed);
NTSTATUS HidP_GetSpecificValueCaps(HIDP_REPORT_TYPE type, USAGE usagePage, USHORT linkCollection,
                                   USAGE usage, PHIDP_VALUE_CAPS caps, USHORT* length,
                                   PHIDP_PREPARSED_DATA preparsed);

}  // namespace platform::win32
