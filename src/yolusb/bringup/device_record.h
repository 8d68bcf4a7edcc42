// The fields of the driver's device record that bring-up reads and fills, by reference, so that
// bring-up works on the record where it lives (the framework's device context in the driver, a
// plain holder in tests) without copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "drivershared/mapping/screen_mapping.h"
#include "yol/calib_params.h"
#include "yol/command_packet.h"
#include "yol/device_config.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"
#include "yol/touch_point.h"
#include "yolusb/bringup/family_engines.h"
#include "yolusb/engines/engine_state.h"

namespace yolusb::bringup {

struct DeviceRecord {
    std::uint16_t productId;

    // The driver's copies of the controller's blocks; the command tunnel updates them too.
    yol::ScreenProperty& screen;
    yol::DeviceConfig& deviceConfig;
    yol::CalibAxisBlock& calibX;
    yol::CalibAxisBlock& calibY;
    yol::KeyLayout& keyLayout;
    std::span<std::uint8_t> barcode;        // bytes 9 and 10 select engine F
    std::span<std::uint8_t> productSerial;  // byte 1 model letter, bytes 8 and 9 firmware

    yoldrv::ScreenMappings& mappings;
    engines::EngineState& engine;

    // Pool buffers (tag "tdrs"), allocated at bring-up only.
    yol::TouchPoint*& currentTable;   // kMaxTouchPoints entries
    yol::TouchPoint*& previousTable;  // kMaxTouchPoints entries
    std::uint8_t*& frameBuffer;
    std::uint8_t*& baselineBuffer;
    std::uint32_t& frameBufferSize;  // bytes behind each of the two frame buffers
    volatile std::int32_t& busy;
    std::uint8_t& baselineCaptured;

    std::uint16_t& expectedFrameLength;  // bytes per scan frame; 0 for point controllers
    double& win8Margin;                  // edge stretch, in lights
    double& win8Offset;
    std::uint8_t& engineFSelected;
    std::uint8_t& ready;  // frames are processed only once set
    // The last command sent without waiting, which is also the transfer's buffer.
    std::span<std::uint8_t, yol::kCommandPacketSize> lastAsyncCommand;
    // Where the values for the engines' private areas are kept; null: they reach only the
    // engines' entry points.
    FamilyEngineValues* engineValues = nullptr;
};

// The model letter and firmware characters of the product serial block ('\0' when the record
// keeps too little of it).
char ModelLetter(const DeviceRecord& record);
bool FirmwareIs(const DeviceRecord& record, char first, char second);
// Barcode characters '0', '1' at bytes 9 and 10 select engine F on 0x85 controllers.
bool BarcodeSelectsEngineF(const DeviceRecord& record);

}  // namespace yolusb::bringup
