// The driver's copies of the controller's blocks: read at bring-up, replaced by the command tunnel
// when the library writes a block, read by every frame.
#pragma once

#include <cstdint>

#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"

namespace yolusb::bringup {

inline constexpr std::size_t kProductSerialSize = 11;
inline constexpr std::size_t kBarcodeSize = 40;

struct ControllerBlocks {
    yol::ScreenProperty screen;
    yol::DeviceConfig deviceConfig;
    yol::CalibAxisBlock calibX;
    yol::CalibAxisBlock calibY;
    yol::KeyLayout keyLayout;
    std::uint8_t productSerial[kProductSerialSize];  // reply of controller command 0x34
    std::uint8_t barcode[kBarcodeSize];              // reply of controller command 0x17
};

// The model letter (byte 1 of the product serial).
char ModelLetter(const ControllerBlocks& blocks);
// The firmware characters (bytes 8 and 9 of the product serial).
bool FirmwareIs(const ControllerBlocks& blocks, char first, char second);
// Barcode characters '0', '1' at bytes 9 and 10 select engine F on 0x85 controllers.
bool BarcodeSelectsEngineF(const ControllerBlocks& blocks);

}  // namespace yolusb::bringup
