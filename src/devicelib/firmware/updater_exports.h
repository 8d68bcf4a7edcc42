// Firmware download exports for outside tools. The image keys come from the library's settings
// only; an image or a flow whose key is not provisioned is refused (0x87) before the controller
// leaves its normal operation.
#pragma once

#include <cstdint>

#include "devicelib/export.h"
#include "devicelib/firmware/updater_result.h"

using YolDeviceHandle = void*;

YOLLIB_API std::uint8_t Yol_Updater(const char* imagePath, std::uint32_t* total,
                                    std::uint32_t* total2, std::uint32_t* done,
                                    std::uint32_t* done2, UpdaterProgressCallback progress);
YOLLIB_API std::uint8_t MB7300_Updater(const char* imagePath, std::uint32_t* total,
                                       std::uint32_t* total2, std::uint32_t* done,
                                       std::uint32_t* done2, UpdaterProgressCallback progress);
// 1 with a handle the caller closes, 0 without one.
YOLLIB_API std::int32_t Yol_GetUpdaterDeviceHandle(YolDeviceHandle* handle, std::int32_t fallback);
// 1 with the area byte (0 for an empty answer), 0 when the command failed.
YOLLIB_API std::int32_t Get_Firmware_Area(YolDeviceHandle device, std::uint8_t* area);
