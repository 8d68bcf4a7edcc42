// What the driver does for raw-scan controllers with product id 0x84 around engine A: the
// engine part of bring-up (geometry from the controller's blocks into the engine-state head,
// engine initialisation) and the per-frame adaptor (frame into the engine, slots into the
// touch-point table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "yol/driver_config.h"
#include "yol/screen_property.h"
#include "yol/touch_point.h"
#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

// Model letter (byte 1) and firmware characters (bytes 8 and 9) of the product serial block.
struct ControllerModel84 {
    char modelLetter;
    char firmware[2];
};

struct Model84Setup {
    bool engineReady;  // false: the geometry did not fit and every frame will be refused
    std::uint32_t expectedFrameLength;
    double win8Margin;  // in lights
    double win8Offset;
};

// Whether the model runs engine A's second frame layout, whose grids bring-up allocates.
bool RunsLayoutL(const ControllerModel84& model);

// Fills the head from the screen property block (adjusting the block's MaxPoints, and its light
// counts when the fallback geometry applies, as the driver keeps them) and initialises engine A
// for the model's frame layout. The two buffers must stay valid while the engine runs.
Model84Setup SetupModel84Engine(EngineState& state, yol::ScreenProperty& screen,
                                const ControllerModel84& model, std::span<std::uint8_t> frameBuffer,
                                std::span<std::uint8_t> secondBuffer);

// Smoothing window in frames from the settings, kept within 1..255 so that no setting can make
// the engines divide by zero.
std::uint8_t SmoothingWindow(const yol::DriverConfig& config);

enum class FrameOutcome {
    Processed,
    BadContactCount,  // MaxPoints outside 1..10
    BadFrameLength,   // expected length outside 1..buffer, or a transfer shorter than expected
    EngineNotReady,
};

// Runs engine A on one transfer and fills the first `maxPoints` entries of `table` (x, y, state,
// and the contact size as size, width and height). Longer transfers are cut at the expected
// length; shorter ones are refused. Axis inversion is the pipeline's next step.
FrameOutcome ProcessModel84Frame(EngineState& state, std::uint8_t maxPoints,
                                 std::uint32_t expectedFrameLength,
                                 std::span<const std::uint8_t> transfer,
                                 std::span<yol::TouchPoint> table);

}  // namespace yolusb::engines
