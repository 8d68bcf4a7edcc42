// Command channels straight onto the simulated controller cores, for the exchange rules where
// the HID path is not needed. Pauses run on the bound machine's clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "devicelib/transport/command_channel.h"
#include "memory_controller/memory_controller.h"
#include "platform/core/machine.h"

namespace devicelib::testing {

class MemoryControllerChannel final : public CommandChannel {
  public:
    explicit MemoryControllerChannel(sim::MemoryController& controller) : controller_(controller) {}

    std::optional<DeviceIdentity> ReadAttributes() override {
        return DeviceIdentity{controller_.Identity().vendorId, controller_.Identity().productId};
    }
    bool SetFeature(FrameBytes frame) override { return controller_.OnSetFeature(frame); }
    bool GetFeature(FrameBytes frame) override { return controller_.OnGetFeature(frame); }
    void Pause(std::uint32_t ms) override { platform::ThisMachine().Clock().Sleep(ms); }

  private:
    sim::MemoryController& controller_;
};

}  // namespace devicelib::testing
