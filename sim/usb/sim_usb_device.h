// The USB device shell of a simulated controller: plugs the controller into the machine's USB bus
// with a device descriptor, forwards the host's vendor control transfers to it and sends its
// input-pipe transfers to the host's reader.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "controller/machine_clock.h"
#include "controller/usb_controller.h"
#include "platform/core/timer.h"
#include "platform/usb/usb_bus.h"

namespace platform {
class Machine;
}

namespace sim {

inline constexpr std::uint16_t kSimVendorId = 0x7C19;
// A restart whose device never comes back.
inline constexpr std::uint32_t kNeverReturns = 0xFFFFFFFFu;
// How long a restarting device stays on the bus after the command, so that the host reads the
// acknowledgement first.
inline constexpr std::uint32_t kRestartLeaveMs = 100;

struct SimUsbDeviceOptions {
    ControllerFamily family = ControllerFamily::PointFrame;
    std::uint16_t vendorId = kSimVendorId;
    std::uint16_t productId = 0;  // 0: the family's product id
    std::uint16_t bcdDevice = 0x0100;
    // Holds the controller to the configuration-mode bracket from the first command on, so that
    // the driver's own bring-up runs against a strict controller.
    bool strictConfigurationMode = false;
    // After the command that restarts the firmware (into the bootloader or back), the device
    // leaves the bus and returns this long after the command, on the machine's clock.
    std::uint32_t restartDelayMs = 2000;
};

class SimUsbDevice : public platform::usb::UsbFunction,
                     public std::enable_shared_from_this<SimUsbDevice> {
  public:
    SimUsbDevice(platform::Machine& machine, SimUsbDeviceOptions options);
    ~SimUsbDevice() override;

    // Plugs a new device into the machine's bus; its driver is bound when this returns.
    static std::shared_ptr<SimUsbDevice> Attach(platform::Machine& machine,
                                                SimUsbDeviceOptions options);
    // Pulls it out (at any moment); a later PlugIn attaches it again as a new device.
    void Unplug();
    void PlugIn();
    bool IsPlugged() const;

    UsbController& Controller() { return controller_; }
    // Null while unplugged.
    std::shared_ptr<platform::usb::UsbPort> Port() const;

    // The delay of later restarts; kNeverReturns keeps the device away.
    void SetRestartDelayMs(std::uint32_t delayMs);

    // Sends raw bytes on the input pipe (a transfer the controller's protocol may not make).
    bool SendRawTransfer(std::span<const std::uint8_t> bytes);

    // --- UsbFunction ----------------------------------------------------------------------
    platform::usb::USB_DEVICE_DESCRIPTOR DeviceDescriptor() const override;
    platform::usb::ControlReply ControlTransfer(const platform::usb::SetupPacket& setup,
                                                std::span<std::uint8_t> data) override;
    void OnPipeReaderStarted() override;

  private:
    void Drain();
    void OnRestart();
    void RestartStep();

    platform::Machine& machine_;
    const SimUsbDeviceOptions options_;
    MachineControllerClock clock_;
    UsbController controller_;
    mutable std::mutex portMutex_;  // the port is read by the bus's threads while it changes
    std::shared_ptr<platform::usb::UsbPort> port_;
    std::mutex drainMutex_;

    enum class RestartPhase : std::uint8_t { Idle, Leaving, Returning };
    std::mutex restartMutex_;
    RestartPhase restartPhase_ = RestartPhase::Idle;
    std::uint32_t restartDelayMs_;
    // Last, so that it stops before the rest of the device goes.
    platform::Timer restartTimer_;
};

}  // namespace sim
