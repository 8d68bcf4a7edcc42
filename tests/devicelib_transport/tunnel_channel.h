// A command channel onto the simulated USB controller core, standing where the driver's command
// tunnel stands: feature writes reach the controller as control-out transfers, feature reads as
// control-in transfers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "controller/usb_controller.h"
#include "devicelib/transport/command_channel.h"
#include "platform/core/machine.h"

namespace devicelib::testing {

// The controller's clock read off the bound machine, so late replies fall due in virtual time.
class MachineControllerClock final : public sim::ControllerClock {
  public:
    explicit MachineControllerClock(platform::Machine& machine) : machine_(machine) {}
    std::int64_t NowUs() const override { return machine_.Clock().NowUs(); }

  private:
    platform::Machine& machine_;
};

// The command tunnel as a plain pipe: feature writes become control-out transfers of the
// packet's own length, feature reads a 64-byte control-in whose bytes replace the buffer.
class UsbControllerTunnel final : public CommandChannel {
  public:
    UsbControllerTunnel(sim::UsbController& controller, std::uint16_t vendorId = 0x7C19)
        : controller_(controller), vendorId_(vendorId) {}

    std::optional<DeviceIdentity> ReadAttributes() override {
        return DeviceIdentity{vendorId_, controller_.ProductId()};
    }
    bool SetFeature(FrameBytes frame) override {
        const std::size_t length = std::min<std::size_t>(frame[3] + 5u, frame.size());
        return controller_.OnControlOut(frame.first(length)) == sim::ControlOutStatus::Accepted;
    }
    bool GetFeature(FrameBytes frame) override {
        const sim::ControlInResult result = controller_.OnControlIn(frame.size());
        if (!result.Answered()) {
            return false;
        }
        result.CopyInto(frame);
        return true;
    }
    void Pause(std::uint32_t ms) override { platform::ThisMachine().Clock().Sleep(ms); }

  private:
    sim::UsbController& controller_;
    std::uint16_t vendorId_;
};

}  // namespace devicelib::testing
