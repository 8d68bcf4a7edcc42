#include "yolusb/driver_bringup.h"

#include <cstring>
#include <optional>

#include "drivershared/dword_key_store.h"
#include "drivershared/screen_mappings.h"
#include "yolusb/bringup/context_buffers.h"
#include "yolusb/bringup/device_record_binding.h"
#include "yolusb/bringup/initialize_device.h"
#include "yolusb/channel/usb_target_port.h"

namespace yolusb {

using namespace platform::kernel;

namespace {

// Where an emulated controller keeps its blocks; opened only for such a controller.
struct LegacyKeys {
    explicit LegacyKeys(const DEVICE_CONTEXT& ctx)
        : deviceKey(yoldrv::WdfDwordKey::DeviceParameters(ctx.frame.device)),
          defaultCalib(yoldrv::WdfDwordKey::ServiceParameters(WdfDeviceGetDriver(ctx.frame.device),
                                                              "DriverParameters\\DefaultCalib")),
          registry{deviceKey, defaultCalib} {}

    yoldrv::WdfDwordKey deviceKey;
    yoldrv::WdfDwordKey defaultCalib;
    bringup::LegacyRegistry registry;
};

}  // namespace

void FreeContextBuffers(DEVICE_CONTEXT& ctx) {
    bringup::FreeContextBuffers(ctx.frame.buffers, ctx.frame.engineState.head);
}

void FreeEngineAreas(DEVICE_CONTEXT& ctx) {
    bringup::FreeEngineAreas(ctx.frame.engineState.family);
}

NTSTATUS AllocateContextBuffers(DEVICE_CONTEXT& ctx) {
    return bringup::AllocateContextBuffers(ctx.frame.buffers, ctx.frame.engineState.head);
}

void RebuildMappings(DEVICE_CONTEXT& ctx) {
    yol::DeviceConfig config = ctx.frame.blocks.deviceConfig;
    yoldrv::MappingInput input{config,
                               ctx.frame.blocks.calibX,
                               ctx.frame.blocks.calibY,
                               ctx.frame.blocks.screen.Width,
                               ctx.frame.blocks.screen.Height,
                               ProductIdOf(ctx)};
    yoldrv::PublishScreenMappings(ctx.frame.lock, ctx.frame.mappings, ctx.frame.blocks.deviceConfig,
                                  input, ctx.frame.mappings);
}

NTSTATUS InitializeDevice(DEVICE_CONTEXT& ctx, const bringup::FamilyBringup& family) {
    std::memset(static_cast<void*>(ctx.frame.arrivedPoints), 0, sizeof ctx.frame.arrivedPoints);
    // The frame path sends without allocating: its request is made here, once per device.
    const NTSTATUS send = channel::CreateReusableSend(
        ctx.frame.usbDevice, ctx.frame.lastAsyncCommand, ctx.frame.scanDataSend);
    if (!NT_SUCCESS(send)) {
        DbgPrint("InitializeDevice...scan data request unavailable 0x%08X\n",
                 static_cast<unsigned>(send));
    }
    channel::UsbTargetPort port(ctx.frame.usbDevice);
    std::optional<LegacyKeys> legacy;
    if (family.emulatedController) {
        legacy.emplace(ctx);
    }
    const DRIVER_CONTEXT* driver = DriverContextOf(ctx);
    const yol::DriverConfig settings =
        driver != nullptr ? SettingsOf(*driver) : yol::DefaultDriverConfig();
    const bringup::BringupRequest request{port, settings, legacy ? &legacy->registry : nullptr,
                                          family};
    bringup::DeviceRecord record = bringup::DeviceRecordOf(ctx.frame);
    return bringup::InitializeDevice(request, record);
}

}  // namespace yolusb
