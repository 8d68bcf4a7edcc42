/*
 * Connects a simulated USB controller to the machine's USB bus and relays between them. The host's
 * vendor control transfers go to the controller's OnControlOut and OnControlIn, and busy times
 * become whole-millisecond delays. Drain pushes the transfers the controller queues onto the input
 * pipe, but only once the host's reader runs. A restart the controller reports runs a two-step
 * timer: the device unplugs shortly after the command and, unless the delay is kNeverReturns,
 * plugs in again when the delay has passed. The port pointer is guarded by portMutex_ and the
 * restart phase by restartMutex_.
 */
#include "usb/sim_usb_device.h"

#include <algorithm>

#include "platform/core/machine.h"

namespace sim {

using platform::usb::ControlReply;
using platform::usb::SetupPacket;

SimUsbDevice::SimUsbDevice(platform::Machine& machine, SimUsbDeviceOptions options)
    : machine_(machine),
      options_(options),
      clock_(machine.Clock()),
      controller_(options.family, clock_),
      restartDelayMs_(options.restartDelayMs),
      restartTimer_(machine, "sim usb restart", [this] { RestartStep(); }) {
    // These listeners capture this; the destructor clears them before the object goes.
    controller_.SetStrictConfigurationMode(options.strictConfigurationMode);
    controller_.SetDataListener([this] { Drain(); });
    controller_.SetRestartListener([this](RestartKind) { OnRestart(); });
}

// Clearing the listeners first stops the controller from calling into a device being destroyed,
// and cancelling the timer drops any pending restart step.
SimUsbDevice::~SimUsbDevice() {
    controller_.SetDataListener({});
    controller_.SetRestartListener({});
    restartTimer_.Cancel();
}

// OnRestart and each RestartStep read this value, so a change also moves a restart already under
// way.
void SimUsbDevice::SetRestartDelayMs(std::uint32_t delayMs) {
    std::lock_guard lock(restartMutex_);
    restartDelayMs_ = delayMs;
}

// The controller acknowledged a restart: the device leaves shortly after and comes back (as the
// bootloader or the firmware, whichever the controller now runs) when its delay has passed.
void SimUsbDevice::OnRestart() {
    std::lock_guard lock(restartMutex_);
    restartPhase_ = RestartPhase::Leaving;
    // The leave step fires after 100 ms, or sooner when the whole delay is shorter: a 50 ms delay
    // leaves at 50 ms.
    restartTimer_.Start(std::min(kRestartLeaveMs, restartDelayMs_));
}

// Runs once per timer expiry. The phase is decided and the timer rearmed under the lock, while the
// unplug and plug-in run outside it. Leaving unplugs the device and arms the return step unless
// the delay is kNeverReturns. Returning plugs it in again, and Idle does nothing.
void SimUsbDevice::RestartStep() {
    RestartPhase phase;
    std::uint32_t delay;
    {
        std::lock_guard lock(restartMutex_);
        phase = restartPhase_;
        delay = restartDelayMs_;
        restartPhase_ = phase == RestartPhase::Leaving && delay != kNeverReturns
                            ? RestartPhase::Returning
                            : RestartPhase::Idle;
        if (restartPhase_ == RestartPhase::Returning) {
            // The return step waits for the rest of the delay, so the device comes back the full
            // delay after the command. A 2000 ms delay gives a leave at 100 ms and a return 1900
            // ms later; a 50 ms delay gives a return right after the leave.
            restartTimer_.Start(delay - std::min(kRestartLeaveMs, delay));
        }
    }
    if (phase == RestartPhase::Leaving) {
        Unplug();
    } else if (phase == RestartPhase::Returning) {
        PlugIn();
    }
}

// PlugIn needs shared_from_this, so the device must be owned by a shared_ptr before it plugs in,
// and this factory makes sure it is.
std::shared_ptr<SimUsbDevice> SimUsbDevice::Attach(platform::Machine& machine,
                                                   SimUsbDeviceOptions options) {
    auto device = std::make_shared<SimUsbDevice>(machine, options);
    device->PlugIn();
    return device;
}

void SimUsbDevice::PlugIn() {
    auto& bus = machine_.Component<platform::usb::UsbBus>();
    std::shared_ptr<platform::usb::UsbPort> port;
    {
        // The port is known before the driver starts, so that an unplug meanwhile reaches it.
        std::lock_guard lock(portMutex_);
        // Plugging in again is a no-op while the earlier port is still connected.
        if (port_ && !port_->IsRemoved())
            return;
        port_ = bus.Connect(shared_from_this());
        port = port_;
    }
    // Enumeration runs outside the lock, so calls to Port() from the bus's threads are not held up
    // meanwhile.
    bus.Enumerate(port);
}

void SimUsbDevice::Unplug() {
    std::shared_ptr<platform::usb::UsbPort> port;
    {
        std::lock_guard lock(portMutex_);
        // Moving the port out empties port_, so a second Unplug finds nothing to remove and
        // IsPlugged turns false at once.
        port = std::move(port_);
    }
    if (port)
        machine_.Component<platform::usb::UsbBus>().Remove(port);
}

bool SimUsbDevice::IsPlugged() const {
    const auto port = Port();
    return port && !port->IsRemoved();
}

std::shared_ptr<platform::usb::UsbPort> SimUsbDevice::Port() const {
    std::lock_guard lock(portMutex_);
    return port_;
}

// A standard 18-byte USB 2.0 device descriptor with a 64-byte endpoint zero and one configuration;
// string indexes 1 and 2 name the maker and the product. A product id of 0 in the options falls
// back to the controller's own.
platform::usb::USB_DEVICE_DESCRIPTOR SimUsbDevice::DeviceDescriptor() const {
    platform::usb::USB_DEVICE_DESCRIPTOR d{};
    d.bLength = 18;
    d.bDescriptorType = 1;
    d.bcdUSB = 0x0200;
    d.bMaxPacketSize0 = 64;
    d.idVendor = options_.vendorId;
    d.idProduct = options_.productId != 0 ? options_.productId : controller_.ProductId();
    d.bcdDevice = options_.bcdDevice;
    d.iManufacturer = 1;
    d.iProduct = 2;
    d.bNumConfigurations = 1;
    return d;
}

ControlReply SimUsbDevice::ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) {
    ControlReply reply;
    // Bits 5 and 6 of bmRequestType carry the request type. Only vendor request 0 is served, in
    // either direction.
    if ((setup.bmRequestType & 0x60) != platform::usb::kRequestTypeVendor || setup.bRequest != 0) {
        reply.status = platform::kernel::STATUS_UNSUCCESSFUL;  // a stall: we know no other request
        return reply;
    }
    if (!platform::usb::IsDeviceToHost(setup)) {
        std::int64_t busyUs = 0;
        if (controller_.OnControlOut(data, busyUs) == ControlOutStatus::Stall) {
            reply.status = platform::kernel::STATUS_UNSUCCESSFUL;
        } else {
            reply.length = static_cast<std::uint32_t>(data.size());
            // Busy time rounds up to whole milliseconds: 1500 us gives 2 ms, 1000 us gives 1 ms
            // and 0 gives 0.
            reply.delayMs = static_cast<std::uint32_t>((busyUs + 999) / 1000);
        }
        return reply;
    }
    // The size of the host's buffer bounds what the controller may return.
    ControlInResult in = controller_.OnControlIn(data.size());
    switch (in.status) {
        case ControlInStatus::Reply:
        case ControlInStatus::Empty: {
            // Reply and Empty both report the full buffer length to the host.
            in.CopyInto(data);
            reply.length = static_cast<std::uint32_t>(data.size());
            return reply;
        }
        case ControlInStatus::NotReady: {
            // The host is told to ask again after the time left until readyAtUs, rounded up to
            // milliseconds; a time already past makes it ask again at once.
            const std::int64_t waitUs = in.readyAtUs - clock_.NowUs();
            reply.askAgain = true;
            reply.delayMs = waitUs <= 0 ? 0 : static_cast<std::uint32_t>((waitUs + 999) / 1000);
            return reply;
        }
        case ControlInStatus::Stall:
        default:
            reply.status = platform::kernel::STATUS_UNSUCCESSFUL;
            return reply;
    }
}

void SimUsbDevice::OnPipeReaderStarted() {
    Drain();
}

bool SimUsbDevice::SendRawTransfer(std::span<const std::uint8_t> bytes) {
    auto port = Port();
    return port && port->SendOnPipe(bytes);
}

// Called from the controller's data listener and when the host's reader starts. Transfers produced
// while no reader runs stay queued in the controller until the reader starts.
void SimUsbDevice::Drain() {
    // One drainer at a time keeps the pipe's order.
    std::lock_guard lock(drainMutex_);
    auto port = Port();
    if (!port || !port->ReaderRunning())
        return;  // held until the host reads
    while (auto transfer = controller_.TakeDataTransfer())
        port->SendOnPipe(*transfer);
}

}  // namespace sim
