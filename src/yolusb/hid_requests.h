// The HID minidriver requests the HID class sends: descriptors, attributes, strings, reads and
// the feature reports through which user mode reaches the controller (0xAA) and the driver (0x55).
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivershared/emulated_reply.h"
#include "yolusb/driver_context.h"

namespace yolusb {

void EvtIoInternalDeviceControl(wdf::WDFQUEUE queue, wdf::WDFREQUEST request,
                                std::size_t outputBufferLength, std::size_t inputBufferLength,
                                std::uint32_t ioControlCode);

using yoldrv::BuildEmulatedReply;

}  // namespace yolusb
