// A device record's bring-up part, its engine state and a simulated controller of one family.
#pragma once

#include <memory>

#include "sim_controller_port.h"
#include "yol/driver_config.h"
#include "yolusb/bringup/initialize_device.h"

namespace yolusb::testing {

struct BringupRig : SimControllerRig {
    explicit BringupRig(sim::ControllerFamily family) : SimControllerRig(family) {}

    platform::kernel::NTSTATUS Bring(const bringup::LegacyRegistry* registry = nullptr) {
        const bringup::BringupRequest request{port, controller.ProductId(), settings, registry};
        return bringup::InitializeDevice(request, state, *engine);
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
    bringup::BringupState state;
    std::unique_ptr<engines::EngineState> engine = std::make_unique<engines::EngineState>();
};

}  // namespace yolusb::testing
