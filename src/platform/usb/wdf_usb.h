// The framework's USB target: device, its single interface, the configured pipes, the continuous
// reader and control transfers, on the port the device's bus gave it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/wdf.h"
#include "platform/kernel/wdf_io_target.h"
#include "platform/usb/usb_bus.h"

namespace platform::kernel {

class WdfUsbTargetDevice;
class WdfUsbInterface;
class WdfUsbPipe;
using WDFUSBDEVICE = WdfUsbTargetDevice*;
using WDFUSBINTERFACE = WdfUsbInterface*;
using WDFUSBPIPE = WdfUsbPipe*;
using WDFCONTEXT = void*;
using usb::USB_DEVICE_DESCRIPTOR;
using PUSB_DEVICE_DESCRIPTOR = USB_DEVICE_DESCRIPTOR*;

using PFN_WDF_USB_READER_COMPLETION_ROUTINE = void (*)(WDFUSBPIPE pipe, WDFMEMORY buffer,
                                                       std::size_t numBytesTransferred,
                                                       WDFCONTEXT context);

struct WDF_USB_CONTINUOUS_READER_CONFIG {
    std::size_t TransferLength = 0;
    std::size_t HeaderLength = 0;
    std::size_t TrailerLength = 0;
    std::uint8_t NumPendingReads = 0;  // 0: the framework's default
    PFN_WDF_USB_READER_COMPLETION_ROUTINE EvtUsbTargetPipeReadComplete = nullptr;
    WDFCONTEXT EvtUsbTargetPipeReadCompleteContext = nullptr;
};
inline void WDF_USB_CONTINUOUS_READER_CONFIG_INIT(WDF_USB_CONTINUOUS_READER_CONFIG* config,
                                                  PFN_WDF_USB_READER_COMPLETION_ROUTINE routine,
                                                  WDFCONTEXT context, std::size_t transferLength) {
    *config = WDF_USB_CONTINUOUS_READER_CONFIG{};
    config->EvtUsbTargetPipeReadComplete = routine;
    config->EvtUsbTargetPipeReadCompleteContext = context;
    config->TransferLength = transferLength;
}

// The I/O target of the input pipe: starting it runs the continuous reader.
class WdfUsbPipe : public WdfIoTarget {
  public:
    explicit WdfUsbPipe(usb::UsbPort& port) : port_(port) {}
    NTSTATUS ConfigReader(const WDF_USB_CONTINUOUS_READER_CONFIG& config);
    NTSTATUS Start() override;
    void Stop() override;
    bool noMaximumPacketSizeCheck = false;

  private:
    usb::UsbPort& port_;
    WDF_USB_CONTINUOUS_READER_CONFIG reader_{};
    bool readerConfigured_ = false;
    std::unique_ptr<WdfMemory> readerMemory_;
};

class WdfUsbInterface : public WdfObject {
  public:
    explicit WdfUsbInterface(usb::UsbPort& port);
    WdfUsbPipe* Pipe(std::uint8_t index) const { return index == 0 ? pipe_ : nullptr; }

  private:
    WdfUsbPipe* pipe_ = nullptr;  // owned as our child
};

class WdfUsbTargetDevice : public WdfIoTarget {
  public:
    explicit WdfUsbTargetDevice(usb::UsbPort& port) : port_(port) {}
    // Requests sent without waiting are this target's children: they finish first.
    ~WdfUsbTargetDevice() override;
    usb::UsbPort& Port() const { return port_; }
    // The transfer runs and completes on the bus's thread, as the real stack completes it; until
    // then the request is outstanding and cannot be reused.
    bool Send(WdfRequest& request, const WDF_REQUEST_SEND_OPTIONS* options) override;
    WdfUsbInterface* interface = nullptr;

