#include <gtest/gtest.h>

#include <cstring>

#include "yol/centi_fixed.h"
#include "yol/key_layout.h"
#include "yol/screen_property.h"

namespace yol {
namespace {

TEST(CentiFixed, ReadsSignedAndUnsignedIntegerParts) {
    EXPECT_DOUBLE_EQ(CentiFixed{0x0623}.Signed(), 6.35);
    EXPECT_DOUBLE_EQ(CentiFixed{0x0623}.Unsigned(), 6.35);
    EXPECT_DOUBLE_EQ(CentiFixed{0xFF32}.Signed(), -0.5);
    EXPECT_DOUBLE_EQ(CentiFixed{0xFF32}.Unsigned(), 255.5);
}

TEST(CentiFixed, ZeroIsNotSetAndTakesTheReadersDefault) {
    EXPECT_FALSE(CentiFixed{0}.IsSet());
    EXPECT_DOUBLE_EQ(CentiFixed{0}.SignedOr(6.35), 6.35);
    EXPECT_DOUBLE_EQ(CentiFixed{0x1E00}.SignedOr(6.35), 30.0);
}

TEST(CentiFixed, BlocksReadTheirFieldsInPlace) {
    std::uint8_t bytes[sizeof(ScreenProperty)] = {};
    bytes[0] = 0x21;                     // physical origin 2, default origin 1
    bytes[26] = 0x23, bytes[27] = 0x06;  // HorizontalLightInterval 6.35
    ScreenProperty screen;
    std::memcpy(&screen, bytes, sizeof(screen));
    EXPECT_EQ(screen.DefaultOriginValue(), 1);
    EXPECT_EQ(screen.PhysicalOriginValue(), 2);
    EXPECT_DOUBLE_EQ(screen.HorizontalLightInterval.Signed(), 6.35);

    KeyLayout keys{};
    keys.nCountEdge = 0x80 | (3 << 5) | 5;
    EXPECT_EQ(keys.GroupCount(), 5);
    EXPECT_EQ(keys.Edge(), KeyStripEdge::Right);
    EXPECT_TRUE(keys.Doubled());
}

}  // namespace
}  // namespace yol
