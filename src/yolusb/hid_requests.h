// The HID minidriver requests the HID class sends: descriptors, attributes, strings, reads and
// the feature reports through which user mode reaches the controller (0xAA) and the driver (0x55).
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/driver_context.h"

namespace yolusb {

void EvtIoInternalDeviceControl(wdf::WDFQUEUE queue, wdf::WDFREQUEST request,
                                std::size_t outputBufferLength, std::size_t inputBufferLength,
                                std::uint32_t ioControlCode);

// A controller reply answered by the driver: data from byte 5, length byte, checksum after.
// `buffer` holds at least length + 6 bytes.
void BuildEmulatedReply(std::uint8_t* buffer, const void* data, std::size_t length,
                        std::uint8_t code);

}  // namespace yolusb
