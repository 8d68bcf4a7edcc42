#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "drivershared/mapping/screen_mapping.h"

namespace yoldrv {
namespace {

constexpr std::uint32_t kWidth = 930;
constexpr std::uint32_t kHeight = 523;

struct Fixture {
    yol::DeviceConfig config{};
    yol::CalibAxisBlock x{};
    yol::CalibAxisBlock y{};
    std::uint32_t width = kWidth;
    std::uint32_t height = kHeight;
    std::uint16_t productId = 0x84;
    ScreenMappings mappings{};

    bool Build() {
        MappingInput input{config, x, y, width, height, productId};
        return BuildScreenMappings(input, mappings);
    }
};

yol::TouchArea Area(std::uint16_t minX, std::uint16_t minY, std::uint16_t maxX,
                    std::uint16_t maxY) {
    return {minX, minY, maxX, maxY};
}

void ExpectIdentity(const ScreenMapping& m) {
    EXPECT_EQ(+m.Xmin, 0);
    EXPECT_EQ(+m.Xmax, 0x8000);
    EXPECT_EQ(+m.Ymin, 0);
    EXPECT_EQ(+m.Ymax, 0x8000);
    std::int32_t x, y, size;
    EXPECT_TRUE(MapPointPolynomial(12345, 321, 10, x, y, size, m));
    EXPECT_EQ(x, 12345);
    EXPECT_EQ(y, 321);
    EXPECT_EQ(size, 10);
}

// Each cubic coefficient multiplies its own powers: one term at a time, exact in floats.
TEST(MapPointPolynomial, EachCoefficientMultipliesItsPowers) {
    struct Case {
        yol::CubicTerm term;
        float coefficient;
        std::int32_t x, y;
        std::int32_t expected;
    };
    const Case cases[] = {
        {yol::A03, 0x1p-24f, 3, 2048, 512},   // y^3 = 2^33
        {yol::A12, 0x1p-20f, 4, 1024, 4},     // x y^2 = 2^22
        {yol::A21, 0x1p-20f, 1024, 4, 4},     // x^2 y = 2^22
        {yol::A30, 0x1p-20f, 1024, 3, 1024},  // x^3 = 2^30
        {yol::A02, 0x1p-10f, 5, 256, 64},     // y^2 = 2^16
        {yol::A11, 0x1p-4f, 32, 64, 128},     // x y = 2^11
        {yol::A20, 0x1p-10f, 256, 5, 64},     // x^2 = 2^16
        {yol::A01, 0.5f, 7, 1000, 500},       // y
        {yol::A10, 0.25f, 1000, 7, 250},      // x
        {yol::A00, 4242.0f, 9, 9, 4242},      // constant
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.term));
        ScreenMapping m{};
        m.x.SetFloat(c.term, c.coefficient);
        m.y.SetFloat(c.term, 2 * c.coefficient);
        m.Xmax = m.Ymax = 0x8000;
        std::int32_t x, y, size;
        MapPointPolynomial(c.x, c.y, 0, x, y, size, m);
        EXPECT_EQ(x, c.expected);
        EXPECT_EQ(y, 2 * c.expected);
    }
}

TEST(MapPointPolynomial, SinglePrecisionTruncationAndSize) {
    ScreenMapping m{};
    m.Xmax = m.Ymax = 0x8000;
    // 2^24 + 1 is not a float: the sum rounds to 2^24 as the controller's arithmetic does.
    m.x.SetFloat(yol::A00, 16777216.0f);
    m.x.SetFloat(yol::A10, 1.0f);
    // Truncation toward zero: -2.75 gives -2.
    m.y.SetFloat(yol::A00, -2.75f);
    m.sizeFactor = 1.25f;
    std::int32_t x, y, size;
    EXPECT_FALSE(MapPointPolynomial(1, 0, 10, x, y, size, m));  // outside, all three written
    EXPECT_EQ(x, 16777216);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(size, 13);  // 12.5 + 0.5

    // Results beyond 32 bits saturate instead of overflowing the conversion.
    m.x.SetFloat(yol::A30, 1.0f);
    m.y.SetFloat(yol::A00, std::nanf(""));
    MapPointPolynomial(32767, 0, 0, x, y, size, m);
    EXPECT_EQ(x, INT32_MAX);
    EXPECT_EQ(y, 0);
}

