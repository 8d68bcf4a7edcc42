#include "key_collection_device.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/hid/hid_class.h"
#include "platform/hid/hid_descriptor.h"
#include "platform/hid/minidriver_replies.h"
#include "platform/kernel/wdf.h"
#include "platform/pnp/pnp_manager.h"

namespace devicelib::readers::testing {

namespace k = platform::kernel;

struct KeyDeviceBus {
    std::uint16_t productId = 0;
    std::mutex mutex;
    k::WDFQUEUE readQueue = nullptr;
};

namespace {

constexpr char kService[] = "KeyCollectionFunction";
constexpr char kHardwareIdPrefix[] = "KEYHID\\";

// Four vendor collections with one-byte input reports 1..4, then the key collection.
#define YOL_SMALL_COLLECTION(id)                                                                  \
    0x06, 0xF0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, id, 0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, \
        0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0
constexpr std::uint8_t kReportDescriptor[] = {
    YOL_SMALL_COLLECTION(0x01),
    YOL_SMALL_COLLECTION(0x02),
    YOL_SMALL_COLLECTION(0x03),
    YOL_SMALL_COLLECTION(0x04),
    0x06,
    0xF1,
    0xFF,  // Usage Page (vendor 0xFFF1)
    0x09,
    0x05,  // Usage (0x05)
    0xA1,
    0x01,  // Collection (Application)
    0x85,
    0x36,  //   Report ID (0x36)
    0x09,
    0x06,  //   Usage (0x06)
    0x15,
    0x00,  //   Logical Minimum (0)
    0x26,
    0xFF,
    0x00,  //   Logical Maximum (255)
    0x75,
    0x08,  //   Report Size (8)
    0x95,
    0x07,  //   Report Count (7)
    0x81,
    0x02,  //   Input (Data, Variable, Absolute)
    0xC0,  // End Collection
};
#undef YOL_SMALL_COLLECTION

struct MinidriverContext {
    KeyDeviceBus* bus;
};
WDF_DECLARE_CONTEXT_TYPE_WITH_NAME(MinidriverContext, GetMinidriverContext)

using platform::hid::CopyOut;
using platform::hid::HidDeviceAttributes;

void OnInternalDeviceControl(k::WDFQUEUE queue, k::WDFREQUEST request, std::size_t, std::size_t,
                             std::uint32_t code) {
    KeyDeviceBus& bus = *GetMinidriverContext(k::WdfIoQueueGetDevice(queue))->bus;
    k::NTSTATUS status = k::STATUS_NOT_SUPPORTED;
    switch (code) {
        case k::IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
            constexpr auto descriptor = platform::hid::MakeHidDescriptor(sizeof kReportDescriptor);
            status = CopyOut(request, descriptor.data(), descriptor.size());
            break;
        }
        case k::IOCTL_HID_GET_REPORT_DESCRIPTOR:
            status = CopyOut(request, kReportDescriptor, sizeof kReportDescriptor);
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
                return;
            }
            break;
        default:
            break;
    }
    k::WdfRequestComplete(request, status);
}

k::NTSTATUS OnDeviceAdd(k::WDFDRIVER, k::PWDFDEVICE_INIT init) {
    auto* bus = init->Pdo->BusInterface<KeyDeviceBus>();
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
    std::lock_guard lock(bus->mutex);
    return k::WdfIoQueueCreate(device, &config, k::WDF_NO_OBJECT_ATTRIBUTES, &bus->readQueue);
}

k::NTSTATUS MinidriverEntry(k::PDRIVER_OBJECT driver, k::PCUNICODE_STRING registryPath) {
    k::WDF_DRIVER_CONFIG config;
    k::WDF_DRIVER_CONFIG_INIT(&config, OnDeviceAdd);
    return k::WdfDriverCreate(driver, registryPath, k::WDF_NO_OBJECT_ATTRIBUTES, &config, nullptr);
}

class MinidriverInstallation {
  public:
    explicit MinidriverInstallation(platform::Machine& machine) {
        machine.Component<platform::hid::HidClass>();
        machine.Component<platform::pnp::PnpManager>().InstallDriver(
            {kService, {kHardwareIdPrefix}, MinidriverEntry, "HIDClass"});
    }
    std::uint32_t NextNumber() { return ++devices_; }

  private:
    std::uint32_t devices_ = 0;
};

}  // namespace

KeyCollectionDevice::KeyCollectionDevice(platform::Machine& machine)
    : machine_(machine), bus_(std::make_shared<KeyDeviceBus>()) {}

std::unique_ptr<KeyCollectionDevice> KeyCollectionDevice::Attach(platform::Machine& machine,
                                                                 std::uint16_t productId) {
    std::unique_ptr<KeyCollectionDevice> device(new KeyCollectionDevice(machine));
    device->bus_->productId = productId;
    const std::uint32_t number = machine.Component<MinidriverInstallation>().NextNumber();
    char hardwareId[64];
    std::snprintf(hardwareId, sizeof hardwareId, "%sVID_7C19&PID_%04X", kHardwareIdPrefix,
                  productId);
    char instanceId[96];
    std::snprintf(instanceId, sizeof instanceId, "%s\\1&5e6f7a8b&0&%u", hardwareId, number);
    auto pdo = std::make_shared<k::PhysicalDevice>(instanceId, std::vector<std::string>{hardwareId},
                                                   device->bus_);
    device->node_ = machine.Component<platform::pnp::PnpManager>().AddDevice(std::move(pdo));
    return device;
}

KeyCollectionDevice::~KeyCollectionDevice() {
    Unplug();
}

bool KeyCollectionDevice::SendKeyReport(const Report& report) {
    k::WDFREQUEST request = nullptr;
    {
        std::lock_guard lock(bus_->mutex);
        if (node_ == nullptr || bus_->readQueue == nullptr ||
            !k::NT_SUCCESS(k::WdfIoQueueRetrieveNextRequest(bus_->readQueue, &request))) {
            return false;
        }
    }
    k::WdfRequestComplete(request, CopyOut(request, report.data(), report.size()));
    return true;
}

void KeyCollectionDevice::Unplug() {
    if (node_ == nullptr) {
        return;
    }
    machine_.Component<platform::pnp::PnpManager>().RemoveDevice(node_, true);
    node_ = nullptr;
}

}  // namespace devicelib::readers::testing
