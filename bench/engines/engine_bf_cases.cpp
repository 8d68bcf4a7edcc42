// Engines B and F in the timing harness, at the factory geometries of their presets (190 x 107
// lights with diagonals 20 apart, 174 x 98 with 16) and at a small panel. Each device takes the
// bare screen's baseline first, as the controller sends it before any scan data.
#include "frame_timing.h"
#include "model85_rig.h"

namespace {

using enginetest::Engine85;
using enginetest::Model85Rig;
using enginetest::Rig85Options;

class Engine85Device : public benchtiming::TimedDevice {
  public:
    Engine85Device(Engine85 engine, const Rig85Options& options)
        : rig_(engine, options), engine_(engine) {
        rig_.FeedScene(sim::scan::Scene{}, 0);
    }

    const sim::scan::ScanGeometry& Geometry() const override { return rig_.Geometry(); }
    std::size_t FrameBytes() const override { return rig_.FrameBytes(); }
    void Feed(std::span<const std::uint8_t> frame) override { rig_.FeedFrame(frame); }
    std::size_t StateBytes() const override {
        return sizeof(yolusb::engines::EngineState) +
               (engine_ == Engine85::B ? sizeof(yolusb::engines::EngineBArea)
                                       : sizeof(yolusb::engines::EngineFArea)) +
               2 * yolusb::engines::kFrameBufferBytes;
    }

  private:
    Model85Rig rig_;
    Engine85 engine_;
};

bool Register85(const char* name, Engine85 engine, Rig85Options options) {
    return benchtiming::RegisterFrameTimingCases(
        name, [=] { return std::make_unique<Engine85Device>(engine, options); });
}

[[maybe_unused]] const bool kRegistered =
    Register85("B_190x107", Engine85::B, {190, 107, 20, 2, 30, 26, 5}) &&
    Register85("B_96x54", Engine85::B, {96, 54, 16, 2, 30, 26, 5}) &&
    Register85("F_174x98", Engine85::F, {174, 98, 16, 2, 30, 26, 5}) &&
    Register85("F_96x54", Engine85::F, {96, 54, 16, 2, 30, 26, 5});

}  // namespace