TEST(MapPointPolynomial, AreaIsHalfOpen) {
    ScreenMapping m{};
    m.x.SetFloat(yol::A10, 1.0f);
    m.y.SetFloat(yol::A01, 1.0f);
    m.Xmin = 100;
    m.Xmax = 200;
    m.Ymin = 300;
    m.Ymax = 400;
    struct Case {
        std::int32_t x, y;
        bool inside;
    };
    const Case cases[] = {
        {100, 300, true},  {199, 399, true}, {200, 350, false},
        {150, 400, false}, {99, 350, false}, {150, 299, false},
    };
    for (const auto& c : cases) {
        std::int32_t x, y, size;
        EXPECT_EQ(MapPointPolynomial(+c.x, +c.y, 0, x, y, size, m), c.inside)
            << +c.x << "," << +c.y;
    }
    yol::TouchPoint point{200, 350, 8, 3, 4, 1, 5, 6};
    yol::TouchPoint mapped{};
    EXPECT_FALSE(MapTouchPoint(point, m, mapped));
    EXPECT_EQ(+mapped.x, 200);
    EXPECT_EQ(+mapped.width, 3);  // the rest of the copy travels unchanged
    EXPECT_EQ(+mapped.engineY, 6);
}

TEST(BuildScreenMappings, WholeScreenCubicTakesTheBlocksAndTheDefaultArea) {
    Fixture f;
    f.config.CalibrateStatus = 1;
    f.config.DefaultTouchArea = Area(0, 0, kWidth, kHeight);
    f.x.SetFloat(yol::A10, 0.5f);
    f.x.SetFloat(yol::A30, 0x1p-30f);
    f.x.SetFloat(yol::A00, 100.0f);
    f.x.bytes[57] = 0x5A;  // uninterpreted bytes travel with the block
    f.y.SetFloat(yol::A01, 2.0f);
    ASSERT_TRUE(f.Build());
    EXPECT_EQ(f.mappings.screenCount, 0);
    EXPECT_EQ(f.mappings.AreasToTry(), 1u);
    const ScreenMapping& m = f.mappings.records[0];
    EXPECT_EQ(+m.Xmin, 0);
    EXPECT_EQ(+m.Xmax, 32768);
    EXPECT_EQ(+m.Ymin, 0);
    EXPECT_EQ(+m.Ymax, 32768);
    EXPECT_EQ(+m.x.bytes[57], 0x5A);
    EXPECT_FLOAT_EQ(+m.sizeFactor, 4.25f);
    std::int32_t x, y, size;
    EXPECT_TRUE(MapPointPolynomial(1024, 5000, 4, x, y, size, m));
    EXPECT_EQ(x, 1 + 512 + 100);
    EXPECT_EQ(y, 10000);
    EXPECT_EQ(size, 17);
    ExpectIdentity(f.mappings.records[1]);
}

TEST(BuildScreenMappings, OneToFourLinearAreas) {
    struct Case {
        std::uint8_t status;
        int areas;
    };
    for (const Case c : {Case{0x80, 1}, Case{0x02, 2}, Case{0x04, 3}, Case{0x86, 4}}) {
        SCOPED_TRACE(c.areas);
        Fixture f;
        f.width = 1000;
        f.height = 500;
        f.config.CalibrateStatus = c.status;
        f.config.DefaultTouchArea = Area(0, 0, 250, 500);
        for (int k = 0; k < 3; ++k) {
            f.config.ExtendTouchArea[k] = Area(static_cast<std::uint16_t>(250 * (k + 1)), 0,
                                               static_cast<std::uint16_t>(250 * (k + 2)), 250);
        }
        for (std::size_t area = 0; area < 4; ++area) {
            f.x.SetLinear(area, yol::kLinearA10, 1.0f);
            f.x.SetLinear(area, yol::kLinearA00, 1000.0f * static_cast<float>(area));
            f.y.SetLinear(area, yol::kLinearA01, 0.5f);
            f.y.SetLinear(area, yol::kLinearA00, 10.0f * static_cast<float>(area));
        }
        ASSERT_TRUE(f.Build());
        EXPECT_EQ(f.mappings.screenCount, c.areas);
        EXPECT_EQ(f.mappings.AreasToTry(), static_cast<std::size_t>(c.areas));
        for (int k = 0; k < c.areas; ++k) {
            const ScreenMapping& m = f.mappings.records[static_cast<std::size_t>(k)];
            EXPECT_EQ(+m.Xmin, 8192 * k);
            EXPECT_EQ(+m.Xmax, 8192 * (k + 1));
            EXPECT_EQ(+m.Ymax, k == 0 ? 32768 : 16384);
            EXPECT_FLOAT_EQ(+m.sizeFactor, 1.25f);
            std::int32_t x, y, size;
            MapPointPolynomial(100, 200, 0, x, y, size, m);
            EXPECT_EQ(x, 100 + 1000 * k);  // floats 3k .. 3k + 2 of each block
            EXPECT_EQ(y, 100 + 10 * k);
        }
        for (int k = c.areas; k < 4; ++k) {
            ExpectIdentity(f.mappings.records[static_cast<std::size_t>(k)]);
        }
    }
}

