// Binds bring-up's view to a device record that keeps the parts under the driver's names (the
// framework device context), so the driver calls bring-up with its own record:
//     bringup::InitializeDevice(request, bringup::DeviceRecordOf(ctx));
#pragma once

#include <span>

#include "yolusb/bringup/device_record.h"

namespace yolusb::bringup {

template <class Context>
DeviceRecord DeviceRecordOf(Context& ctx, FamilyEngineValues* engineValues = nullptr) {
    return DeviceRecord{ctx.deviceDescriptor.idProduct,
                        ctx.blocks,
                        ctx.mappings,
                        ctx.engineState,
                        ctx.buffers,
                        ctx.family,
                        std::span<std::uint8_t, yol::kCommandPacketSize>(ctx.lastAsyncCommand),
                        engineValues};
}

}  // namespace yolusb::bringup
