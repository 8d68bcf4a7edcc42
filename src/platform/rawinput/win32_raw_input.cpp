#include "platform/rawinput/win32_raw_input.h"

#include <algorithm>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/rawinput/raw_input_router.h"
#include "platform/window/window_manager.h"

namespace platform::win32 {
namespace {

constexpr UINT kFailed = static_cast<UINT>(-1);
constexpr DWORD kKnownFlags = RIDEV_REMOVE | RIDEV_INPUTSINK;

UINT Fail(DWORD error) {
    SetLastError(error);
    return kFailed;
}

bool IsValid(const RAWINPUTDEVICE& device, std::uint32_t processId) {
    if (device.usUsagePage == 0 || (device.dwFlags & ~kKnownFlags) != 0) {
        return false;
    }
    if ((device.dwFlags & RIDEV_REMOVE) != 0) {
        return device.hwndTarget == nullptr && (device.dwFlags & RIDEV_INPUTSINK) == 0;
    }
    if (device.hwndTarget == nullptr) {
        return (device.dwFlags & RIDEV_INPUTSINK) == 0;
    }
    // Input goes only to a window of the process that asks for it.
    auto* windows = ThisMachine().FindComponent<window::WindowManager>();
    auto window = windows != nullptr ? windows->Find(device.hwndTarget) : nullptr;
    return window != nullptr && window->processId == processId;
}

// Copies what the caller asked for under the size protocol shared by both queries: `needed` and
// `copied` in the caller's units.
UINT CopyOut(const void* source, UINT needed, std::size_t bytes, LPVOID data, PUINT size) {
    if (data == nullptr) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(data, source, bytes);
    return needed;
}

}  // namespace

BOOL RegisterRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT size) {
    const std::uint32_t processId = ThisProcess().Id();
    if (devices == nullptr || count == 0 || size != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i) {
        if (!IsValid(devices[i], processId)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    auto& router = ThisMachine().Component<rawinput::RawInputRouter>();
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& device = devices[i];
        if ((device.dwFlags & RIDEV_REMOVE) != 0) {
            router.Remove(processId, device.usUsagePage, device.usUsage);
        } else {
            router.Register(
                {processId, device.usUsagePage, device.usUsage, device.dwFlags, device.hwndTarget});
        }
    }
    return TRUE;
}

UINT GetRawInputDeviceList(PRAWINPUTDEVICELIST list, PUINT count, UINT size) {
    if (count == nullptr || size != sizeof(RAWINPUTDEVICELIST)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const auto devices = ThisMachine().Component<rawinput::RawInputRouter>().DeviceList();
    const auto needed = static_cast<UINT>(devices.size());
    if (list == nullptr) {
        *count = needed;
        return 0;
    }
    if (*count < needed) {
        *count = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(devices.begin(), devices.end(), list);
    return needed;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT headerSize) {
    if (size == nullptr || headerSize != sizeof(RAWINPUTHEADER) ||
        (command != RID_INPUT && command != RID_HEADER)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    auto* router = ThisMachine().FindComponent<rawinput::RawInputRouter>();
    const auto record =
        router != nullptr ? router->Record(input, command == RID_HEADER) : std::nullopt;
    if (!record) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return CopyOut(record->data(), static_cast<UINT>(record->size()), record->size(), data, size);
}

UINT GetRawInputDeviceInfoA(HANDLE device, UINT command, LPVOID data, PUINT size) {
    if (size == nullptr || command != RIDI_DEVICENAME) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    auto* router = ThisMachine().FindComponent<rawinput::RawInputRouter>();
    const auto name = router != nullptr ? router->DeviceName(device) : std::nullopt;
    if (!name) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    return CopyOut(name->c_str(), static_cast<UINT>(name->size() + 1), name->size() + 1, data,
                   size);
}

}  // namespace platform::win32
