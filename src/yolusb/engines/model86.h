// What the driver does for each transfer of a raw-scan controller with product id 0x86: the
// type byte picks engine C (layouts 0 and 1) or engine D (layout 2), the frame is copied into
// the engine's buffer and the engine's slots go into the touch-point table.
#pragma once

#include <cstdint>
#include <span>

#include "yol/touch_point.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/engines/model84.h"

namespace yolusb::engines {

// `transfer` starts with the type byte (layout + 1). Layouts 0 and 1 copy the expected frame
// length, layout 2 five bytes per light; a transfer too short for its layout, or a layout-2
// frame larger than the buffers, is refused. Any other layout runs no engine and leaves the
// previous outputs in the table. Axis inversion is the pipeline's next step.
FrameOutcome ProcessModel86Frame(EngineState& state, std::uint8_t maxPoints,
                                 std::uint32_t expectedFrameLength,
                                 std::span<const std::uint8_t> transfer,
                                 std::span<yol::TouchPoint> table);

}  // namespace yolusb::engines
