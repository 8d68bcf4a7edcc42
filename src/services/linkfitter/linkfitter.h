// Linkfitter: the one-shot service that asks the serial bus driver to create a serial touch device
// for every configured COM slot, restarts the serial touchscreens on Windows 7 and later, and
// stops itself. Its messages go to the system event log.
#pragma once

#include "platform/core/win32_base.h"
#include "platform/hid/win32_setup.h"
#include "platform/services/win32_services.h"

namespace linkfitter {

using namespace platform::win32;

inline constexpr char kServiceName[] = "Linkfitter";
inline constexpr char kImageName[] = "Linkfitter.exe";
// The serial bus driver's device interface class.
inline constexpr GUID GUID_YOL = {
    0xD9D49476, 0x53E5, 0x45BD, {0x84, 0xC1, 0x25, 0x0A, 0xA2, 0x4A, 0xB0, 0x73}};
// Create-device request of the bus driver: bus extender type 0x2A, function 5, buffered.
inline constexpr DWORD kCreateDeviceIoctl = 0x2A0014;
inline constexpr char kSlotTableKey[] = "System\\CurrentControlSet\\Services\\wirebus";
inline constexpr char kDeviceCountValue[] = "DeviceCount";
inline constexpr int kSlots = 5;
// Event texts are cut to this many characters.
inline constexpr int kEventTextLimit = 259;

struct CreateDeviceRequest {
    DWORD size;  // 12
    DWORD kind;  // 5
    DWORD slot;  // 1..5
};
static_assert(sizeof(CreateDeviceRequest) == 12);

int main();
void ServiceMain(DWORD argc, LPWSTR* argv);
void ServiceCtrlHandler(DWORD control);
// 0 when at least one device was created, 1 otherwise.
int CreateSerialDevices();
int OpenBusInterface(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData);
int PlugInConfiguredDevices(HANDLE bus);
int SendCreateDeviceIoctl(DWORD slot, HANDLE bus);
void RestartSerialDevice(int ordinal);
void WriteEventLog(const char* format, ...);

}  // namespace linkfitter
