// The parts of the driver's device record that bring-up reads and fills, by reference, so that
// bring-up works on them where they live (the framework's device context in the driver, a plain
// holder in tests) without copies.
#pragma once

#include <cstdint>
#include <span>

#include "drivershared/mapping/screen_mapping.h"
#include "yol/command_packet.h"
#include "yolusb/bringup/controller_blocks.h"
#include "yolusb/bringup/family_engines.h"
#include "yolusb/bringup/family_state.h"
#include "yolusb/bringup/frame_buffers.h"
#include "yolusb/engines/engine_state.h"

namespace yolusb::bringup {

struct DeviceRecord {
    std::uint16_t productId;
    ControllerBlocks& blocks;  // the command tunnel updates them too
    yoldrv::ScreenMappings& mappings;
    engines::EngineState& engine;
    FrameBuffers& buffers;  // pool tag "tdrs", allocated at bring-up only
    FamilyState& family;
    // The last command sent without waiting, which is also the transfer's buffer.
    std::span<std::uint8_t, yol::kCommandPacketSize> lastAsyncCommand;
    // Where the values for the engines' private areas are kept; null: they reach only the
    // engines' entry points.
    FamilyEngineValues* engineValues = nullptr;
};

}  // namespace yolusb::bringup
