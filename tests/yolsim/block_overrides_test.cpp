#include <gtest/gtest.h>

#include <stdexcept>

#include "block_overrides.h"

namespace yolsim {
namespace {

TEST(BlockOverrides, MillimetresBecomeTheBlocksFixedPoint) {
    const struct {
        double mm;
        bool isSigned;
        bool fits;
        std::uint16_t raw;
    } cases[] = {
        {6.35, true, true, 0x0623},  {-0.5, true, true, 0xFF32}, {255.5, false, true, 0xFF32},
        {0, true, true, 0x0000},     {30, true, true, 0x1E00},   {127.99, true, true, 0x7F63},
        {128, true, false, 0},       {-0.5, false, false, 0},    {256, false, false, 0},
        {1.999, true, true, 0x0200},  // hundredths rounded, carried into the whole part
    };
    for (const auto& c : cases) {
        yol::CentiFixed out;
        EXPECT_EQ(EncodeCentiFixed(c.mm, c.isSigned, out), c.fits) << c.mm;
        if (c.fits) {
            EXPECT_EQ(out.raw, c.raw) << c.mm;
            EXPECT_NEAR(c.isSigned ? out.Signed() : out.Unsigned(), c.mm, 0.005) << c.mm;
        }
    }
}

TEST(BlockOverrides, FieldsSetByNameLeaveTheOthers) {
    yol::ScreenProperty screen{};
    screen.SetOrigins(1, 2);
    screen.VerticalLight = 82;
    ApplyScreenPropertyOverrides(nlohmann::json::parse(R"({"Width": 600, "Height": 340,
        "HorizontalLight": 94, "MaxPoints": 10, "DefaultOrigin": 4, "Win8Margin": 1.5,
        "VerticalTopInvalidInterval": 26.25})"),
                                 screen, "s");
    EXPECT_EQ(+screen.Width, 600u);
    EXPECT_EQ(+screen.Height, 340u);
    EXPECT_EQ(+screen.HorizontalLight, 94);
    EXPECT_EQ(+screen.VerticalLight, 82);
    EXPECT_EQ(+screen.MaxPoints, 10);
    EXPECT_EQ(screen.DefaultOriginValue(), 4);
    EXPECT_EQ(screen.PhysicalOriginValue(), 2);
    EXPECT_EQ(+screen.Win8Margin.raw, 0x0132);
    EXPECT_EQ(+screen.VerticalTopInvalidInterval.raw, 0x1A19);

    yol::KeyLayout layout{};
    ApplyKeyLayoutOverrides(nlohmann::json::parse(R"({"nLayoutIndex": 3, "nCount": 2,
        "edge": "left", "doubled": true, "stripLengths": [20, 5.5],
        "groups": [{"nKeys": 4, "lengths": [10, 40, 2.5]}, {"nKeys": 1}]})"),
                            layout, "k");
    EXPECT_EQ(+layout.nLayoutIndex, 3);
    EXPECT_EQ(layout.GroupCount(), 2);
    EXPECT_EQ(layout.Edge(), yol::KeyStripEdge::Left);
    EXPECT_TRUE(layout.Doubled());
    EXPECT_EQ(+layout.stripLengths[1].raw, 0x0532);
    EXPECT_EQ(+layout.groups[0].nKeys, 4);
    EXPECT_EQ(+layout.groups[0].lengths[2].raw, 0x0232);
    EXPECT_EQ(+layout.groups[1].nKeys, 1);
}

TEST(BlockOverrides, RefuseUnknownNamesAndValuesThatDoNotFit) {
    const struct {
        bool screen;
        const char* json;
        const char* field;
    } cases[] = {
        {true, R"({"Colour": 1})", "s.Colour"},
        {true, R"({"MaxPoints": 256})", "s.MaxPoints"},
        {true, R"({"Width": -1})", "s.Width"},
        {true, R"({"Width": 2.5})", "s.Width"},
        {true, R"({"HorizontalLight": "many"})", "s.HorizontalLight"},
        {true, R"({"Win8Offset": 300})", "s.Win8Offset"},
        {true, R"([1])", "s"},
        {false, R"({"groups": [{}, {}, {}, {}, {}, {}]})", "k.groups"},
        {false, R"({"groups": [{"nKeys": 1, "lengths": [1, 2, 3, 4]}]})", "k.groups[0].lengths"},
        {false, R"({"groups": [{"keys": 1}]})", "k.groups[0].keys"},
        {false, R"({"stripLengths": [-1]})", "k.stripLengths[0]"},
        {false, R"({"edge": "middle"})", "k.edge"},
        {false, R"({"nCount": 32})", "k.nCount"},
    };
    for (const auto& c : cases) {
        yol::ScreenProperty screen{};
        yol::KeyLayout layout{};
        try {
            if (c.screen)
                ApplyScreenPropertyOverrides(nlohmann::json::parse(c.json), screen, "s");
            else
                ApplyKeyLayoutOverrides(nlohmann::json::parse(c.json), layout, "k");
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos)
                << c.json << " -> " << error.what();
        }
    }
}

}  // namespace
}  // namespace yolsim
