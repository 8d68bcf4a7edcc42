// The HID minidriver requests of the serial driver: descriptors, attributes, strings, reads and
// the feature reports through which user mode reaches the controller (0xAA) and the driver (0x55).
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolser/driver_context.h"

namespace yolser {

void EvtIoInternalDeviceControl(wdf::WDFQUEUE queue, wdf::WDFREQUEST request,
                                std::size_t outputBufferLength, std::size_t inputBufferLength,
                                std::uint32_t ioControlCode);

// Feature report 0x55 code 32: the device moves to COM port `number`.
wdf::NTSTATUS SwitchComPort(DEVICE_CONTEXT& ctx, std::uint8_t number);

}  // namespace yolser
