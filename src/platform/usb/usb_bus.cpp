#include "platform/usb/usb_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/core/machine.h"
#include "platform/kernel/kernel_services.h"
#include "platform/pnp/pnp_manager.h"

namespace platform::usb {

namespace {

std::string Hex4(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

}  // namespace

UsbPort::UsbPort(Machine& machine, std::shared_ptr<UsbFunction> function, std::uint32_t number)
    : machine_(machine),
      function_(std::move(function)),
      number_(number),
      descriptor_(function_->DeviceDescriptor()),
      removed_(machine.Clock(), EventType::ManualReset),
      asyncWake_(machine.Clock(), EventType::AutoReset),
      asyncIdle_(machine.Clock(), EventType::ManualReset, true) {}

UsbPort::~UsbPort() {
    {
        std::lock_guard lock(asyncMutex_);
        if (!asyncThread_.Joinable())
            return;  // nothing was ever sent without waiting
        asyncStopping_ = true;
    }
    asyncWake_.Set();
    asyncThread_.Join();
}

void UsbPort::SubmitAsync(std::function<void()> work) {
    std::lock_guard lock(asyncMutex_);
    asyncQueue_.PushBack(std::move(work));
    asyncIdle_.Reset();
    if (!asyncThread_.Joinable())
        asyncThread_ =
            Thread(machine_, "usb port " + std::to_string(number_), [this] { RunAsync(); });
    asyncWake_.Set();
}

void UsbPort::WaitForAsync() {
    asyncIdle_.Wait();
}

void UsbPort::RunAsync() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(asyncMutex_);
            if (!asyncQueue_.Empty()) {
                work = asyncQueue_.PopFront();
                asyncRunning_ = true;
            } else if (asyncStopping_) {
                return;
            }
        }
        if (!work) {
            if (asyncWake_.Wait() == WaitResult::Failed)
                return;  // the machine is shutting down
            continue;
        }
        work();
        std::lock_guard lock(asyncMutex_);
        asyncRunning_ = false;
        if (asyncQueue_.Empty())
            asyncIdle_.Set();
    }
}

std::string UsbPort::InstanceId() const {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "\\5&%08x&0&%u", 0x2a7c0000u + number_, number_);
    return "USB\\VID_" + Hex4(descriptor_.idVendor) + "&PID_" + Hex4(descriptor_.idProduct) +
           suffix;
}

std::vector<std::string> UsbPort::HardwareIds() const {
    const std::string base =
        "USB\\VID_" + Hex4(descriptor_.idVendor) + "&PID_" + Hex4(descriptor_.idProduct);
    return {base + "&REV_" + Hex4(descriptor_.bcdDevice), base};
}

bool UsbPort::IsRemoved() const {
    return removed_.IsSet();
}

void UsbPort::MarkRemoved() {
    removed_.Set();
    // The device and its port point at each other; the cut wire breaks the cycle.
    std::shared_ptr<UsbFunction> gone;
    std::lock_guard lock(functionMutex_);
    gone.swap(function_);
}

bool UsbPort::SendOnPipe(std::span<const std::uint8_t> transfer) {
    std::lock_guard delivery(deliveryMutex_);
    PipeReader reader;
    {
        std::lock_guard lock(readerMutex_);
        if (!readerRunning_ || IsRemoved() || transfer.size() > readerBuffer_.size()) {
            ++dropped_;
            return false;
        }
        reader = reader_;
    }
    // The reader's buffer is reused for every transfer; it is ours while deliveryMutex_ is held.
    if (!transfer.empty())
        std::memcpy(readerBuffer_.data(), transfer.data(), transfer.size());
    reader(readerBuffer_.data(), transfer.size());
    return true;
}

std::uint64_t UsbPort::DroppedTransfers() const {
    std::lock_guard lock(readerMutex_);
    return dropped_;
}