  private:
    usb::UsbPort& port_;
};

NTSTATUS WdfUsbTargetDeviceCreate(WDFDEVICE device, const WDF_OBJECT_ATTRIBUTES* attributes,
                                  WDFUSBDEVICE* usbDevice);
void WdfUsbTargetDeviceGetDeviceDescriptor(WDFUSBDEVICE usbDevice,
                                           PUSB_DEVICE_DESCRIPTOR descriptor);

enum WdfUsbTargetDeviceSelectConfigType {
    WdfUsbTargetDeviceSelectConfigTypeSingleInterface = 3,
};
struct WDF_USB_DEVICE_SELECT_CONFIG_PARAMS {
    WdfUsbTargetDeviceSelectConfigType Type = WdfUsbTargetDeviceSelectConfigTypeSingleInterface;
    struct {
        struct {
            std::uint8_t NumberConfiguredPipes = 0;
            WDFUSBINTERFACE ConfiguredUsbInterface = nullptr;
        } SingleInterface;
    } Types;
};
inline void WDF_USB_DEVICE_SELECT_CONFIG_PARAMS_INIT_SINGLE_INTERFACE(
    WDF_USB_DEVICE_SELECT_CONFIG_PARAMS* params) {
    *params = WDF_USB_DEVICE_SELECT_CONFIG_PARAMS{};
}
NTSTATUS WdfUsbTargetDeviceSelectConfig(WDFUSBDEVICE usbDevice,
                                        const WDF_OBJECT_ATTRIBUTES* attributes,
                                        WDF_USB_DEVICE_SELECT_CONFIG_PARAMS* params);

struct WDF_USB_PIPE_INFORMATION {
    std::uint32_t MaximumPacketSize = 64;
    std::uint8_t EndpointAddress = 0x81;
};
WDFUSBPIPE WdfUsbInterfaceGetConfiguredPipe(WDFUSBINTERFACE usbInterface, std::uint8_t index,
                                            WDF_USB_PIPE_INFORMATION* info);
void WdfUsbTargetPipeSetNoMaximumPacketSizeCheck(WDFUSBPIPE pipe);
NTSTATUS WdfUsbTargetPipeConfigContinuousReader(WDFUSBPIPE pipe,
                                                WDF_USB_CONTINUOUS_READER_CONFIG* config);
WDFIOTARGET WdfUsbTargetPipeGetIoTarget(WDFUSBPIPE pipe);
WDFIOTARGET WdfUsbTargetDeviceGetIoTarget(WDFUSBDEVICE usbDevice);

// Control transfers.
enum WDF_USB_BMREQUEST_DIRECTION { BmRequestHostToDevice = 0, BmRequestDeviceToHost = 1 };
enum WDF_USB_BMREQUEST_RECIPIENT { BmRequestToDevice = 0, BmRequestToInterface = 1 };

struct WDF_USB_CONTROL_SETUP_PACKET {
    usb::SetupPacket Packet;
};
inline void WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR(WDF_USB_CONTROL_SETUP_PACKET* setup,
                                                     WDF_USB_BMREQUEST_DIRECTION direction,
                                                     WDF_USB_BMREQUEST_RECIPIENT recipient,
                                                     std::uint8_t request, std::uint16_t value,
                                                     std::uint16_t index) {
    setup->Packet = usb::SetupPacket{};
    setup->Packet.bmRequestType = static_cast<std::uint8_t>(
        (direction == BmRequestDeviceToHost ? 0x80 : 0) | 0x40 | recipient);
    setup->Packet.bRequest = request;
    setup->Packet.wValue = value;
    setup->Packet.wIndex = index;
}

// With no time-out (null options or no timeout flag) the transfer waits as long as the device.
NTSTATUS WdfUsbTargetDeviceSendControlTransferSynchronously(WDFUSBDEVICE usbDevice,
                                                            WDFREQUEST request,
                                                            const WDF_REQUEST_SEND_OPTIONS* options,
                                                            WDF_USB_CONTROL_SETUP_PACKET* setup,
                                                            const WDF_MEMORY_DESCRIPTOR* memory,
                                                            std::uint32_t* bytesTransferred);

// Asynchronous form: a request the driver creates (WdfRequestCreate), formats and sends. The
// offset, when given, limits the transfer to that part of the memory object; a range beyond it is
// refused. Formatting allocates nothing, so a request reused for each send costs no allocation.
NTSTATUS WdfUsbTargetDeviceFormatRequestForControlTransfer(WDFUSBDEVICE usbDevice,
                                                           WDFREQUEST request,
                                                           WDF_USB_CONTROL_SETUP_PACKET* setup,
                                                           WDFMEMORY memory,
                                                           const WDFMEMORY_OFFSET* offset);
}  // namespace platform::kernel
