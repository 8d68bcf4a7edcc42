// Raw input as programs call it. Registrations belong to the calling process; WM_INPUT carries
// RIM_INPUT or RIM_INPUTSINK in wParam and the record's handle in lParam.
#pragma once

#include "platform/rawinput/raw_input_types.h"

namespace platform::win32 {

// All or nothing: a usage page of 0, unknown flags, RIDEV_INPUTSINK without a target, a target
// with RIDEV_REMOVE, or a target that is not a window of the calling process fail the whole call
// with ERROR_INVALID_PARAMETER. size is sizeof(RAWINPUTDEVICE).
BOOL RegisterRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT size);

// list null: *count receives the number of devices and the result is 0. *count too small:
// (UINT)-1 with ERROR_INSUFFICIENT_BUFFER and *count the number. Otherwise the number listed.
// size is sizeof(RAWINPUTDEVICELIST).
UINT GetRawInputDeviceList(PRAWINPUTDEVICELIST list, PUINT count, UINT size);

// RID_INPUT: the whole record; RID_HEADER: its header. data null: *size receives the bytes
// needed and the result is 0. A buffer too small: (UINT)-1 with ERROR_INSUFFICIENT_BUFFER and
// *size the bytes needed. A handle no longer held: (UINT)-1 with ERROR_INVALID_HANDLE. Otherwise
// the bytes copied.
UINT GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT headerSize);

// RIDI_DEVICENAME: the collection's interface path; *size counts characters with the
// terminator. data null: *size receives what is needed and the result is 0. A buffer too small:
// (UINT)-1 with ERROR_INSUFFICIENT_BUFFER. Otherwise the characters copied, terminator included.
UINT GetRawInputDeviceInfoA(HANDLE device, UINT command, LPVOID data, PUINT size);

}  // namespace platform::win32
