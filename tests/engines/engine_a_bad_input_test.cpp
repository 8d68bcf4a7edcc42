// What a 0x84 controller or a program can send that does not fit engine A: odd geometry, odd
// settings, frames of the wrong length or content. Each is refused or clamped, never read or
// written out of bounds (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model84_rig.h"
#include "support/packed_value.h"
#include "yol/driver_config.h"
#include "yolusb/engines/engine_a.h"

namespace enginetest {
namespace {

using sim::scan::Scene;
using sim::scan::TouchDisc;
using yolusb::engines::ControllerModel84;
using yolusb::engines::FrameOutcome;

struct Geometry {
    std::string name;
    int lightsX, lightsY;
    ControllerModel84 model;
    bool ready;
    std::uint32_t frameBytes;
};

TEST(EngineABadInput, LightCountsThatDoNotFitAreRefused) {
    const std::vector<Geometry> cases = {
        {"no lights: fallback geometry", 0, 0, kModelE, true, 234},
        {"one light per side", 1, 1, kModelE, false, 4},
        {"negative horizontal count", -3, 54, kModelE, false, 102},
        {"negative sum", -300, 54, kModelE, false, 0},
        {"counts cancelling out: fallback geometry", -54, 54, kModelE, true, 234},
        {"frame larger than the buffers", 1000, 100, kModelE, false, 2200},
        {"largest counts", 32767, 32767, kModelE, false, 131068},
        {"smallest counts", -32768, -32768, kModelE, false, 0},
        {"not multiples of three", 97, 55, kModelE, true, 304},
        {"second layout larger than the buffers", 200, 100, kModelL, false, 2072},
        {"second layout, one light", 1, 92, kModelL, false, 1658},
        {"second layout without corner words", 100, 60, kModelL, true, 1792},
    };
    std::vector<std::uint8_t> transfer(4096);
    for (const Geometry& c : cases) {
        SCOPED_TRACE(c.name);
        Model84Rig rig(ScreenWithLights(c.lightsX, c.lightsY), c.model);
        EXPECT_EQ(rig.Setup().engineReady, c.ready);
        EXPECT_EQ(rig.Setup().expectedFrameLength, c.frameBytes);
        for (std::uint8_t fill : {0x00, 0xFF}) {
            std::fill(transfer.begin(), transfer.end(), fill);
            const FrameOutcome outcome = rig.Feed(transfer);
            if (c.ready) {
                EXPECT_EQ(outcome, FrameOutcome::Processed);
            } else {
                EXPECT_NE(outcome, FrameOutcome::Processed);
                EXPECT_TRUE(rig.Contacts().empty());
            }
        }
    }
}

TEST(EngineABadInput, GeometryThatFitsStillFindsAFinger) {
    for (const auto& [lx, ly, model] :
         {std::tuple{97, 55, kModelE}, std::tuple{100, 60, kModelL}}) {
        SCOPED_TRACE(lx);
        Model84Rig rig(ScreenWithLights(lx, ly), model);
        ASSERT_EQ(rig.FeedScene(Scene{{TouchDisc{200, 150, 7.5}}}, 0), FrameOutcome::Processed);
        const std::vector<Contact> contacts = rig.Contacts();
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_NEAR(contacts[0].x, rig.ExpectedX(200), rig.PitchUnitsX());
        EXPECT_NEAR(contacts[0].y, rig.ExpectedY(150), rig.PitchUnitsY());
    }
}

TEST(EngineABadInput, UnusablePitchIsRefusedAndNegativeMarginsClamped) {
    yol::ScreenProperty negativePitch = ScreenWithLights(96, 54);
    negativePitch.HorizontalLightInterval = yol::CentiFixed{0xFF32};  // -0.5 mm
    EXPECT_FALSE(Model84Rig(negativePitch, kModelE).Setup().engineReady);

    yol::ScreenProperty negativeMargin = ScreenWithLights(96, 54);
    negativeMargin.HorizontalLeftInvalidInterval = yol::CentiFixed{0xF000};  // -16 mm
    Model84Rig rig(negativeMargin, kModelE);
    EXPECT_TRUE(rig.Setup().engineReady);
    EXPECT_EQ(enginetest::ValueOf(rig.State().head.invalidLeft), 0.0);
    EXPECT_EQ(rig.FeedScene(Scene{}, 0), FrameOutcome::Processed);
}

TEST(EngineABadInput, SmoothingWindowStaysWithinOneTo255) {
    struct Case {
        std::uint32_t smoothness;
        std::uint8_t antishake;
        std::uint8_t window;
    };
    for (const Case& c : std::vector<Case>{{12, 1, 5},
                                           {0, 1, 1},
                                           {764, 1, 255},
                                           {765, 1, 255},  // 256 frames would wrap to 0
                                           {0xFFFFFFFF, 1, 255},
                                           {765, 0, 1}}) {
        SCOPED_TRACE(c.smoothness);
        yol::DriverConfig config = yol::DefaultDriverConfig();
        config.Smoothness = c.smoothness;
        config.EnableAntishake = c.antishake;
        EXPECT_EQ(yolusb::engines::SmoothingWindow(config), c.window);
    }
}

TEST(EngineABadInput, ContactCountOutsideOneToTenRefusesEveryFrame) {
    for (std::uint8_t maxPoints : {0, 11, 255}) {
        SCOPED_TRACE(static_cast<int>(maxPoints));
        yol::ScreenProperty screen = ScreenWithLights(96, 54, maxPoints);
        Model84Rig rig(screen, kModelE);
        EXPECT_EQ(rig.Screen().MaxPoints, maxPoints == 255 ? 255 : 10)
            << "bring-up mends 0 and 11..254 and keeps 255";
        const FrameOutcome outcome = rig.FeedScene(Scene{{TouchDisc{200, 150, 7.5}}}, 0);
        EXPECT_EQ(outcome,
                  maxPoints == 255 ? FrameOutcome::BadContactCount : FrameOutcome::Processed);
    }
}

TEST(EngineABadInput, ShortFramesAreRefusedAndLongOnesCut) {
    for (const auto& [lx, ly, model] :
         {std::tuple{96, 54, kModelE}, std::tuple{160, 92, kModelL}}) {
        Model84Rig rig(ScreenWithLights(lx, ly), model);
        const Scene scene{{TouchDisc{200, 150, 7.5}}};
        std::vector<std::uint8_t> frame = sim::scan::ScanFrameAt(rig.Geometry(), scene, 0);
        ASSERT_EQ(rig.Feed(frame), FrameOutcome::Processed);
        const std::vector<Contact> exact = rig.Contacts();
        ASSERT_EQ(exact.size(), 1u);

        ASSERT_EQ(rig.Feed(std::span(frame).first(frame.size() - 1)), FrameOutcome::BadFrameLength);
        EXPECT_EQ(rig.Contacts().size(), 1u) << "a refused frame changes nothing";
        ASSERT_EQ(rig.Feed({}), FrameOutcome::BadFrameLength);

        frame.resize(4096, 0x00);  // trailing bytes would block every beam if they were read
        ASSERT_EQ(rig.Feed(frame), FrameOutcome::Processed);
        const std::vector<Contact> cut = rig.Contacts();
        ASSERT_EQ(cut.size(), 1u);
        EXPECT_EQ(cut[0].slot, exact[0].slot);
        EXPECT_EQ(cut[0].x, exact[0].x);
    }
}

TEST(EngineABadInput, BitsOfAbsentBeamsAreIgnored) {
    for (const auto& [lx, ly, model] :
         {std::tuple{96, 54, kModelE}, std::tuple{160, 92, kModelL}}) {
        Model84Rig plain(ScreenWithLights(lx, ly), model);
        Model84Rig noisy(ScreenWithLights(lx, ly), model);
        const Scene scene{{TouchDisc{150, 100, 7.5}, TouchDisc{400, 250, 7.5}}};
        ASSERT_EQ(plain.Feed(sim::scan::ScanFrameAt(plain.Geometry(), scene, 0)),
                  FrameOutcome::Processed);
        ASSERT_EQ(noisy.Feed(sim::scan::ScanFrameAt(noisy.Geometry(), scene, 0, {true})),
                  FrameOutcome::Processed);
        const std::vector<Contact> a = plain.Contacts();
        const std::vector<Contact> b = noisy.Contacts();
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].x, b[i].x);
            EXPECT_EQ(a[i].y, b[i].y);
        }
    }
}

