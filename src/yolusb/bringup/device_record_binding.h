// Binds bring-up's view to a device record that keeps the fields under the driver's names
// (the framework device context), so the driver calls bring-up with its own record:
//     bringup::InitializeDevice(request, bringup::DeviceRecordOf(ctx));
#pragma once

#include <span>

#include "yolusb/bringup/device_record.h"

namespace yolusb::bringup {

template <class Context>
DeviceRecord DeviceRecordOf(Context& ctx, FamilyEngineValues* engineValues = nullptr) {
    return DeviceRecord{ctx.deviceDescriptor.idProduct,
                        ctx.screenProperty,
                        ctx.deviceConfig,
                        ctx.calibX,
                        ctx.calibY,
                        ctx.keyLayout,
                        std::span<std::uint8_t>(ctx.barcode),
                        std::span<std::uint8_t>(ctx.productSerial),
                        ctx.mappings,
                        ctx.engineState,
                        ctx.currentTable,
                        ctx.previousTable,
                        ctx.frameBuffer,
                        ctx.baselineBuffer,
                        ctx.frameBufferSize,
                        ctx.busy,
                        ctx.baselineCaptured,
                        ctx.expectedFrameLength,
                        ctx.win8Margin,
                        ctx.win8Offset,
                        ctx.engineFSelected,
                        ctx.ready,
                        std::span<std::uint8_t, yol::kCommandPacketSize>(ctx.lastAsyncCommand),
                        engineValues};
}

}  // namespace yolusb::bringup
