// The USB bus: devices plug in and out; a driver reaches its device through the port, with
// control transfers on the default pipe and a reader on the first input pipe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/core/growing_ring.h"
#include "platform/core/sync.h"
#include "platform/core/thread.h"
#include "platform/kernel/ntstatus.h"
#include "platform/usb/usb_types.h"

namespace platform {
class Machine;
}

namespace platform::pnp {
class DeviceNode;
}

namespace platform::usb {

using kernel::NTSTATUS;

// A device's answer to one control transfer. A device that does not answer in time is described
// by its delay: the host gives up after its time-out.
struct ControlReply {
    NTSTATUS status = kernel::STATUS_SUCCESS;
    std::uint32_t length = 0;   // bytes the device took or gave
    std::uint32_t delayMs = 0;  // how long the device takes to finish the transfer
    // The device is not ready (it NAKs): the host asks again after delayMs, within its time-out.
    bool askAgain = false;
};

// The hardware side of a device on the bus (a simulated controller implements it).
class UsbFunction {
  public:
    virtual ~UsbFunction() = default;
    virtual USB_DEVICE_DESCRIPTOR DeviceDescriptor() const = 0;
    // One control transfer: `data` holds what the host sends (host to device) or the space for
    // the answer (device to host), as long as the setup's wLength.
    virtual ControlReply ControlTransfer(const SetupPacket& setup,
                                         std::span<std::uint8_t> data) = 0;
    // The host started reading the input pipe: what the device held back can go now.
    virtual void OnPipeReaderStarted() {}
};

// The bus's link to one plugged-in device.
class UsbPort {
  public:
    UsbPort(Machine& machine, std::shared_ptr<UsbFunction> function, std::uint32_t number);
    ~UsbPort();
    UsbPort(const UsbPort&) = delete;
    UsbPort& operator=(const UsbPort&) = delete;

    std::uint32_t Number() const { return number_; }
    USB_DEVICE_DESCRIPTOR DeviceDescriptor() const { return descriptor_; }
    std::string InstanceId() const;
    std::vector<std::string> HardwareIds() const;
    bool IsRemoved() const;

    // --- Hardware side -----------------------------------------------------------------------
    // Sends one transfer on the input pipe. Delivered to the running reader, or dropped (false)
    // when no reader runs, the device is gone, or the transfer does not fit the reader's buffer.
    bool SendOnPipe(std::span<const std::uint8_t> transfer);
    std::uint64_t DroppedTransfers() const;

    // --- Host side ---------------------------------------------------------------------------
    // A control transfer with a time-out in ms (0: none). Waits on the machine's clock for as
    // long as the device takes; removal of the device ends the wait.
    NTSTATUS ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data,
                             std::uint32_t timeoutMs, std::uint32_t* transferred);

    using PipeReader = std::function<void(const std::uint8_t* data, std::size_t length)>;
    // Starts the reader with a buffer of the given size; one transfer at a time reaches it.
    void StartReader(std::size_t bufferLength, PipeReader reader);
    // Stops the reader and returns once no transfer is being delivered.
    void StopReader();
    bool ReaderRunning() const;

    // --- Transfers sent without waiting ---------------------------------------------------
    // Runs `work` on the port's own thread after everything submitted before it, as the host
    // controller completes what a driver sent asynchronously: never inline under the sender's
    // locks. The thread starts with the first submission.
    void SubmitAsync(std::function<void()> work);
    // Returns once everything submitted so far has run.
    void WaitForAsync();

    void MarkRemoved();

  private:
    void RunAsync();

    static constexpr std::size_t kInitialAsyncCapacity = 16;

    Machine& machine_;
    std::shared_ptr<UsbFunction> function_;
    const std::uint32_t number_;
    const USB_DEVICE_DESCRIPTOR descriptor_;
    Event removed_;
    std::mutex functionMutex_;  // control transfers reach the device one at a time

    mutable std::mutex readerMutex_;
    std::mutex deliveryMutex_;  // held while one transfer is being delivered
    PipeReader reader_;
    std::vector<std::uint8_t> readerBuffer_;
    bool readerRunning_ = false;
    std::uint64_t dropped_ = 0;

    std::mutex asyncMutex_;
    // Sending at frame rate allocates nothing: the ring only grows past its deepest backlog.
    GrowingRing<std::function<void()>> asyncQueue_{kInitialAsyncCapacity};
    bool asyncRunning_ = false;   // the thread is running a submission
    bool asyncStopping_ = false;  // the port is going away
    Event asyncWake_;             // something was submitted, or the port is going away
    Event asyncIdle_;             // nothing queued or running
    Thread asyncThread_;

    friend class UsbBus;
    pnp::DeviceNode* node_ = nullptr;  // set by the bus
};

// The machine's USB bus.
class UsbBus {
  public:
    explicit UsbBus(Machine& machine);
    ~UsbBus();

    // Plugs a device in; the Plug and Play manager has bound and started its driver when this
    // returns (or left it without one). The same as Connect, then Enumerate.
    std::shared_ptr<UsbPort> Attach(std::shared_ptr<UsbFunction> function);
    // The two halves of plugging in: the port first (transfers reach the device, and Remove
    // finds it), then the announcement to the Plug and Play manager, which returns once the
    // driver has started. A port removed meanwhile is not announced, or its stack is torn down
    // as soon as its start ends.
    std::shared_ptr<UsbPort> Connect(std::shared_ptr<UsbFunction> function);
    void Enumerate(const std::shared_ptr<UsbPort>& port);
    // Pulls the device out, at any moment: its stack is torn down before this returns.
    void Remove(const std::shared_ptr<UsbPort>& port);
    std::vector<std::shared_ptr<UsbPort>> Ports() const;

  private:
    Machine& machine_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<UsbPort>> ports_;
    std::uint32_t nextNumber_ = 1;
};

}  // namespace platform::usb
