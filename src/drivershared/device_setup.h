// The set-up a touch driver's HID minidriver device gets the same way in both drivers: a filter
// under the HID class with its power and Plug and Play callbacks, the capabilities of a removable
// device installed silently, a spin lock owned by an object, and the two queues (the default one
// taking the HID class's requests in parallel, a manual one holding reads for the reports).
#pragma once

#include "platform/kernel/wdf.h"

namespace yoldrv {

namespace wdf = platform::kernel;

void InitFilterDevice(wdf::PWDFDEVICE_INIT deviceInit,
                      const wdf::WDF_PNPPOWER_EVENT_CALLBACKS& callbacks);

// Removable, installed silently, surprise removal expected; the caller may add to them.
wdf::WDF_DEVICE_PNP_CAPABILITIES TouchDeviceCapabilities();

wdf::NTSTATUS CreateOwnedSpinLock(wdf::WDFOBJECT owner, wdf::WDFSPINLOCK* lock);

wdf::NTSTATUS CreateHidQueues(wdf::WDFDEVICE device,
                              wdf::PFN_WDF_IO_QUEUE_IO_INTERNAL_DEVICE_CONTROL internalControl,
                              wdf::WDFQUEUE* readQueue);

}  // namespace yoldrv
