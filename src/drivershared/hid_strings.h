// The HID strings both drivers serve (manufacturer, product, serial number).
#pragma once

#include "platform/kernel/wdf.h"

namespace yoldrv {

// IOCTL_HID_GET_STRING: the string named by the request's Type3InputBuffer, UTF-16 with its
// terminator, into the IRP's user buffer.
platform::kernel::NTSTATUS GetHidString(platform::kernel::WDFREQUEST request);

}  // namespace yoldrv
