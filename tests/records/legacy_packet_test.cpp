#include <gtest/gtest.h>

#include "yol/point_frame.h"
#include "yol/reports.h"

namespace yol {
namespace {

struct LegacyCase {
    std::uint8_t status;
    std::uint16_t rawX, rawY;
    std::uint8_t expectedStatus;
    std::int16_t expectedX, expectedY;
};

class LegacyRewrite : public testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyRewrite, BecomesAPointFrameWithOneContact) {
    const LegacyCase& c = GetParam();
    const LegacyPointFrame frame = RewriteLegacyPacket({'T', c.status, c.rawX, c.rawY});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&frame);
    EXPECT_EQ(bytes[0], 0xAA);
    EXPECT_EQ(bytes[1], 0x10);
    EXPECT_EQ(bytes[2], 0x65);
    EXPECT_EQ(bytes[3], 41);
    EXPECT_EQ(bytes[4], 0x80);
    EXPECT_EQ(+frame.contacts[0].id, 0);
    EXPECT_EQ(+frame.contacts[0].x, c.expectedX);
    EXPECT_EQ(+frame.contacts[0].y, c.expectedY);
    EXPECT_EQ(+frame.contacts[0].size, 0);
    EXPECT_EQ(+frame.contacts[0].status, c.expectedStatus);
    EXPECT_TRUE(frame.contacts[1].IsEmpty());
    EXPECT_TRUE(frame.contacts[2].IsEmpty());
    EXPECT_EQ(frame.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Packets, LegacyRewrite,
                         testing::Values(LegacyCase{0x04, 100, 200, 0, 800, 1600},
                                         LegacyCase{0x81, 4095, 0, 0x81, 32760, 0},
                                         LegacyCase{0x82, 0, 4095, 0x82, 0, 32760},
                                         // Values beyond 12 bits are kept to 16 bits.
                                         LegacyCase{0x01, 0x2001, 0, 0x01, 8, 0}));

TEST(TouchRecord, FlagsForTouchingAndLifted) {
    EXPECT_EQ(TouchRecord::kTouching, 7);
    EXPECT_EQ(TouchRecord::kLifted, 6);
}

}  // namespace
}  // namespace yol
