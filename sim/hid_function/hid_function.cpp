#include "hid_function/hid_function.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/hid_descriptor.h"
#include "platform/kernel/wdf.h"
#include "platform/pnp/pnp_manager.h"

namespace sim {

namespace k = platform::kernel;

// What the generic minidriver finds on its device's bus.
struct HidFunctionBus {
    HidFunction* function = nullptr;
    std::mutex mutex;
    std::deque<std::vector<std::uint8_t>> reports;  // sent, not yet read
    k::WDFQUEUE readQueue = nullptr;
};

namespace {

constexpr char kService[] = "SimHidFunction";
constexpr char kHardwareIdPrefix[] = "SIMHID\\";
constexpr std::size_t kReportsKept = 64;

struct MinidriverContext {
    HidFunctionBus* bus;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(MinidriverContext, GetMinidriverContext)

using platform::hid::CopyOut;
using platform::hid::HidDeviceAttributes;

k::NTSTATUS FeatureRequest(k::WDFREQUEST request, HidFunction& function, bool get) {
    auto* packet = static_cast<k::HID_XFER_PACKET*>(k::WdfRequestWdmGetIrp(request)->UserBuffer);
    if (packet == nullptr || packet->reportBuffer == nullptr || packet->reportBufferLen == 0) {
        return k::STATUS_INVALID_DEVICE_REQUEST;
    }
    const std::span<std::uint8_t> report(packet->reportBuffer, packet->reportBufferLen);
    if (!function.Feature(packet->reportId, report, get)) {
        return k::STATUS_UNSUCCESSFUL;  // the device stalled the transfer
    }
    k::WdfRequestSetInformation(request, packet->reportBufferLen);
    return k::STATUS_SUCCESS;
}

// Hands waiting reports to waiting reads, one pair at a time, without the bus lock held while a
// read completes (its completion issues the next read at once).
void Drain(HidFunctionBus& bus) {
    for (;;) {
        k::WDFREQUEST request = nullptr;
        std::vector<std::uint8_t> report;
        {
            std::lock_guard lock(bus.mutex);
            if (bus.reports.empty() || bus.readQueue == nullptr ||
                !k::NT_SUCCESS(k::WdfIoQueueRetrieveNextRequest(bus.readQueue, &request))) {
                return;
            }
            report = std::move(bus.reports.front());
            bus.reports.pop_front();
        }
        void* buffer = nullptr;
        std::size_t length = 0;
        if (!k::NT_SUCCESS(
                k::WdfRequestRetrieveOutputBuffer(request, report.size(), &buffer, &length))) {
            k::WdfRequestCompleteWithInformation(request, k::STATUS_INVALID_BUFFER_SIZE, 0);
            continue;
        }
        std::memcpy(buffer, report.data(), report.size());
        k::WdfRequestCompleteWithInformation(request, k::STATUS_SUCCESS, report.size());
    }
}

void OnInternalDeviceControl(k::WDFQUEUE queue, k::WDFREQUEST request, std::size_t, std::size_t,
                             std::uint32_t code) {
    HidFunctionBus& bus = *GetMinidriverContext(k::WdfIoQueueGetDevice(queue))->bus;
    HidFunction& function = *bus.function;
    k::NTSTATUS status = k::STATUS_NOT_SUPPORTED;
    switch (code) {
        case k::IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
            const auto hidDescriptor = platform::hid::MakeHidDescriptor(
                static_cast<std::uint16_t>(function.ReportDescriptor().size()));
            status = CopyOut(request, hidDescriptor.data(), hidDescriptor.size());
            break;
        }
        case k::IOCTL_HID_GET_REPORT_DESCRIPTOR: {
            const auto descriptor = function.ReportDescriptor();
            status = CopyOut(request, descriptor.data(), descriptor.size());
            break;
        }
        case k::IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
            const HidDeviceAttributes attributes = function.Attributes();
            status = CopyOut(request, &attributes, sizeof attributes);
            break;
        }
        case k::IOCTL_HID_READ_REPORT:
            status = k::WdfRequestForwardToIoQueue(request, bus.readQueue);
            if (k::NT_SUCCESS(status)) {
                Drain(bus);
                return;
            }
            break;
        case k::IOCTL_HID_GET_FEATURE:
            status = FeatureRequest(request, function, true);
            break;
        case k::IOCTL_HID_SET_FEATURE:
            status = FeatureRequest(request, function, false);
            break;
        default:
            break;
    }
    k::WdfRequestComplete(request, status);
}

k::NTSTATUS OnDeviceAdd(k::WDFDRIVER, k::PWDFDEVICE_INIT init) {
    auto* bus = init->Pdo->BusInterface<HidFunctionBus>();
    if (bus == nullptr) {
        return k::STATUS_INVALID_DEVICE_REQUEST;
    }
    k::WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT_CONTEXT_TYPE(&attributes, MinidriverContext);
    k::WDFDEVICE device = nullptr;
    k::NTSTATUS status = k::WdfDeviceCreate(&init, &attributes, &device);
    if (!k::NT_SUCCESS(status)) {
        return status;
    }
    GetMinidriverContext(device)->bus = bus;
    k::WDF_IO_QUEUE_CONFIG config;
    k::WDF_IO_QUEUE_CONFIG_INIT_DEFAULT_QUEUE(&config, k::WdfIoQueueDispatchParallel);
    config.EvtIoInternalDeviceControl = OnInternalDeviceControl;
    k::WDFQUEUE queue = nullptr;
    status = k::WdfIoQueueCreate(device, &config, k::WDF_NO_OBJECT_ATTRIBUTES, &queue);
    if (!k::NT_SUCCESS(status)) {
        return status;
    }
    k::WDF_IO_QUEUE_CONFIG_INIT(&config, k::WdfIoQueueDispatchManual);
    k::WDFQUEUE readQueue = nullptr;
    status = k::WdfIoQueueCreate(device, &config, k::WDF_NO_OBJECT_ATTRIBUTES, &readQueue);
    std::lock_guard lock(bus->mutex);
    bus->readQueue = readQueue;
    return status;
}

k::NTSTATUS MinidriverEntry(k::PDRIVER_OBJECT driver, k::PCUNICODE_STRING registryPath) {
    k::WDF_DRIVER_CONFIG config;
    k::WDF_DRIVER_CONFIG_INIT(&config, OnDeviceAdd);
    return k::WdfDriverCreate(driver, registryPath, k::WDF_NO_OBJECT_ATTRIBUTES, &config, nullptr);
}

// Installs the minidriver once per machine and numbers the devices it serves.
class MinidriverInstallation {
  public:
    explicit MinidriverInstallation(platform::Machine& machine) {
        machine.Component<platform::hid::HidClass>();
        machine.Component<platform::pnp::PnpManager>().InstallDriver(
            {kService, {kHardwareIdPrefix}, MinidriverEntry, "HIDClass"});
    }
    std::uint32_t NextNumber() { return ++devices_; }