TEST(EngineABadInput, UniformAndRandomFramesStayInRange) {
    std::mt19937 random(84);
    for (const auto& [lx, ly, model] :
         {std::tuple{96, 54, kModelE}, std::tuple{160, 92, kModelL}}) {
        Model84Rig rig(ScreenWithLights(lx, ly), model, 0);  // window 0 must not divide by zero
        std::vector<std::uint8_t> frame(rig.Setup().expectedFrameLength);
        auto check = [&](const char* what) {
            SCOPED_TRACE(what);
            ASSERT_EQ(rig.Feed(frame), FrameOutcome::Processed);
            for (const Contact& c : rig.Contacts()) {
                EXPECT_GE(c.x, 0);
                EXPECT_LE(c.x, 32767);
                EXPECT_GE(c.y, 0);
                EXPECT_LE(c.y, 32767);
            }
        };
        std::fill(frame.begin(), frame.end(), 0xFF);
        check("every beam received");
        EXPECT_TRUE(rig.Contacts().empty());
        std::fill(frame.begin(), frame.end(), 0x00);
        check("every beam blocked");
        for (int i = 0; i < 20; ++i) {
            for (std::uint8_t& b : frame) {
                b = static_cast<std::uint8_t>(random());
            }
            check("random bits");
        }
        // Every other straight beam blocked: the most crossings the second layout can have.
        for (std::size_t w = 0; w < frame.size() / 2; ++w) {
            frame[2 * w] = 0xFF;
            frame[2 * w + 1] = w % 2 ? 0xFF : 0x00;
        }
        check("alternating lights");
    }
}

}  // namespace
}  // namespace enginetest
