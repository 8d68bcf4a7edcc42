// The parts of the engine-state head that every family's bring-up fills the same way from the
// screen property block, with the defaults for values the controller leaves unset.
#pragma once

#include <cstdint>

#include "yol/screen_property.h"
#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

inline constexpr double kDefaultLightPitchMm = 6.35;
inline constexpr double kDefaultInvalidLeftMm = 30.0;
inline constexpr double kDefaultInvalidTopMm = 26.0;
inline constexpr std::uint8_t kDefaultLayout = 2;

// Non-sensing strips at the left and top and the light pitches.
inline void FillHeadIntervals(EngineStateHead& head, const yol::ScreenProperty& screen) {
    head.invalidLeft = screen.HorizontalLeftInvalidInterval.SignedOr(kDefaultInvalidLeftMm);
    head.invalidTop = screen.VerticalTopInvalidInterval.SignedOr(kDefaultInvalidTopMm);
    head.pitchX = screen.HorizontalLightInterval.SignedOr(kDefaultLightPitchMm);
    head.pitchY = screen.VerticalLightInterval.SignedOr(kDefaultLightPitchMm);
}

// The physical origin when it names a layout (1..7), else the default layout.
inline std::uint8_t HeadLayoutOf(const yol::ScreenProperty& screen) {
    const std::uint8_t physical = screen.PhysicalOriginValue();
    return physical >= 1 && physical <= 7 ? physical : kDefaultLayout;
}

}  // namespace yolusb::engines
