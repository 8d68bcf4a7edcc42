// A 0x87 controller's engine side as the driver runs it: the head and engine E's options as
// bring-up fills them, the first frame kept as the valid-beam mask with a rebuild asked for,
// and each later frame through engine E. Frames come from the 0x87 synthesiser.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model84_rig.h"
#include "rig_engine_state.h"
#include "scan/scan_frame87.h"
#include "yolusb/engines/engine_e.h"
#include "yolusb/engines/engine_state.h"

namespace enginetest {

struct Model87Setup {
    int layout = 2;
    int bankOrder = 0;
    int lightsX = 298;
    int lightsY = 168;
    double pitch = 6.35;
    double edgeLeft = 9.7;
    double edgeRight = 9.7;
    double edgeTop = 10.4;
    double edgeBottom = 0;
    int maxContacts = 10;
    std::uint8_t smoothWindow = 1;
    std::uint8_t origin = 2;
    bool activeArea = false;
    double insets[4] = {0, 0, 0, 0};  // left, right, top, bottom, mm
};

class Model87Rig {
  public:
    explicit Model87Rig(const Model87Setup& setup = {});

    bool ready() const { return ready_; }
    // The first frame becomes the mask; every later one runs the engine. Returns the count.
    int Feed(const std::vector<std::uint8_t>& frame);
    int FeedScene(const sim::scan::Scene& scene, std::uint32_t timeMs = 0);
    int FeedDiscs(const std::vector<sim::scan::DiscAt>& discs);

    std::vector<Contact> Contacts() const;
    double UnitsX(double mm) const {
        return mm / geometry_.pitchX * 32767.0 / (setup_.lightsX - 1);
    }
    double UnitsY(double mm) const {
        return mm / geometry_.pitchY * 32767.0 / (setup_.lightsY - 1);
    }
    double PitchUnitsX() const { return 32767.0 / (setup_.lightsX - 1); }
    double PitchUnitsY() const { return 32767.0 / (setup_.lightsY - 1); }

    const sim::scan::Geometry87& Geometry() const { return geometry_; }
    yolusb::engines::EngineState& State() { return *state_; }
    yolusb::engines::EngineEArea& Area() { return *state_->family.e; }
    const yolusb::engines::EngineEArea& Area() const { return *state_->family.e; }
    sim::scan::Frame87Options& Options() { return options_; }
    std::vector<std::uint8_t>& FrameBuffer() { return frame_; }
    std::vector<std::uint8_t>& Baseline() { return baseline_; }
    bool BaselineHeld() const { return baselineHeld_; }

  private:
    Model87Setup setup_;
    RigEngineState state_;
    std::vector<std::uint8_t> frame_ =
        std::vector<std::uint8_t>(yolusb::engines::kFrameBufferBytes);
    std::vector<std::uint8_t> baseline_ =
        std::vector<std::uint8_t>(yolusb::engines::kFrameBufferBytes);
    std::vector<std::uint8_t> transfer_;
    // The engine's working memory, handed over zeroed as bring-up does.
    std::vector<std::uint64_t> memory_;
    sim::scan::Geometry87 geometry_;
    sim::scan::Frame87Options options_;
    bool ready_ = false;
    bool baselineHeld_ = false;
};

}  // namespace enginetest