  private:
    std::atomic<std::uint32_t> devices_{0};
};

}  // namespace

HidFunctionPlug::HidFunctionPlug(platform::Machine& machine, HidFunction& function)
    : machine_(machine), bus_(std::make_shared<HidFunctionBus>()) {
    bus_->function = &function;
}

HidFunctionPlug::~HidFunctionPlug() {
    Unplug();
}

void HidFunctionPlug::PlugIn() {
    if (node_ != nullptr) {
        return;
    }
    const std::uint32_t number = machine_.Component<MinidriverInstallation>().NextNumber();
    const HidDeviceAttributes attributes = bus_->function->Attributes();
    char hardwareId[64];
    std::snprintf(hardwareId, sizeof hardwareId, "%sVID_%04X&PID_%04X", kHardwareIdPrefix,
                  attributes.VendorID, attributes.ProductID);
    char instanceId[96];
    std::snprintf(instanceId, sizeof instanceId, "%s\\1&2b3c4d5e&0&%u", hardwareId, number);
    auto pdo =
        std::make_shared<k::PhysicalDevice>(instanceId, std::vector<std::string>{hardwareId}, bus_);
    node_ = machine_.Component<platform::pnp::PnpManager>().AddDevice(std::move(pdo));
}

void HidFunctionPlug::Unplug() {
    if (node_ == nullptr) {
        return;
    }
    machine_.Component<platform::pnp::PnpManager>().RemoveDevice(node_, true);
    node_ = nullptr;
    std::lock_guard lock(bus_->mutex);
    bus_->readQueue = nullptr;
    bus_->reports.clear();
}

std::string HidFunctionPlug::InstanceId() const {
    return node_ != nullptr ? node_->InstanceId() : std::string();
}

void HidFunctionPlug::SendReport(std::span<const std::uint8_t> report) {
    {
        std::lock_guard lock(bus_->mutex);
        if (bus_->reports.size() >= kReportsKept) {
            bus_->reports.pop_front();
        }
        bus_->reports.emplace_back(report.begin(), report.end());
    }
    Drain(*bus_);
}

}  // namespace sim
