// Raw flash access of the Windows 8 family for outside tools. `percent` (may be null) follows the
// run and ends at 100 on every path; the controller is in configuration mode while the call runs
// and back in coordinate mode when it returns. Writes read everything back and compare; reads
// return 0 when a chunk could not be read (its bytes would otherwise pass for flash contents).
#pragma once

#include <cstdint>

#include "devicelib/export.h"

using YolDeviceHandle = void*;

YOLLIB_API std::int32_t Win8_WriteA8FALSE(YolDeviceHandle device, std::uint32_t address,
                                          const std::uint8_t* data, std::uint32_t length,
                                          std::uint32_t* percent, std::int32_t erase);
YOLLIB_API std::int32_t Win8_WriteM3FLASH(YolDeviceHandle device, std::uint32_t address,
                                          const std::uint8_t* data, std::uint32_t length,
                                          std::uint32_t* percent);
YOLLIB_API std::int32_t Win8_ReadA8FALSE(YolDeviceHandle device, std::uint32_t address,
                                         std::uint8_t* out, const std::uint32_t* length,
                                         std::uint32_t* percent);
YOLLIB_API std::int32_t Win8_ReadM3FLASH(YolDeviceHandle device, std::uint32_t address,
                                         std::uint8_t* out, const std::uint32_t* length,
                                         std::uint32_t* percent);
