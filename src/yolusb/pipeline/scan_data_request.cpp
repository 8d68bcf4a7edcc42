// The one command the frame path sends: after a baseline, scan data again, without waiting.
#include "platform/usb/wdf_usb.h"
#include "yolusb/channel/command_channel.h"
#include "yolusb/channel/usb_target_port.h"
#include "yolusb/pipeline/pipeline.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

constexpr std::uint8_t kScanModeScanData = 1;

// Only sends without waiting: the synchronous forms have no place under the spin lock.
class AsyncControlPort final : public channel::ControllerPort {
  public:
    explicit AsyncControlPort(FrameContext& ctx) : usb_(ctx.usbDevice, ctx.scanDataSend) {}

    NTSTATUS ControlOut(std::span<const std::uint8_t>, std::uint32_t) override {
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS ControlIn(std::span<std::uint8_t>, std::uint32_t) override {
        return STATUS_NOT_SUPPORTED;
    }
    // The packet lives in the device record's copy of the last command, which outlives the
    // transfer; the request made for it at bring-up carries it.
    NTSTATUS SendAsync(std::span<const std::uint8_t> data) override { return usb_.SendAsync(data); }

  private:
    channel::UsbTargetPort usb_;
};

}  // namespace

NTSTATUS RequestScanData(FrameContext& ctx) {
    // While the last send is outstanding its packet is left alone: the baseline is taken at the
    // next 0xFE frame.
    const NTSTATUS prepared = channel::PrepareReusableSend(ctx.scanDataSend);
    if (!NT_SUCCESS(prepared))
        return prepared;
    AsyncControlPort port(ctx);
    return channel::SetScanMode(port, ProductIdOf(ctx), kScanModeScanData,
                                channel::AsyncCommandBuffer(ctx.lastAsyncCommand));
}

}  // namespace yolusb
