#include "yolusb/channel/usb_target_port.h"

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

}  // namespace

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
    WDF_REQUEST_SEND_OPTIONS options;
    WDF_REQUEST_SEND_OPTIONS_INIT(&options, WDF_REQUEST_SEND_OPTION_IGNORE_TARGET_STATE);
    if (!WdfRequestSend(request, target, &options)) {
        status = WdfRequestGetStatus(request);
        WdfObjectDelete(request);
        return status;
    }
    return STATUS_SUCCESS;
}

}  // namespace yolusb::channel
