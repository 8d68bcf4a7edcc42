// The one command the frame path sends: after a baseline, scan data again, without waiting.
#include "platform/usb/wdf_usb.h"
#include "yolusb/channel/command_channel.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

constexpr std::uint8_t kScanModeScanData = 1;

void DeleteSentRequest(WDFREQUEST request, WDFIOTARGET, void*, void*) {
    WdfObjectDelete(request);
}

// Only sends without waiting: the synchronous forms have no place under the spin lock.
class AsyncControlPort final : public channel::ControllerPort {
  public:
    explicit AsyncControlPort(DEVICE_CONTEXT& ctx) : ctx_(ctx) {}

    NTSTATUS ControlOut(std::span<const std::uint8_t>, std::uint32_t) override {
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS ControlIn(std::span<std::uint8_t>) override { return STATUS_NOT_SUPPORTED; }

    NTSTATUS SendAsync(std::span<const std::uint8_t> data) override {
        // The packet lives in the device record's copy of the last command, which outlives the
        // transfer.
        if (ctx_.usbDevice == nullptr || data.empty())
            return STATUS_INVALID_PARAMETER;
        WDFIOTARGET target = WdfUsbTargetDeviceGetIoTarget(ctx_.usbDevice);
        WDFREQUEST request = nullptr;
        NTSTATUS status = WdfRequestCreate(WDF_NO_OBJECT_ATTRIBUTES, target, &request);
        if (!NT_SUCCESS(status))
            return status;
        WDF_OBJECT_ATTRIBUTES attributes;
        WDF_OBJECT_ATTRIBUTES_INIT(&attributes);
        attributes.ParentObject = request;
        WDFMEMORY memory = nullptr;
        status = WdfMemoryCreatePreallocated(&attributes, const_cast<std::uint8_t*>(data.data()),
                                             data.size(), &memory);
        WDF_USB_CONTROL_SETUP_PACKET setup;
        WDF_USB_CONTROL_SETUP_PACKET_INIT_VENDOR(&setup, BmRequestHostToDevice, BmRequestToDevice,
                                                 0, 0, 0);
        if (NT_SUCCESS(status)) {
            status = WdfUsbTargetDeviceFormatRequestForControlTransfer(ctx_.usbDevice, request,
                                                                       &setup, memory, nullptr);
        }
        if (!NT_SUCCESS(status)) {
            WdfObjectDelete(request);
            return status;
        }
        WdfRequestSetCompletionRoutine(request, DeleteSentRequest, nullptr);
        if (!WdfRequestSend(request, target, nullptr)) {
            status = WdfRequestGetStatus(request);
            WdfObjectDelete(request);
            return status;
        }
        return STATUS_SUCCESS;
    }

  private:
    DEVICE_CONTEXT& ctx_;
};

}  // namespace

NTSTATUS RequestScanData(DEVICE_CONTEXT& ctx) {
    AsyncControlPort port(ctx);
    return channel::SetScanMode(port, ProductIdOf(ctx), kScanModeScanData,
                                channel::AsyncCommandBuffer(ctx.lastAsyncCommand));
}

}  // namespace yolusb
