// A 0x86 controller's engine side as the driver runs it: the head as bring-up fills it, engine
// C's initialisation, the baseline kept from the first 0xFE transfer, and each transfer through
// the per-frame adaptor into a touch-point table. Frames come from the 0x86 synthesiser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model84_rig.h"
#include "rig_engine_state.h"
#include "scan/scan_frame86.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/engines/model86.h"

namespace enginetest {

class Model86Rig {
  public:
    // Layout of the baseline the controller sends (layouts 0 and 1 share it).
    explicit Model86Rig(int lightsX, int lightsY, std::uint8_t smoothWindow = 1, int group = 8,
                        int baselineLayout = 1);

    bool ready() const { return ready_; }
    // A baseline transfer is kept (once), any other goes through the adaptor.
    yolusb::engines::FrameOutcome Feed(std::span<const std::uint8_t> transfer);
    yolusb::engines::FrameOutcome FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs,
                                            int layout);
    void SendBaseline(const sim::scan::Frame86Options& options = {});

    std::vector<Contact> Contacts() const;
    // Output units of a position in mm from the first light.
    double ExpectedX(double xMm) const { return xMm / geometry_.pitchX * PitchUnitsX(); }
    double ExpectedY(double yMm) const { return yMm / geometry_.pitchY * PitchUnitsY(); }
    double PitchUnitsX() const { return 32767.0 / (geometry_.lightsX - 1); }
    double PitchUnitsY() const { return 32767.0 / (geometry_.lightsY - 1); }

    const sim::scan::Geometry86& Geometry() const { return geometry_; }
    std::uint32_t ExpectedFrameLength() const { return expected_; }
    yolusb::engines::EngineState& State() { return *state_; }
    std::array<yol::TouchPoint, yol::kMaxTouchPoints>& Table() { return table_; }
    sim::scan::Frame86Options& Options() { return options_; }

  private:
    RigEngineState state_;
    // On the heap, so that the engine's pointers to them survive moving the rig.
    std::vector<std::uint8_t> frame_ =
        std::vector<std::uint8_t>(yolusb::engines::kFrameBufferBytes);
    std::vector<std::uint8_t> baseline_ =
        std::vector<std::uint8_t>(yolusb::engines::kFrameBufferBytes);
    std::array<yol::TouchPoint, yol::kMaxTouchPoints> table_{};
    std::vector<std::uint8_t> transfer_;
    sim::scan::Geometry86 geometry_;
    sim::scan::Frame86Options options_;
    std::uint32_t expected_ = 0;
    int baselineLayout_;
    bool ready_ = false;
    bool baselineHeld_ = false;
};

}  // namespace enginetest
