// The driver's entry point and the framework callbacks of its device lifecycle.
#pragma once

#include <cstddef>

#include "yolusb/driver_context.h"
#include "yolusb/family/family_behaviour.h"

namespace yolusb {

// The input pipe's reader hands transfers of at most this many bytes.
inline std::size_t ReaderTransferLength(const DEVICE_CONTEXT& ctx) {
    return BehaviourOf(ProductIdOf(ctx)).readLength;
}

wdf::NTSTATUS DriverEntry(wdf::PDRIVER_OBJECT driverObject, wdf::PCUNICODE_STRING registryPath);

wdf::NTSTATUS EvtDriverDeviceAdd(wdf::WDFDRIVER driver, wdf::PWDFDEVICE_INIT deviceInit);
wdf::NTSTATUS EvtDevicePrepareHardware(wdf::WDFDEVICE device, wdf::WDFCMRESLIST raw,
                                       wdf::WDFCMRESLIST translated);
wdf::NTSTATUS EvtDeviceD0Entry(wdf::WDFDEVICE device, wdf::WDF_POWER_DEVICE_STATE previous);
wdf::NTSTATUS EvtDeviceD0Exit(wdf::WDFDEVICE device, wdf::WDF_POWER_DEVICE_STATE target);
wdf::NTSTATUS EvtDeviceReleaseHardware(wdf::WDFDEVICE device, wdf::WDFCMRESLIST translated);
void EvtUsbReadComplete(wdf::WDFUSBPIPE pipe, wdf::WDFMEMORY buffer, std::size_t length,
                        wdf::WDFCONTEXT context);

}  // namespace yolusb
