// Reads of the controller blocks that bring-up needs: each one get command without payload whose
// reply payload fills the named block, cut at the block's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"
#include "yolusb/channel/controller_port.h"

namespace yolusb::channel {

inline constexpr std::size_t kBarcodeBlockSize = 32;
inline constexpr std::size_t kProductSerialBlockSize = 16;

enum class ConfigBlock : std::uint8_t { ScreenProperty = 0, DeviceConfig = 1 };

// A get command whose reply fills `block` (at most its size; the rest is left as it was).
bool QueryBlock(ControllerPort& port, std::uint8_t code, std::uint8_t selector,
                std::span<std::uint8_t> block);

bool QueryScreenProperty(ControllerPort& port, yol::ScreenProperty& block);
bool QueryDeviceConfig(ControllerPort& port, yol::DeviceConfig& block);
bool QueryCalibBlockX(ControllerPort& port, yol::CalibAxisBlock& block);
bool QueryCalibBlockY(ControllerPort& port, yol::CalibAxisBlock& block);
// The identity blocks land in whatever the device record keeps of them: at most the block's size
// and at most the destination's.
bool QueryBarcodeSN(ControllerPort& port, std::span<std::uint8_t> block);
bool QueryProductSN(ControllerPort& port, std::span<std::uint8_t> block);
bool QueryKeyLayout(ControllerPort& port, yol::KeyLayout& block);

}  // namespace yolusb::channel
