// Device bring-up on the driver's device context, run once per hardware preparation: bring-up's
// steps bound to the context and the driver's settings and registry.
#pragma once

#include "yolusb/bringup/family_setup.h"
#include "yolusb/driver_context.h"

namespace yolusb {

// Frees and reallocates the two touch-point tables and the two frame buffers; clears the busy
// count and the baseline flag. On failure everything is freed: STATUS_UNSUCCESSFUL.
wdf::NTSTATUS AllocateContextBuffers(DEVICE_CONTEXT& ctx);
void FreeContextBuffers(DEVICE_CONTEXT& ctx);
// Frees the engine's private area: the device goes away.
void FreeEngineAreas(DEVICE_CONTEXT& ctx);

// Brings the device up as its family does and sets the ready flag when that succeeded; the
// smoothing window, the mappings and the screen size are set up in any case.
wdf::NTSTATUS InitializeDevice(DEVICE_CONTEXT& ctx, const bringup::FamilyBringup& family);

// Rebuilds the calibration mappings from the device's blocks.
void RebuildMappings(DEVICE_CONTEXT& ctx);

}  // namespace yolusb
