// A 0x84 controller's engine side as the driver runs it: bring-up fills the engine state from a
// screen property block, and each synthesised frame goes through the per-frame adaptor into a
// touch-point table. Owns everything the device context would.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rig_engine_state.h"
#include "scan/scan_frame.h"
#include "yol/screen_property.h"
#include "yol/touch_point.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/engines/model84.h"

namespace enginetest {

struct Contact {
    int slot;
    int x;
    int y;
};

// A screen property block of a controller with these lights (6.35 mm pitch, 30/26 mm strips).
yol::ScreenProperty ScreenWithLights(int lightsX, int lightsY, std::uint8_t maxPoints = 10);

inline constexpr yolusb::engines::ControllerModel84 kModelE{'E', {'1', '0'}};
inline constexpr yolusb::engines::ControllerModel84 kModelL{'L', {'4', '6'}};

class Model84Rig {
  public:
    Model84Rig(const yol::ScreenProperty& screen, yolusb::engines::ControllerModel84 model,
               std::uint8_t smoothWindow = 1);

    yolusb::engines::FrameOutcome Feed(std::span<const std::uint8_t> transfer);
    // Synthesises the scene's frame at `timeMs` into a preallocated transfer and feeds it.
    yolusb::engines::FrameOutcome FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs);

    std::vector<Contact> Contacts() const;
    // Output coordinate where a point at this many mm from the first light should be reported
    // (the second layout reports mirrored coordinates).
    double ExpectedX(double xMm) const;
    double ExpectedY(double yMm) const;
    // One light pitch in output units.
    double PitchUnitsX() const { return 32767.0 / (geometry_.lightsX - 1); }
    double PitchUnitsY() const { return 32767.0 / (geometry_.lightsY - 1); }

    const sim::scan::ScanGeometry& Geometry() const { return geometry_; }
    const yolusb::engines::Model84Setup& Setup() const { return setup_; }
    yolusb::engines::EngineState& State() { return *state_; }
    const yol::ScreenProperty& Screen() const { return screen_; }
    std::array<yol::TouchPoint, yol::kMaxTouchPoints>& Table() { return table_; }

  private:
    RigEngineState state_;
    std::array<std::uint8_t, yolusb::engines::kFrameBufferBytes> frame_{};
    std::array<std::uint8_t, yolusb::engines::kFrameBufferBytes> second_{};
    std::array<std::uint8_t, yolusb::engines::kFrameBufferBytes> transfer_{};
    std::array<yol::TouchPoint, yol::kMaxTouchPoints> table_{};
    yol::ScreenProperty screen_;
    yolusb::engines::Model84Setup setup_{};
    sim::scan::ScanGeometry geometry_;
};

}  // namespace enginetest
