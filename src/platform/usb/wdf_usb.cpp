#include "platform/usb/wdf_usb.h"

#include <cstring>
#include <memory>

namespace platform::kernel {

namespace {

template <class T>
T* AdoptChild(std::unique_ptr<T> object, const WDF_OBJECT_ATTRIBUTES* attributes,
              WdfObject* parent) {
    object->Initialize(attributes, parent);
    T* raw = object.get();
    AdoptObject(std::move(object), raw->Parent());
    return raw;
}

std::uint32_t TimeoutMs(const WDF_REQUEST_SEND_OPTIONS* options) {
    if (options == nullptr || !(options->Flags & WDF_REQUEST_SEND_OPTION_TIMEOUT))
        return 0;
    if (options->Timeout >= 0)
        return 0;  // absolute time-outs are not used by our drivers
    const std::int64_t ms = -options->Timeout / 10000;
    return ms <= 0 ? 1 : static_cast<std::uint32_t>(ms);
}

}  // namespace

NTSTATUS WdfUsbPipe::ConfigReader(const WDF_USB_CONTINUOUS_READER_CONFIG& config) {
    if (config.EvtUsbTargetPipeReadComplete == nullptr || config.TransferLength == 0)
        return STATUS_INVALID_PARAMETER;
    if (readerConfigured_)
        return STATUS_INVALID_DEVICE_STATE;
    reader_ = config;
    readerConfigured_ = true;
    readerMemory_ = std::make_unique<WdfMemory>(nullptr, 0);
    return STATUS_SUCCESS;
}

NTSTATUS WdfUsbPipe::Start() {
    if (port_.IsRemoved())
        return STATUS_NO_SUCH_DEVICE;
    if (!readerConfigured_)
        return STATUS_SUCCESS;
    const std::size_t length = reader_.TransferLength;
    port_.StartReader(length, [this, length](const std::uint8_t* data, std::size_t transferred) {
        readerMemory_->Rebind(const_cast<std::uint8_t*>(data), length);
        reader_.EvtUsbTargetPipeReadComplete(this, readerMemory_.get(), transferred,
                                             reader_.EvtUsbTargetPipeReadCompleteContext);
    });
    return STATUS_SUCCESS;
}

void WdfUsbPipe::Stop() {
    port_.StopReader();
}

WdfUsbInterface::WdfUsbInterface(usb::UsbPort& port) {
    auto pipe = std::make_unique<WdfUsbPipe>(port);
    pipe_ = AdoptChild(std::move(pipe), nullptr, this);
}

WdfUsbTargetDevice::~WdfUsbTargetDevice() {
    port_.WaitForAsync();
}

NTSTATUS WdfUsbTargetDeviceCreate(WDFDEVICE device, const WDF_OBJECT_ATTRIBUTES* attributes,
                                  WDFUSBDEVICE* usbDevice) {
    if (device == nullptr || usbDevice == nullptr)
        return STATUS_INVALID_PARAMETER;
    usb::UsbPort* port = device->Pdo().BusInterface<usb::UsbPort>();
    if (port == nullptr)
        return STATUS_INVALID_DEVICE_REQUEST;  // not a USB device
    if (port->IsRemoved())
        return STATUS_NO_SUCH_DEVICE;
    *usbDevice = AdoptChild(std::make_unique<WdfUsbTargetDevice>(*port), attributes, device);
    return STATUS_SUCCESS;
}

void WdfUsbTargetDeviceGetDeviceDescriptor(WDFUSBDEVICE usbDevice,
                                           PUSB_DEVICE_DESCRIPTOR descriptor) {
    if (usbDevice != nullptr && descriptor != nullptr)
        *descriptor = usbDevice->Port().DeviceDescriptor();
}

NTSTATUS WdfUsbTargetDeviceSelectConfig(WDFUSBDEVICE usbDevice, const WDF_OBJECT_ATTRIBUTES*,
                                        WDF_USB_DEVICE_SELECT_CONFIG_PARAMS* params) {
    if (usbDevice == nullptr || params == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (usbDevice->Port().IsRemoved())
        return STATUS_NO_SUCH_DEVICE;
    if (usbDevice->interface == nullptr)
        usbDevice->interface =
            AdoptChild(std::make_unique<WdfUsbInterface>(usbDevice->Port()), nullptr, usbDevice);
    params->Types.SingleInterface.ConfiguredUsbInterface = usbDevice->interface;
    params->Types.SingleInterface.NumberConfiguredPipes = 1;
    return STATUS_SUCCESS;
}

WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe(WDFUSBINTERFACE usbInterface, std::uint8_t index,
                                            WDF_USB_PIPE_INFORMATION* info) {
    if (usbInterface == nullptr)
        return nullptr;
    if (info != nullptr)
        *info = WDF_USB_PIPE_INFORMATION{};
    return usbInterface->Pipe(index);
}

void WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(WDFUSBPIPE pipe) {
    if (pipe != nullptr)
        pipe->noMaximumPacketSizeCheck = true;
}

NTSTATUS WdfUsbTargetPipeConfigContinuousReader(WDFUSBPIPE pipe,
                                                WDF_USB_CONTINUOUS_READER_CONFIG* config) {
    if (pipe == nullptr || config == nullptr)
        return STATUS_INVALID_PARAMETER;
    return pipe->ConfigReader(*config);
}

WDFIOTARGET WdfUsbTargetPipeGetIoTarget(WDFUSBPIPE pipe) {
    return pipe;
}

WDFIOTARGET WdfUsbTargetDeviceGetIoTarget(WDFUSBDEVICE usbDevice) {
    return usbDevice;
}

NTSTATUS WdfUsbTargetDeviceSendControlTransferSynchronously(WDFUSBDEVICE usbDevice, WDFREQUEST,
                                                            const WDF_REQUEST_SEND_OPTIONS* options,
                                                            WDF_USB_CONTROL_SETUP_PACKET* setup,
                                                            const WDF_MEMORY_DESCRIPTOR* memory,
                                                            std::uint32_t* bytesTransferred) {
    if (bytesTransferred != nullptr)
        *bytesTransferred = 0;
    if (usbDevice == nullptr || setup == nullptr)
        return STATUS_INVALID_PARAMETER;
    std::span<std::uint8_t> data;
    if (memory != nullptr && memory->Buffer != nullptr) {
        if (memory->Length > 0xFFFF)
            return STATUS_INVALID_PARAMETER;
        data = {static_cast<std::uint8_t*>(memory->Buffer), memory->Length};
    }
    setup->Packet.wLength = static_cast<std::uint16_t>(data.size());
    return usbDevice->Port().ControlTransfer(setup->Packet, data, TimeoutMs(options),
                                             bytesTransferred);
}

NTSTATUS WdfUsbTargetDeviceFormatRequestForControlTransfer(WDFUSBDEVICE usbDevice,
                                                           WDFREQUEST request,
                                                           WDF_USB_CONTROL_SETUP_PACKET* setup,
                                                           WDFMEMORY memory,
                                                           const WDFMEMORY_OFFSET* offset) {
    if (usbDevice == nullptr || request == nullptr || setup == nullptr)
        return STATUS_INVALID_PARAMETER;
    std::uint8_t* buffer =
        memory != nullptr ? static_cast<std::uint8_t*>(memory->Buffer()) : nullptr;
    std::size_t size = memory != nullptr ? memory->Size() : 0;
    if (offset != nullptr) {
        if (offset->BufferOffset > size || offset->BufferLength > size - offset->BufferOffset)
            return STATUS_INVALID_PARAMETER;
        buffer += offset->BufferOffset;
        size = offset->BufferLength;
    }
    if (size > 0xFFFF)
        return STATUS_INVALID_PARAMETER;
    usb::SetupPacket packet = setup->Packet;
    packet.wLength = static_cast<std::uint16_t>(size);
    WdfRequest::ControlTransfer& control = request->formattedControl;
    static_assert(sizeof packet == sizeof control.setup);
    std::memcpy(control.setup.data(), &packet, sizeof packet);
    control.data = buffer;
    control.length = size;
    usb::UsbPort* port = &usbDevice->Port();
    // Two pointers: held inside the function object, so formatting allocates nothing.
    request->formattedTransfer = [port, request]() {
        const WdfRequest::ControlTransfer& formatted = request->formattedControl;
        usb::SetupPacket setupPacket;
        std::memcpy(&setupPacket, formatted.setup.data(), sizeof setupPacket);
        std::uint32_t transferred = 0;
        const NTSTATUS status =
            port->ControlTransfer(setupPacket, {formatted.data, formatted.length}, 0, &transferred);
        request->SetInformation(transferred);
        return status;
    };
    return STATUS_SUCCESS;
}

bool WdfUsbTargetDevice::Send(WdfRequest& request, const WDF_REQUEST_SEND_OPTIONS*) {
    if (!request.formattedTransfer) {
        request.Irp().IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
        return false;
    }
    // Outstanding until its completion: a reuse meanwhile is refused.
    request.sentTo.store(this);
    WdfRequest* sent = &request;
    port_.SubmitAsync([sent] { sent->Complete(sent->formattedTransfer()); });
    return true;
}

}  // namespace platform::kernel
