// What bring-up fills in the device record: the controller's blocks as the driver keeps them, the
// buffers, the mappings, the family's frame geometry and the ready flag. The driver's device
// record holds one of these next to the engine state.
#pragma once

#include <cstdint>

#include "yol/calib_params.h"
#include "yol/command_packet.h"
#include "yol/device_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/bringup/family_engines.h"
#include "yolusb/channel/block_queries.h"
#include "yolusb/mapping/screen_mapping.h"

namespace yolusb::bringup {

// The driver's copies of the controller's blocks; the command tunnel updates them too.
struct DeviceBlocks {
    yol::ScreenProperty screen{};
    yol::DeviceConfig deviceConfig{};
    yol::CalibAxisBlock calibX{};
    yol::CalibAxisBlock calibY{};
    yol::KeyLayout keyLayout{};
    channel::BarcodeBlock barcode{};              // bytes 9 and 10 select engine F
    channel::ProductSerialBlock productSerial{};  // byte 1 model letter, bytes 8-9 firmware
};

struct BringupState {
    DeviceBlocks blocks;
    ContextBuffers buffers;
    ScreenMappings mappings;
    std::uint16_t expectedFrameLength = 0;  // bytes per scan frame; 0 for point controllers
    double win8Margin = 0;                  // edge stretch, in lights
    double win8Offset = 0;
    std::uint8_t engineFSelected = 0;
    std::uint8_t ready = 0;  // frames are processed only once set
    FamilyEngineValues engineValues;
    // The last command sent without waiting; it is also the transfer's buffer, so it lives as
    // long as the device.
    yol::CommandPacket lastAsyncCommand{};
};

// The model letter and firmware characters of the product serial block.
constexpr char ModelLetter(const DeviceBlocks& blocks) {
    return static_cast<char>(blocks.productSerial[1]);
}
constexpr bool FirmwareIs(const DeviceBlocks& blocks, char first, char second) {
    return blocks.productSerial[8] == static_cast<std::uint8_t>(first) &&
           blocks.productSerial[9] == static_cast<std::uint8_t>(second);
}
// Barcode characters '0', '1' at bytes 9 and 10 select engine F on 0x85 controllers.
constexpr bool BarcodeSelectsEngineF(const DeviceBlocks& blocks) {
    return blocks.barcode[9] == '0' && blocks.barcode[10] == '1';
}

}  // namespace yolusb::bringup
