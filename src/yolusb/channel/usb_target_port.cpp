#include "yolusb/channel/usb_target_port.h"

#include <cstdint>
#include <limits>

namespace yolusb::channel {

namespace {

using namespace platform::kernel;

constexpr std::size_t kLargestControlTransfer = std::numeric_limits<std::uint16_t>::max();

void EvtAsyncCommandComplete(WDFREQUEST request, WDFIOTARGET /*target*/, void* /*params*/,
                             void* /*context*/) {
    WdfObjectDelete(request);
}

WDF_USB_CONTROL_SETUP_PACKET VendorSetup(WDF_USB_BMREQUEST_DIRECTION direction) {
    WDF_USB_CONTROL_SETUP_PACKET setup;
    WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR(&setup, direction, BmRequestToDevice, kVendorRequest,
                                             0, 0);
    return setup;
}

bool Usable(WDFUSBDEVICE usbDevice, std::size_t size) {
    return usbDevice != nullptr && size > 0 && size <= kLargestControlTransfer;
}

NTSTATUS Send(WDFREQUEST request, WDFIOTARGET target) {
    WDF_REQUEST_SEND_OPTIONS options;
    WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE);
    return WdfRequestSend(request, target, &options) ? STATUS_SUCCESS
                                                     : WdfRequestGetStatus(request);
}

}  // namespace

NTSTATUS CreateReusableSend(WDFUSBDEVICE usbDevice, std::span<std::uint8_t> buffer,
                            ReusableSend& send) {
    if (send.request != nullptr)
        return STATUS_SUCCESS;
    if (!Usable(usbDevice, buffer.size()))
        return STATUS_INVALID_PARAMETER;
    WDFREQUEST request = nullptr;
    NTSTATUS status = WdfRequestCreate(WDF_NO_OBJECT_ATTRIBUTES,
                                       WdfUsbTargetDeviceGetIoTarget(usbDevice), &request);
    if (!NT_SUCCESS(status))
        return status;
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = request;
    WDFMEMORY memory = nullptr;
    status = WdfMemoryCreatePreallocated(&attributes, buffer.data(), buffer.size(), &memory);
    if (!NT_SUCCESS(status)) {
        WdfObjectDelete(request);
        return status;
    }
    send.request = request;
    send.memory = memory;
    return STATUS_SUCCESS;
}

NTSTATUS PrepareReusableSend(const ReusableSend& send) {
    if (send.request == nullptr)
        return STATUS_INVALID_DEVICE_STATE;
    WDF_REQUEST_REUSE_PARAMS params;
    WDF_REQUEST_REUSE_PARAMS_INIT(&params, WDF_REQUEST_REUSE_NO_FLAGS, STATUS_SUCCESS);
    return NT_SUCCESS(WdfRequestReuse(send.request, &params)) ? STATUS_SUCCESS : STATUS_DEVICE_BUSY;
}

NTSTATUS UsbTargetPort::ControlOut(std::span<const std::uint8_t> data, std::uint32_t timeoutMs) {
    if (!Usable(usbDevice_, data.size())) {
        return STATUS_INVALID_PARAMETER;
    }
    WDF_USB_CONTROL_SETUP_PACKET setup = VendorSetup(BmRequestHostToDevice);
    WDF_MEMORY_DESCRIPTOR memory;
    WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&memory, const_cast<std::uint8_t*>(data.data()),
                                      static_cast<std::uint32_t>(data.size()));
    WDF_REQUEST_SEND_OPTIONS options;
    WDF_REQUEST_SEND_OPTIONS_INIT(&options, 0);
    if (timeoutMs != 0) {
        WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, WDF_REL_TIMEOUT_IN_MS(timeoutMs));
    }
    return WdfUsbTargetDeviceSendControlTransferSynchronously(usbDevice_, nullptr, &options, &setup,
                                                              &memory, nullptr);
}

NTSTATUS UsbTargetPort::ControlIn(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) {
    if (!Usable(usbDevice_, buffer.size())) {
        return STATUS_INVALID_PARAMETER;
    }
    WDF_USB_CONTROL_SETUP_PACKET setup = VendorSetup(BmRequestDeviceToHost);
    WDF_MEMORY_DESCRIPTOR memory;
    WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&memory, buffer.data(),
                                      static_cast<std::uint32_t>(buffer.size()));
    WDF_REQUEST_SEND_OPTIONS options;
    WDF_REQUEST_SEND_OPTIONS_INIT(&options, 0);
    if (timeoutMs != 0) {
        WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, WDF_REL_TIMEOUT_IN_MS(timeoutMs));
    }
    return WdfUsbTargetDeviceSendControlTransferSynchronously(usbDevice_, nullptr, &options, &setup,
                                                              &memory, nullptr);
}

NTSTATUS UsbTargetPort::SendAsync(std::span<const std::uint8_t> data) {
    if (!Usable(usbDevice_, data.size())) {
        return STATUS_INVALID_PARAMETER;
    }
    if (reusable_ != nullptr) {
        return SendReusable(data);
    }
    WDFIOTARGET target = WdfUsbTargetDeviceGetIoTarget(usbDevice_);
    WDFREQUEST request = nullptr;
    NTSTATUS status = WdfRequestCreate(WDF_NO_OBJECT_ATTRIBUTES, target, &request);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // The memory object goes with the request; the bytes stay the caller's.
    WDF_OBJECT_ATTRIBUTES attributes;
    WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
    attributes.ParentObject = request;
    WDFMEMORY memory = nullptr;
    status = WdfMemoryCreatePreallocated(&attributes, const_cast<std::uint8_t*>(data.data()),
                                         data.size(), &memory);
    WDF_USB_CONTROL_SETUP_PACKET setup = VendorSetup(BmRequestHostToDevice);
    if (NT_SUCCESS(status)) {
        status = WdfUsbTargetDeviceFormatRequestForControlTransfer(usbDevice_, request, &setup,
                                                                   memory, nullptr);
    }
    if (!NT_SUCCESS(status)) {
        WdfObjectDelete(request);
        return status;
    }
    WdfRequestSetCompletionRoutine(request, EvtAsyncCommandComplete, nullptr);
    status = Send(request, target);
    if (!NT_SUCCESS(status)) {
        WdfObjectDelete(request);
    }
    return status;
}

NTSTATUS UsbTargetPort::SendReusable(std::span<const std::uint8_t> data) {
    // The packet's place in the send's buffer limits the transfer to its length.
    std::size_t bufferSize = 0;
    const auto* buffer =
        static_cast<const std::uint8_t*>(WdfMemoryGetBuffer(reusable_->memory, &bufferSize));
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const auto at = reinterpret_cast<std::uintptr_t>(data.data());
    if (buffer == nullptr || at < start || at - start > bufferSize ||
        data.size() > bufferSize - (at - start)) {
        return STATUS_INVALID_PARAMETER;
    }
    const std::size_t offset = at - start;
    WDFMEMORY_OFFSET range{offset, data.size()};
    WDF_USB_CONTROL_SETUP_PACKET setup = VendorSetup(BmRequestHostToDevice);
    const NTSTATUS status = WdfUsbTargetDeviceFormatRequestForControlTransfer(
        usbDevice_, reusable_->request, &setup, reusable_->memory, &range);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    return Send(reusable_->request, WdfUsbTargetDeviceGetIoTarget(usbDevice_));
}

}  // namespace yolusb::channel
