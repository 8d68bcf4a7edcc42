// Bring-up of both controllers, and the mapping rebuild after a block changes.
#pragma once

#include "yol/product_ids.h"
#include "yolser/driver_context.h"

namespace yolser {

inline constexpr std::uint16_t kVendorId = 0x7C19;
using yol::kSerialProductId;
inline constexpr std::uint16_t kFallbackFirmwareVersion = 0x1562;

// Always succeeds: a controller that does not answer keeps the fallback identity. Whether the
// controller was brought up (its blocks read and coordinate mode taken, or the alternate
// controller's start frames sent) is kept apart; a debug line names the step that failed.
wdf::NTSTATUS InitializeDevice(DEVICE_CONTEXT& ctx);
// True when the blocks were read and the controller took coordinate mode.
bool ReadControllerInfo(DEVICE_CONTEXT& ctx);
// True when the three start frames were sent.
bool StartAlternateController(DEVICE_CONTEXT& ctx);
// The last bring-up went through (frames are taken either way).
bool IsBroughtUp(const DEVICE_CONTEXT& ctx);

// Builds the mappings aside from the blocks and publishes them (and the configuration the build
// may clear) under the device's lock.
void RebuildMappings(DEVICE_CONTEXT& ctx);

}  // namespace yolser