TEST(BuildScreenMappings, MoreThanFourAreasFailsAfterTheFirstRecord) {
    Fixture f;
    f.config.CalibrateStatus = 0x08;  // five areas
    ASSERT_EQ(yol::DecodeCalibrateStatus(0x08).areas, 5);
    f.config.DefaultTouchArea = Area(0, 0, kWidth / 2, kHeight);
    f.config.ExtendTouchArea[0] = Area(kWidth / 2, 0, kWidth, kHeight);
    f.x.SetLinear(0, yol::kLinearA10, 2.0f);
    f.x.SetLinear(1, yol::kLinearA10, 3.0f);
    f.y.SetLinear(0, yol::kLinearA01, 1.0f);
    EXPECT_FALSE(f.Build());
    EXPECT_EQ(f.mappings.AreasToTry(), 1u);
    EXPECT_EQ(+f.mappings.records[0].Xmax, 16384);
    EXPECT_FLOAT_EQ(+f.mappings.records[0].x.Float(yol::A10), 2.0f);
    for (std::size_t k = 1; k < 4; ++k) {
        ExpectIdentity(f.mappings.records[k]);
    }
}

TEST(BuildScreenMappings, UncalibratedIsIdentityAndClearsTheConfigurationExceptOnLegacy) {
    for (std::uint8_t status : {0x00, 0x03, 0x81, 0x07}) {
        Fixture f;
        f.config.DeviceID = 3;
        f.config.CalibrateStatus = status;
        f.config.Reserved[0] = 9;
        f.x.SetFloat(yol::A10, 7.0f);
        ASSERT_TRUE(f.Build());
        EXPECT_EQ(f.mappings.screenCount, 0);
        ExpectIdentity(f.mappings.records[0]);
        yol::DeviceConfig expected{};
        expected.DefaultTouchArea.MaxX = 593;
        expected.DefaultTouchArea.MaxY = 371;
        EXPECT_EQ(std::memcmp(&f.config, &expected, sizeof expected), 0) << int{status};
    }
    Fixture legacy;
    legacy.productId = 1;
    legacy.config.DeviceID = 3;
    legacy.Build();
    EXPECT_EQ(legacy.config.DeviceID, 3);
    EXPECT_EQ(+legacy.config.DefaultTouchArea.MaxX, 0);
}

TEST(BuildScreenMappings, ZeroScreenSizeDoesNotDivide) {
    Fixture f;
    f.width = 0;
    f.height = 0;
    f.config.CalibrateStatus = 1;
    f.config.DefaultTouchArea = Area(10, 20, 300, 400);
    EXPECT_TRUE(f.Build());
    const ScreenMapping& m = f.mappings.records[0];
    EXPECT_EQ(+m.Xmin, 0);
    EXPECT_EQ(+m.Xmax, 0x8000);
    EXPECT_EQ(+m.Ymin, 0);
    EXPECT_EQ(+m.Ymax, 0x8000);

    f.width = 600;  // only the zero axis falls back
    f.Build();
    EXPECT_EQ(+f.mappings.records[0].Xmin, 10 * 32768 / 600);
    EXPECT_EQ(+f.mappings.records[0].Xmax, 300 * 32768 / 600);
    EXPECT_EQ(+f.mappings.records[0].Ymax, 0x8000);
}

}  // namespace
}  // namespace yoldrv
