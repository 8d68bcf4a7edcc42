// Binds bring-up's view to a record that keeps the parts under the driver's names (the frame
// path's record in the framework device context), so the driver calls bring-up with its own:
//     bringup::InitializeDevice(request, bringup::DeviceRecordOf(ctx.frame));
#pragma once

#include <span>

#include "yolusb/bringup/device_record.h"

namespace yolusb::bringup {

template <class Context>
DeviceRecord DeviceRecordOf(Context& ctx, FamilyEngineValues* engineValues = nullptr) {
    return DeviceRecord{ctx.productId,
                        ctx.blocks,
                        ctx.mappings,
                        ctx.engineState,
                        ctx.buffers,
                        ctx.family,
                        std::span<std::uint8_t, yol::kCommandPacketSize>(ctx.lastAsyncCommand),
                        engineValues};
}

}  // namespace yolusb::bringup
