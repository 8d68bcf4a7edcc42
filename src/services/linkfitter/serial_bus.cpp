// Asking the serial bus driver for the configured serial touch devices, and restarting them.
#include <cstdint>
#include <vector>

#include "linkfitter/linkfitter.h"
#include "platform/core/win32_registry.h"
#include "serial_devices/serial_touch_devices.h"

namespace linkfitter {

namespace {

// The interface detail record is bounded: a path is never longer than this.
constexpr DWORD kDetailLimit = 4096;
// Bits 0-4 of DeviceCount configure slots 1-5; bits 16-20 mark them in use.
constexpr DWORD kConfiguredBits = 0x1F;

// Adapts WriteEventLog to a callback that takes plain text. Passing the text through "%s" keeps
// any percent sign in it from being read as a format.
void EventText(const char* text) {
    WriteEventLog("%s", text);
}

// The windows version as major x 256 + minor.
DWORD VersionWord() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        return 0;
    }
    // For example, 6.1 gives 0x601. A failed query gives 0, which RestartSerialDevice treats as
    // too old.
    return info.dwMajorVersion * 256 + info.dwMinorVersion;
}

}  // namespace

// Only the first present interface of the bus class is used. The result is inverted from the
// count: 0 when OpenBusInterface reports at least one created device, and 1 when none was created,
// including when the interface list or the interface is missing.
int CreateSerialDevices() {
    HDEVINFO set =
        SetupDiGetClassDevsA(&GUID_YOL, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        WriteEventLog("SetupDiGetClassDevs failed: %x\n", GetLastError());
        return 1;
    }
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    int created = 0;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_YOL, 0, &interfaceData)) {
        WriteEventLog("Error:Interface GUID_YOL is not registered\n");
    } else {
        created = OpenBusInterface(set, &interfaceData);
    }
    SetupDiDestroyDeviceInfoList(set);
    return created == 0 ? 1 : 0;
}

int OpenBusInterface(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData) {
    DWORD required = 0;
    // The first call asks only for the size, so it must fail with ERROR_INSUFFICIENT_BUFFER; a
    // success or any other error ends here.
    if (SetupDiGetDeviceInterfaceDetailA(set, interfaceData, nullptr, 0, &required, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        WriteEventLog("Error in SetupDiGetDeviceInterfaceDetail%d\n", GetLastError());
        return 0;
    }
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || required > kDetailLimit) {
        WriteEventLog("Couldn't allocate %d bytes for device interface details.\n", required);
        return 0;
    }
    // 64-bit words keep the record aligned as the system's allocator would.
    std::vector<std::uint64_t> storage((required + 7) / 8);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // cbSize is the fixed header size, not required. A required size of 150, for example, gives 19
    // words, which is 152 bytes.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, interfaceData, detail, required, nullptr, nullptr)) {
        WriteEventLog("Error in SetupDiGetDeviceInterfaceDetail\n");
        return 0;
    }
    // The bus is opened for read with no sharing, and the handle lives only while the slots are
    // sent.
    HANDLE bus =
        CreateFileA(detail->DevicePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (bus == INVALID_HANDLE_VALUE) {
        WriteEventLog("CreateFile Open %s failed: 0x%x", detail->DevicePath, GetLastError());
        return 0;
    }
    const int created = PlugInConfiguredDevices(bus);
    CloseHandle(bus);
    return created;
}

int PlugInConfiguredDevices(HANDLE bus) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // This creates the key as volatile if it is absent, and otherwise opens it.
    const LSTATUS opened =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSlotTableKey, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (opened != ERROR_SUCCESS) {
        WriteEventLog("Write driver parameters failed(ret=0x%x,lasterr=0x%x)", opened,
                      GetLastError());
        return 0;
    }
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof count;
    if (RegQueryValueExA(key, kDeviceCountValue, nullptr, &type, reinterpret_cast<BYTE*>(&count),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof count) {
        count = 0;  // missing, or not a DWORD: nothing configured
    }
    count &= 0xFFFF;  // the in-use marks of the previous boot go
    // The masked value is written back even when it was missing, so a missing value becomes 0. For
    // example, 0x00030005 is stored as 0x0005, and its bits 0 and 2 create slots 1 and 3.
    RegSetValueExA(key, kDeviceCountValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                   sizeof count);
    int created = 0;
    for (int i = 0; i < kSlots; ++i) {
        if ((count & kConfiguredBits & (1u << i)) != 0) {
            created += SendCreateDeviceIoctl(static_cast<DWORD>(i + 1), bus);
        }
        // Every ordinal from 0 to 4 is restarted, configured or not, and each takes six seconds on
        // newer systems.
        RestartSerialDevice(i);
    }
    RegCloseKey(key);
    return created;
}

int SendCreateDeviceIoctl(DWORD slot, HANDLE bus) {
    // Kind 5 and the 12-byte size fill the request, and the driver returns no output.
    CreateDeviceRequest request{sizeof(CreateDeviceRequest), 5, slot};
    DWORD returned = 0;
    if (!DeviceIoControl(bus, kCreateDeviceIoctl, &request, sizeof request, nullptr, 0, &returned,
                         nullptr)) {
        WriteEventLog("Send IOCODE to CreateDev failed:0x%x\n", GetLastError());
        return 0;
    }
    return 1;
}

void RestartSerialDevice(int ordinal) {
    if (VersionWord() <= 0x600) {
        return;  // before Windows 7
    }
    // The device is disabled and then enabled, each after a three-second wait, so a pass over five
    // slots adds thirty seconds.
    Sleep(3000);
    serialdevices::SetSerialHidDeviceState(ordinal, FALSE, EventText);
    Sleep(3000);
    serialdevices::SetSerialHidDeviceState(ordinal, TRUE, EventText);
}

}  // namespace linkfitter
