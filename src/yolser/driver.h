// The serial driver's entry point, the framework callbacks of its device lifecycle and its
// event-log entries.
#pragma once

#include <cstdint>

#include "yolser/driver_context.h"

namespace yolser {

inline constexpr std::uint32_t kErrorNoOutputBuffer = 0xC0040004;
inline constexpr std::uint32_t kErrorCommandFailed = 0xC0050001;
inline constexpr std::uint32_t kErrorCalibYFailed = 0xC0050006;

wdf::NTSTATUS DriverEntry(wdf::PDRIVER_OBJECT driverObject, wdf::PCUNICODE_STRING registryPath);
wdf::NTSTATUS EvtDriverDeviceAdd(wdf::WDFDRIVER driver, wdf::PWDFDEVICE_INIT deviceInit);
wdf::NTSTATUS EvtDevicePrepareHardware(wdf::WDFDEVICE device, wdf::WDFCMRESLIST raw,
                                       wdf::WDFCMRESLIST translated);
wdf::NTSTATUS EvtDeviceD0Entry(wdf::WDFDEVICE device, wdf::WDF_POWER_DEVICE_STATE previous);
wdf::NTSTATUS EvtDeviceD0Exit(wdf::WDFDEVICE device, wdf::WDF_POWER_DEVICE_STATE target);
void EvtDeviceSelfManagedIoCleanup(wdf::WDFDEVICE device);

// One system event-log entry with the given code and insertion text (null: none).
void LogDriverError(DEVICE_CONTEXT& ctx, std::uint32_t code, const char16_t* text);

}  // namespace yolser