NTSTATUS UsbPort::ControlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data,
                                  std::uint32_t timeoutMs, std::uint32_t* transferred) {
    if (transferred != nullptr)
        *transferred = 0;
    if (IsRemoved())
        return kernel::STATUS_NO_SUCH_DEVICE;
    if (data.size() > setup.wLength)
        data = data.first(setup.wLength);
    const std::int64_t startUs = machine_.Clock().NowUs();
    for (;;) {
        ControlReply reply;
        {
            std::lock_guard lock(functionMutex_);
            if (!function_)
                return kernel::STATUS_NO_SUCH_DEVICE;
            reply = function_->ControlTransfer(setup, data);
        }
        // Time the host still grants this transfer (none: unbounded).
        const std::int64_t elapsedMs = (machine_.Clock().NowUs() - startUs) / 1000;
        const std::int64_t leftMs = timeoutMs == 0 ? -1 : std::int64_t{timeoutMs} - elapsedMs;
        const bool timesOut = leftMs >= 0 && reply.delayMs > leftMs;
        const std::uint32_t waitMs = timesOut ? static_cast<std::uint32_t>(leftMs) : reply.delayMs;
        if (waitMs > 0 && removed_.Wait(waitMs) == WaitResult::Signaled)
            return kernel::STATUS_NO_SUCH_DEVICE;
        if (timesOut)
            return kernel::STATUS_IO_TIMEOUT;
        if (IsRemoved())
            return kernel::STATUS_NO_SUCH_DEVICE;
        if (reply.askAgain) {
            if (reply.delayMs == 0)
                removed_.Wait(1);  // a device that NAKs still lets time pass
            continue;
        }
        if (!kernel::NT_SUCCESS(reply.status))
            return reply.status;
        if (transferred != nullptr)
            *transferred =
                std::min<std::uint32_t>(reply.length, static_cast<std::uint32_t>(data.size()));
        return kernel::STATUS_SUCCESS;
    }
}

void UsbPort::StartReader(std::size_t bufferLength, PipeReader reader) {
    {
        std::lock_guard delivery(deliveryMutex_);
        std::lock_guard lock(readerMutex_);
        readerBuffer_.assign(bufferLength, 0);
        reader_ = std::move(reader);
        readerRunning_ = true;
    }
    std::shared_ptr<UsbFunction> function;
    {
        std::lock_guard lock(functionMutex_);
        function = function_;
    }
    if (function)
        function->OnPipeReaderStarted();
}

void UsbPort::StopReader() {
    // Taking the delivery lock waits for a transfer being delivered to finish.
    std::lock_guard delivery(deliveryMutex_);
    std::lock_guard lock(readerMutex_);
    readerRunning_ = false;
}

bool UsbPort::ReaderRunning() const {
    std::lock_guard lock(readerMutex_);
    return readerRunning_;
}

UsbBus::UsbBus(Machine& machine) : machine_(machine) {
    // The manager outlives the bus, so that it can still tear stacks down when the machine ends.
    machine_.Component<pnp::PnpManager>();
}

UsbBus::~UsbBus() {
    std::lock_guard lock(mutex_);
    for (auto& p : ports_)
        p->MarkRemoved();
}

std::shared_ptr<UsbPort> UsbBus::Attach(std::shared_ptr<UsbFunction> function) {
    auto port = Connect(std::move(function));
    Enumerate(port);
    return port;
}

std::shared_ptr<UsbPort> UsbBus::Connect(std::shared_ptr<UsbFunction> function) {
    std::lock_guard lock(mutex_);
    auto port = std::make_shared<UsbPort>(machine_, std::move(function), nextNumber_++);
    ports_.push_back(port);
    return port;
}

void UsbBus::Enumerate(const std::shared_ptr<UsbPort>& port) {
    auto listed = [this, &port] {
        return std::find(ports_.begin(), ports_.end(), port) != ports_.end();
    };
    {
        std::lock_guard lock(mutex_);
        if (!port || !listed())
            return;
    }
    auto pdo =
        std::make_shared<kernel::PhysicalDevice>(port->InstanceId(), port->HardwareIds(), port);
    auto& pnp = machine_.Component<pnp::PnpManager>();
    pnp::DeviceNode* node = pnp.AddDevice(std::move(pdo));
    // A removal during the start found no node to remove: the device goes now.
    bool removedMeanwhile;
    {
        std::lock_guard lock(mutex_);
        removedMeanwhile = !listed();
        if (!removedMeanwhile)
            port->node_ = node;
    }
    if (removedMeanwhile)
        pnp.RemoveDevice(node, true);
}

void UsbBus::Remove(const std::shared_ptr<UsbPort>& port) {
    if (!port)
        return;
    pnp::DeviceNode* node;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(ports_.begin(), ports_.end(), port);
        if (it == ports_.end())
            return;
        ports_.erase(it);
        node = std::exchange(port->node_, nullptr);  // null while the device is still starting
    }
    // The wire is cut first: transfers in flight end with "no such device".
    port->MarkRemoved();
    if (auto* pnp = machine_.FindComponent<pnp::PnpManager>(); pnp != nullptr && node != nullptr)
        pnp->RemoveDevice(node, true);
}

std::vector<std::shared_ptr<UsbPort>> UsbBus::Ports() const {
    std::lock_guard lock(mutex_);
    return ports_;
}

}  // namespace platform::usb
