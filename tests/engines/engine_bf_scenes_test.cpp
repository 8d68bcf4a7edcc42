// Engines B and F on synthesised 0x85 frames, run as the driver runs them: the table of scenes
// on both factory geometries.
#include <gtest/gtest.h>

#include "model85_rig.h"
#include "scene_table85.h"

namespace enginetest {
namespace {

using namespace table85;

// Adapts a Model85Rig to the Path85 interface of table85, so the shared scene routines drive
// engine B or F the way the driver feeds frames and read back its contacts.
class RigPath final : public Path85 {
  public:
    RigPath(Engine85 engine, const Rig85Options& options)
        : rig_(engine, options), b_(engine == Engine85::B) {
        rig_.FeedScene(Scene{}, 0);  // the controller's baseline
    }
    // Each scene frame must be accepted; the contacts come back as Seen records holding their slot
    // and integer position.
    std::vector<Seen> Frame(const Scene& scene, std::uint32_t timeMs) override {
        EXPECT_TRUE(rig_.FeedScene(scene, timeMs));
        std::vector<Seen> seen;
        for (const Contact& c : rig_.Contacts())
            seen.push_back(Seen{c.slot, c.x, c.y});
        return seen;
    }
    bool EngineB() const override { return b_; }
    // Widths span first to last light at 6.35 mm per light, for example 189 x 6.35 = 1200.15 mm
    // for preset B.
    double WidthMm() const override { return (rig_.Geometry().lightsX - 1) * 6.35; }
    double HeightMm() const override { return (rig_.Geometry().lightsY - 1) * 6.35; }
    double MarginX() const override { return rig_.MarginX(); }
    double MarginY() const override { return rig_.MarginY(); }
    double ScaleX() const override { return rig_.PitchUnitsX(); }
    double ScaleY() const override { return rig_.PitchUnitsY(); }
    // Truncates an expected position to the integers Seen holds, with slot 0, the same form the
    // reported contacts take.
    Seen Reported(double x, double y) const override {
        return Seen{0, static_cast<int>(x), static_cast<int>(y)};
    }

  private:
    Model85Rig rig_;
    bool b_;
};

// Names the instantiation and carries the engine and its factory options.
struct Preset {
    const char* name;
    Engine85 engine;
    Rig85Options options;
};

// A new path, and with it a new rig and baseline, is built for each test.
class EngineBFScenes : public ::testing::TestWithParam<Preset> {
  protected:
    RigPath path{GetParam().engine, GetParam().options};
};

TEST_P(EngineBFScenes, NoTouch) {
    NoTouch(path);
}
TEST_P(EngineBFScenes, OneFingerMoving) {
    OneFingerMoving(path);
}
TEST_P(EngineBFScenes, TwoApartOnADiagonal) {
    TwoApart(path, false);
}
TEST_P(EngineBFScenes, TwoApartOnAnAntiDiagonal) {
    TwoApart(path, true);
}
TEST_P(EngineBFScenes, FiveOnADiagonal) {
    CrowdOnADiagonal(path, 5);
}
TEST_P(EngineBFScenes, TenOnADiagonal) {
    CrowdOnADiagonal(path, 10);
}
TEST_P(EngineBFScenes, TwoMerging) {
    TwoMerging(path);
}
TEST_P(EngineBFScenes, PalmDisc) {
    PalmDisc(path);
}
TEST_P(EngineBFScenes, PalmOfDiscs) {
    PalmOfDiscs(path);
}
TEST_P(EngineBFScenes, FingerOnTheEdges) {
    FingerOnTheEdges(path);
}
TEST_P(EngineBFScenes, Jump) {
    Jump(path);
}

// The factory geometries of the two 0x85 presets: 190 x 107 lights with diagonals 20 apart
// (engine B, model 'S'), 174 x 98 with 16 (engine F).
INSTANTIATE_TEST_SUITE_P(Presets, EngineBFScenes,
                         ::testing::Values(Preset{"B", Engine85::B, {190, 107, 20, 2, 30, 26, 1}},
                                           Preset{"F", Engine85::F, {174, 98, 16, 2, 30, 26, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace enginetest
