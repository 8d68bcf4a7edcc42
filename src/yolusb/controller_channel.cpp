#include "yolusb/controller_channel.h"

namespace yolusb {

using namespace platform::kernel;

NTSTATUS SendVendorCommand(DEVICE_CONTEXT& ctx, const std::uint8_t* packet, std::size_t length) {
    if (ctx.usbDevice == nullptr || packet == nullptr || length == 0 || length > 0xFFFF)
        return STATUS_INVALID_PARAMETER;
    WDF_USB_CONTROL_SETUP_PACKET setup;
    WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR(&setup, BmRequestHostToDevice, BmRequestToDevice, 0, 0,
                                             0);
    WDF_MEMORY_DESCRIPTOR memory;
    WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&memory, const_cast<std::uint8_t*>(packet),
                                      static_cast<std::uint32_t>(length));
    WDF_REQUEST_SEND_OPTIONS options;
    WDF_REQUEST_SEND_OPTIONS_INIT(&options, 0);
    WDF_REQUEST_SEND_OPTIONS_SET_TIMEOUT(&options, WDF_REL_TIMEOUT_IN_SEC(2));
    return WdfUsbTargetDeviceSendControlTransferSynchronously(ctx.usbDevice, nullptr, &options,
                                                              &setup, &memory, nullptr);
}

NTSTATUS ReceiveVendorReply(DEVICE_CONTEXT& ctx, std::uint8_t* buffer) {
    if (ctx.usbDevice == nullptr || buffer == nullptr)
        return STATUS_INVALID_PARAMETER;
    WDF_USB_CONTROL_SETUP_PACKET setup;
    WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR(&setup, BmRequestDeviceToHost, BmRequestToDevice, 0, 0,
                                             0);
    WDF_MEMORY_DESCRIPTOR memory;
    WDF_MEMORY_DESCRIPTOR_INIT_BUFFER(&memory, buffer, kControllerPacketSize);
    return WdfUsbTargetDeviceSendControlTransferSynchronously(ctx.usbDevice, nullptr, nullptr,
                                                              &setup, &memory, nullptr);
}

}  // namespace yolusb
