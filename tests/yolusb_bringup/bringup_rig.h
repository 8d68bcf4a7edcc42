// A device record laid out as the driver keeps it, a simulated controller of one family, and
// bring-up between them.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "sim_controller_port.h"
#include "yol/driver_config.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/bringup/initialize_device.h"

namespace yolusb::testing {

// The bring-up fields of the driver's device record, with the driver's sizes for the identity
// blocks (11 bytes of product serial, 40 of barcode).
struct DeviceHolder {
    explicit DeviceHolder(std::uint16_t productId)
        : record{productId,   screen,           deviceConfig,
                 calibX,      calibY,           keyLayout,
                 barcode,     productSerial,    mappings,
                 *engine,     currentTable,     previousTable,
                 frameBuffer, baselineBuffer,   frameBufferSize,
                 busy,        baselineCaptured, expectedFrameLength,
                 win8Margin,  win8Offset,       engineFSelected,
                 ready,       lastAsyncCommand, &engineValues} {}
    ~DeviceHolder() {
        bringup::FreeContextBuffers(record);
        bringup::FreeEngineAreas(engine->family);
    }
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    yol::ScreenProperty screen{};
    yol::DeviceConfig deviceConfig{};
    yol::CalibAxisBlock calibX{};
    yol::CalibAxisBlock calibY{};
    yol::KeyLayout keyLayout{};
    std::array<std::uint8_t, 40> barcode{};
    std::array<std::uint8_t, 11> productSerial{};
    yoldrv::ScreenMappings mappings{};
    std::unique_ptr<engines::EngineState> engine = std::make_unique<engines::EngineState>();
    yol::TouchPoint* currentTable = nullptr;
    yol::TouchPoint* previousTable = nullptr;
    std::uint8_t* frameBuffer = nullptr;
    std::uint8_t* baselineBuffer = nullptr;
    std::uint32_t frameBufferSize = 0;
    volatile std::int32_t busy = 0;
    std::uint8_t baselineCaptured = 0;
    std::uint16_t expectedFrameLength = 0;
    double win8Margin = 0;
    double win8Offset = 0;
    std::uint8_t engineFSelected = 0;
    std::uint8_t ready = 0;
    std::array<std::uint8_t, yol::kCommandPacketSize> lastAsyncCommand{};
    bringup::FamilyEngineValues engineValues;
    bringup::DeviceRecord record;
};

struct BringupRig : SimControllerRig {
    explicit BringupRig(sim::ControllerFamily family)
        : SimControllerRig(family), device(controller.ProductId()) {}

    platform::kernel::NTSTATUS Bring(const bringup::LegacyRegistry* registry = nullptr) {
        const bringup::BringupRequest request{port, settings, registry};
        return bringup::InitializeDevice(request, device.record);
    }

    // Changes the controller's screen property before bring-up.
    template <class Change>
    void EditScreen(Change change) {
        auto screen = controller.Block<yol::ScreenProperty>(sim::BlockId::ScreenProperty);
        change(screen);
        controller.SetBlock(sim::BlockId::ScreenProperty, screen);
    }

    bool DebugSays(std::string_view fragment) { return machine.DebugOutput().Contains(fragment); }

    yol::DriverConfig settings = yol::DefaultDriverConfig();
    DeviceHolder device;
};

}  // namespace yolusb::testing
