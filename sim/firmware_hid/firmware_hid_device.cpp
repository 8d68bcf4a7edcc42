#include "firmware_hid/firmware_hid_device.h"

#include "firmware_hid/firmware_touch.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/hid_descriptor.h"
#include "platform/hid/minidriver_replies.h"
#include "platform/kernel/wdf.h"
#include "platform/pnp/pnp_manager.h"
#include "yol/point_frame.h"

namespace sim {

namespace k = platform::kernel;

// What the generic minidriver finds on its device's bus.
struct FirmwareHidBus {
    UsbController* controller = nullptr;
    std::uint16_t productId = kStandardProductId;
    std::mutex mutex;
    std::deque<std::vector<std::uint8_t>> reports;  // sent, not yet read
    k::WDFQUEUE readQueue = nullptr;
};

namespace {

constexpr char kService[] = "SimStandardHid";
constexpr char kHardwareIdPrefix[] = "SIMSTD\\";
constexpr std::size_t kReportsKept = 64;
constexpr std::size_t kContactRecordsAt = 6;
constexpr std::size_t kCountAt = 45;
constexpr std::uint8_t kMaxContacts = 3;

constexpr std::uint8_t kStandardTouchScreen[] = {
    0x05, 0x0D,        // Usage Page (Digitizers)
    0x09, 0x04,        // Usage (Touch Screen)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x30,        //   Report ID (0x30)
    0x09, 0x22,        //   Usage (Finger)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x2E,        //   Report Count (46)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x85, 0x03,        //   Report ID (0x03)
    0x09, 0x55,        //   Usage (Contact Count Maximum)
    0x25, 0x0A,        //   Logical Maximum (10)
    0x95, 0x01,        //   Report Count (1)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x85, 0xAA,        //   Report ID (0xAA)
    0x06, 0xF1, 0xFF,  //   Usage Page (vendor 0xFFF1)
    0x09, 0x02,        //   Usage (0x02)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x95, 0x3F,        //   Report Count (63)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// The collection of the calibration records: input report 0x36, 63 data bytes.
constexpr std::uint8_t kCalibrationCollection[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (0x01)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x36,        //   Report ID (0x36)
    0x09, 0x02,        //   Usage (0x02)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x3F,        //   Report Count (63)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// The Windows 8 family's touch screen: TouchRecord 0x30, features 0x03 and 0xAA.
constexpr std::uint8_t kWin8TouchScreen[] = {
    0x05, 0x0D,        // Usage Page (Digitizers)
    0x09, 0x04,        // Usage (Touch Screen)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x30,        //   Report ID (0x30)
    0x09, 0x22,        //   Usage (Finger)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x0B,        //   Report Count (11)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x85, 0x03,        //   Report ID (0x03)
    0x09, 0x55,        //   Usage (Contact Count Maximum)
    0x25, 0x0A,        //   Logical Maximum (10)
    0x95, 0x01,        //   Report Count (1)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x85, 0xAA,        //   Report ID (0xAA)
    0x06, 0xF1, 0xFF,  //   Usage Page (vendor 0xFFF1)
    0x09, 0x02,        //   Usage (0x02)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x95, 0x3F,        //   Report Count (63)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
};

template <std::size_t A, std::size_t B>
constexpr std::array<std::uint8_t, A + B> Join(const std::uint8_t (&a)[A],
                                               const std::uint8_t (&b)[B]) {
    std::array<std::uint8_t, A + B> joined{};
    std::copy(a, a + A, joined.begin());
    std::copy(b, b + B, joined.begin() + A);
    return joined;
}

constexpr auto kStandardDescriptor = Join(kStandardTouchScreen, kCalibrationCollection);
constexpr auto kWin8Descriptor = Join(kWin8TouchScreen, kCalibrationCollection);

// The drivers' form: touch screen (TouchRecord 0x30, features 0x03, 0xAA, 0x55) and mouse (0x10).
constexpr std::uint8_t kRecordFormDescriptor[] = {
    0x05, 0x0D,        // Usage Page (Digitizers)
    0x09, 0x04,        // Usage (Touch Screen)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x30,        //   Report ID (0x30)
    0x09, 0x22,        //   Usage (Finger)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x0B,        //   Report Count (11)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x85, 0x03,        //   Report ID (0x03)
    0x09, 0x55,        //   Usage (Contact Count Maximum)
    0x25, 0x0A,        //   Logical Maximum (10)
    0x95, 0x01,        //   Report Count (1)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x06, 0xF1, 0xFF,  //   Usage Page (vendor 0xFFF1)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x95, 0x3F,        //   Report Count (63)
    0x85, 0xAA,        //   Report ID (0xAA)
    0x09, 0x02,        //   Usage (0x02)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0x85, 0x55,        //   Report ID (0x55)
    0x09, 0x03,        //   Usage (0x03)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x02,        // Usage (Mouse)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x10,        //   Report ID (0x10)
    0x05, 0x09,        //   Usage Page (Buttons)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x03,        //   Usage Maximum (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x03,        //   Report Count (3)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x05,        //   Report Count (5)
    0x81, 0x03,        //   Input (Constant)
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x26, 0xFF, 0x7F,  //   Logical Maximum (32767)
    0x75, 0x10,        //   Report Size (16)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0xC0,              // End Collection
};

constexpr std::uint8_t kDriverCmdGetConfig = 18;
constexpr std::uint8_t kDriverCmdSetConfig = 19;

std::span<const std::uint8_t> DescriptorOf(std::uint16_t productId) {
    switch (FirmwareFormOf(productId)) {
        case FirmwareForm::Standard81:
            return kStandardDescriptor;
        case FirmwareForm::Win8Family:
            return kWin8Descriptor;
        case FirmwareForm::DriverRecords:
            break;
    }
    return kRecordFormDescriptor;
}

// The settings commands of report 0x55, answered from the controller's DriverConfig block.
bool DriverFeature(std::span<std::uint8_t> report, UsbController& controller, bool get) {
    constexpr std::size_t kConfigBytes = 58;
    if (report.size() < 2 + kConfigBytes) {
        return false;
    }
    if (get) {
        if (report[1] != kDriverCmdGetConfig) {
            return false;
        }
        const auto block = controller.BlockBytes(BlockId::DriverConfig);
        std::fill(report.begin(), report.end(), std::uint8_t{0});
        std::copy_n(block.begin(), std::min(block.size(), kConfigBytes), report.begin());
        return true;
    }
    if (report[1] == kDriverCmdSetConfig) {
        std::array<std::uint8_t, kConfigBytes> block{};
        std::copy_n(report.begin() + 2, kConfigBytes, block.begin());
        controller.SetBlock(BlockId::DriverConfig, block);
    }
    return true;
}

struct MinidriverContext {
    FirmwareHidBus* bus;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(MinidriverContext, GetMinidriverContext)

using platform::hid::CopyOut;
using platform::hid::HidDeviceAttributes;

// The controller's command protocol in feature report 0xAA; feature 0x03 gives the contacts.
k::NTSTATUS FeatureRequest(k::WDFREQUEST request, FirmwareHidBus& bus, bool get) {
    UsbController& controller = *bus.controller;
    auto* packet = static_cast<k::HID_XFER_PACKET*>(k::WdfRequestWdmGetIrp(request)->UserBuffer);
    if (packet == nullptr || packet->reportBuffer == nullptr || packet->reportBufferLen == 0) {
        return k::STATUS_INVALID_DEVICE_REQUEST;
    }
    const std::span<std::uint8_t> report(packet->reportBuffer, packet->reportBufferLen);
    bool ok = false;
    if (packet->reportId == 0x03) {
        ok = get && report.size() >= 2;
        if (ok) {
            report[1] = kMaxContacts;
        }
    } else if (packet->reportId == 0x55 &&
               FirmwareFormOf(bus.productId) == FirmwareForm::DriverRecords) {
        ok = DriverFeature(report, controller, get);
    } else if (packet->reportId == 0xAA) {
        if (get) {
            const ControlInResult reply = controller.OnControlIn(report.size());
            ok = reply.Answered();
            if (ok) {
                reply.CopyInto(report);
            }
        } else {
            ok = controller.OnControlOut(report) == ControlOutStatus::Accepted;
        }
    }
    if (!ok) {
        return k::STATUS_UNSUCCESSFUL;  // the device stalled the transfer
    }
    k::WdfRequestSetInformation(request, packet->reportBufferLen);
    return k::STATUS_SUCCESS;
}

// Hands waiting reports to waiting reads, one pair at a time, without the bus lock held while a
// read completes (its completion issues the next read at once).
void Drain(FirmwareHidBus& bus) {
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
    FirmwareHidBus& bus = *GetMinidriverContext(k::WdfIoQueueGetDevice(queue))->bus;
    k::NTSTATUS status = k::STATUS_NOT_SUPPORTED;
    const std::span<const std::uint8_t> descriptor = DescriptorOf(bus.productId);
    switch (code) {
        case k::IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
            const auto hidDescriptor =
                platform::hid::MakeHidDescriptor(static_cast<std::uint16_t>(descriptor.size()));
            status = CopyOut(request, hidDescriptor.data(), hidDescriptor.size());
            break;
        }
        case k::IOCTL_HID_GET_REPORT_DESCRIPTOR:
            status = CopyOut(request, descriptor.data(), descriptor.size());
            break;
        case k::IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
            HidDeviceAttributes attributes{};
            attributes.Size = sizeof attributes;
            attributes.VendorID = 0x7C19;
            attributes.ProductID = bus.productId;
            attributes.VersionNumber = 0x0100;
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
            status = FeatureRequest(request, bus, true);
            break;
        case k::IOCTL_HID_SET_FEATURE:
            status = FeatureRequest(request, bus, false);
            break;
        default:
            break;
    }
    k::WdfRequestComplete(request, status);
}

k::NTSTATUS OnDeviceAdd(k::WDFDRIVER, k::PWDFDEVICE_INIT init) {
    auto* bus = init->Pdo->BusInterface<FirmwareHidBus>();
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

std::vector<std::uint8_t> StandardTouchReport(std::span<const StandardContact> contacts) {
    std::vector<std::uint8_t> report(kStandardReportLength, 0);
    report[0] = 0x30;
    const std::size_t used = std::min<std::size_t>(contacts.size(), kMaxContacts);
    for (std::size_t i = 0; i < kMaxContacts; ++i) {
        yol::ContactRecord record{};
        record.id = yol::ContactRecord::kEmptyId;
        if (i < used) {
            record.id = contacts[i].id;
            record.x = static_cast<std::int16_t>(contacts[i].x);
            record.y = static_cast<std::int16_t>(contacts[i].y);
            record.status = contacts[i].status;
        }
        std::memcpy(report.data() + kContactRecordsAt + i * sizeof record, &record, sizeof record);
    }
    report[kCountAt] = static_cast<std::uint8_t>(used);
    return report;
}

FirmwareHidDevice::FirmwareHidDevice(platform::Machine& machine, std::uint16_t productId)
    : machine_(machine),
      clock_(machine.Clock()),
      controller_(ControllerFamily::PointFrame, clock_),
      bus_(std::make_shared<FirmwareHidBus>()) {
    bus_->controller = &controller_;
    bus_->productId = productId;
    WriteIdentityCalibration(FirmwareFormOf(productId), controller_);
}

std::unique_ptr<FirmwareHidDevice> FirmwareHidDevice::Attach(platform::Machine& machine,
                                                             std::uint16_t productId) {
    std::unique_ptr<FirmwareHidDevice> device(new FirmwareHidDevice(machine, productId));
    device->PlugIn();
    return device;
}

void FirmwareHidDevice::PlugIn() {
    if (node_ != nullptr) {
        return;
    }
    auto& installation = machine_.Component<MinidriverInstallation>();
    const std::uint32_t number = installation.NextNumber();
    char hardwareId[64];
    std::snprintf(hardwareId, sizeof hardwareId, "%sVID_7C19&PID_%04X", kHardwareIdPrefix,
                  bus_->productId);
    char instanceId[96];
    std::snprintf(instanceId, sizeof instanceId, "%s\\1&3c4d5e6f&0&%u", hardwareId, number);
    auto pdo =
        std::make_shared<k::PhysicalDevice>(instanceId, std::vector<std::string>{hardwareId}, bus_);
    node_ = machine_.Component<platform::pnp::PnpManager>().AddDevice(std::move(pdo));
}

FirmwareHidDevice::~FirmwareHidDevice() {
    Unplug();
}

void FirmwareHidDevice::SendReport(std::span<const std::uint8_t> report) {
    {
        std::lock_guard lock(bus_->mutex);
        if (bus_->reports.size() >= kReportsKept) {
            bus_->reports.pop_front();
        }
        bus_->reports.emplace_back(report.begin(), report.end());
    }
    Drain(*bus_);
}

void FirmwareHidDevice::Touch(std::uint16_t x, std::uint16_t y, bool touching) {
    const auto report = FirmwareTouchReport(FirmwareFormOf(bus_->productId), controller_,
                                            FrameTouch{x, y, touching});
    if (!report.empty()) {
        SendReport(report);
    }
}

void FirmwareHidDevice::Unplug() {
    if (node_ == nullptr) {
        return;
    }
    machine_.Component<platform::pnp::PnpManager>().RemoveDevice(node_, true);
    node_ = nullptr;
    std::lock_guard lock(bus_->mutex);
    bus_->readQueue = nullptr;
    bus_->reports.clear();
}

std::uint16_t FirmwareHidDevice::ProductId() const {
    return bus_->productId;
}

std::span<const std::uint8_t> FirmwareHidDevice::ReportDescriptor() const {
    return DescriptorOf(bus_->productId);
}

}  // namespace sim
