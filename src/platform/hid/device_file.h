// An open handle on a device interface that a driver created (not a HID collection): the device
// it names and the access it was opened with. Requests go to the device's default queue.
#pragma once

#include <string>

#include "platform/core/win32_types.h"
#include "platform/kernel/ntstatus.h"

namespace platform::hid {

struct DeviceFile {
    std::string instanceId;
    std::string path;
    win32::DWORD access = 0;
};

}  // namespace platform::hid

namespace platform::win32 {

// The open handle on a driver's device interface at this path; INVALID_HANDLE_VALUE (with the
// last error set) when no enabled interface has the path.
HANDLE OpenDeviceInterfaceFile(LPCSTR path, DWORD access);
// The Windows error code a program sees for a driver's completion status.
DWORD ErrorFromStatus(kernel::NTSTATUS status);

}  // namespace platform::win32
