// Engines C and D (product id 0x86) in the timing harness: layouts 0 and 1 (engine C) and layout
// 2 (engine D) at the benchmarks' light count and the simulator's 0x86 panel.
#include <algorithm>

#include "frame_timing.h"
#include "model86_rig.h"

namespace {

class EngineCDDevice : public benchtiming::TimedDevice {
  public:
    EngineCDDevice(int lightsX, int lightsY, int layout)
        : rig_(lightsX, lightsY, 3, 8, layout == 2 ? 1 : layout), layout_(layout) {
        geometry_.lightsX = lightsX;
        geometry_.lightsY = lightsY;
        rig_.SendBaseline();
        typed_.resize(FrameBytes());
    }

    const sim::scan::ScanGeometry& Geometry() const override { return geometry_; }
    std::size_t FrameBytes() const override {
        return sim::scan::Transfer86Bytes(rig_.Geometry(), layout_);
    }
    std::vector<std::uint8_t> FrameOf(const sim::scan::Scene& scene,
                                      std::uint32_t timeMs) const override {
        std::vector<std::uint8_t> frame;
        sim::scan::WriteTransfer86(rig_.Geometry(), layout_, scene, timeMs, frame);
        return frame;
    }
    void Feed(std::span<const std::uint8_t> frame) override {
        const auto type = static_cast<std::uint8_t>(layout_ + 1);
        if (!frame.empty() && frame[0] == type) {
            rig_.Feed(frame);
            return;
        }
        // Random bits: the type byte still names the layout, so the engine runs on them.
        const std::size_t n = std::min(frame.size(), typed_.size());
        std::copy_n(frame.begin(), n, typed_.begin());
        typed_[0] = type;
        rig_.Feed(std::span(typed_).first(n));
    }
    std::size_t StateBytes() const override {
        return sizeof(yolusb::engines::EngineState) + sizeof(yolusb::engines::EngineCDArea) +
               2 * yolusb::engines::kFrameBufferBytes;
    }

  private:
    enginetest::Model86Rig rig_;
    int layout_;
    sim::scan::ScanGeometry geometry_;
    std::vector<std::uint8_t> typed_;
};

bool RegisterEngineCD(const char* name, int lightsX, int lightsY, int layout) {
    return benchtiming::RegisterFrameTimingCases(
        name, [=] { return std::make_unique<EngineCDDevice>(lightsX, lightsY, layout); });
}

[[maybe_unused]] const bool kRegistered = RegisterEngineCD("C_layout0_150x84", 150, 84, 0) &&
                                          RegisterEngineCD("C_layout1_96x54", 96, 54, 1) &&
                                          RegisterEngineCD("C_layout1_150x84", 150, 84, 1) &&
                                          RegisterEngineCD("C_layout1_254x143", 254, 143, 1) &&
                                          RegisterEngineCD("D_layout2_96x54", 96, 54, 2) &&
                                          RegisterEngineCD("D_layout2_150x84", 150, 84, 2);

}  // namespace
