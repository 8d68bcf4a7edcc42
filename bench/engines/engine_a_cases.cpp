// Engine A in the timing harness: the standard layout at the fallback's, the benchmarks' and the
// simulator's light counts, model 'L' at the benchmarks' and the factory panel's.
#include "frame_timing.h"
#include "model84_rig.h"

namespace {

using enginetest::Model84Rig;

class EngineADevice : public benchtiming::TimedDevice {
  public:
    EngineADevice(int lightsX, int lightsY, yolusb::engines::ControllerModel84 model)
        : rig_(enginetest::ScreenWithLights(lightsX, lightsY), model, 5),
          layoutBytes_(yolusb::engines::RunsLayoutL(model)
                           ? sizeof(yolusb::engines::EngineALayoutLGrids)
                           : sizeof(yolusb::engines::EngineAStandardGrids)) {}

    const sim::scan::ScanGeometry& Geometry() const override { return rig_.Geometry(); }
    std::size_t FrameBytes() const override { return rig_.Setup().expectedFrameLength; }
    void Feed(std::span<const std::uint8_t> frame) override { rig_.Feed(frame); }
    std::size_t StateBytes() const override {
        return sizeof(yolusb::engines::EngineState) + sizeof(yolusb::engines::EngineAArea) +
               layoutBytes_ + 2 * yolusb::engines::kFrameBufferBytes;
    }

  private:
    Model84Rig rig_;
    std::size_t layoutBytes_;  // bring-up gives a device only the grids of the layout it runs
};

bool RegisterEngineA(const char* name, int lightsX, int lightsY,
                     yolusb::engines::ControllerModel84 model) {
    return benchtiming::RegisterFrameTimingCases(
        name, [=] { return std::make_unique<EngineADevice>(lightsX, lightsY, model); });
}

[[maybe_unused]] const bool kRegistered =
    RegisterEngineA("A_standard_75x42", 75, 42, enginetest::kModelE) &&
    RegisterEngineA("A_standard_96x54", 96, 54, enginetest::kModelE) &&
    RegisterEngineA("A_standard_146x82", 146, 82, enginetest::kModelE) &&
    RegisterEngineA("A_L_160x92", 160, 92, enginetest::kModelL) &&
    RegisterEngineA("A_L_180x100", 180, 100, enginetest::kModelL);

}  // namespace
