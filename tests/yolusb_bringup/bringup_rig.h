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
#include "yolusb/family/family_behaviour.h"

namespace yolusb::testing {

// The bring-up parts of the driver's device record.
struct DeviceHolder {
    // The record is given this object's own members, with engineValues passed by address and the
    // engine by dereference. Because record is declared last, every member it takes is already
    // constructed when this initializer runs; if record were moved above them, it would bind to
    // members that are not yet built.
    explicit DeviceHolder(std::uint16_t productId)
        : record{productId, blocks, mappings,         *engine,
                 buffers,   family, lastAsyncCommand, &engineValues} {}
    // Releases what bring-up placed in the frame buffers and the engine's family areas. The
    // engine's state is still alive here, because members are destroyed only after this body ends.
    ~DeviceHolder() {
        bringup::FreeContextBuffers(buffers, engine->head);
        bringup::FreeEngineAreas(engine->family);
    }
    // Copying is deleted because a copy's record would still point into the original object's
    // members.
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    bringup::ControllerBlocks blocks{};
    yoldrv::ScreenMappings mappings{};
    std::unique_ptr<engines::EngineState> engine = std::make_unique<engines::EngineState>();
    bringup::FrameBuffers buffers{};
    bringup::FamilyState family{};
    std::array<std::uint8_t, yol::kCommandPacketSize> lastAsyncCommand{};
    bringup::FamilyEngineValues engineValues;
    bringup::DeviceRecord record;
};

struct BringupRig : SimControllerRig {
    // The base class is built first, so the simulated controller exists when its product id is
    // passed to the device record.
    explicit BringupRig(sim::ControllerFamily family)
        : SimControllerRig(family), device(controller.ProductId()) {}

    // Builds a request from the port, the settings, the registry (which may be null) and the
    // bring-up behaviour chosen by the record's product id. It then fills device.record in place.
    platform::kernel::NTSTATUS Bring(const bringup::LegacyRegistry* registry = nullptr) {
        const bringup::BringupRequest request{port, settings, registry,
                                              BehaviourOf(device.record.productId).bringup};
        return bringup::InitializeDevice(request, device.record);
    }

    // Changes the controller's screen property before bring-up.
    template <class Change>
    void EditScreen(Change change) {
        // Reads a copy of the block, lets the caller edit it, and writes it back. Only a call made
        // before Bring affects bring-up.
        auto screen = controller.Block<yol::ScreenProperty>(sim::BlockId::ScreenProperty);
        change(screen);
        controller.SetBlock(sim::BlockId::ScreenProperty, screen);
    }

    bool DebugSays(std::string_view fragment) { return machine.DebugOutput().Contains(fragment); }

    yol::DriverConfig settings = yol::DefaultDriverConfig();
    DeviceHolder device;
};

}  // namespace yolusb::testing
