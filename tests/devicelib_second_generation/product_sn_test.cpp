#include "devicelib/second_generation/product_sn.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace devicelib::second_generation {
namespace {

TEST(FormatProductSN, SixteenCharactersAndAZeroInsideStaysZero) {
    std::array<std::uint8_t, 16> serial{};
    std::memcpy(serial.data(), "AB\0DEFGHIJKLMNOP", 16);
    std::array<char, 17> text;
    text.fill('#');
    std::uint32_t length = 0;
    FormatProductSN(serial, text, &length);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::memcmp(text.data(), serial.data(), 16), 0);
    EXPECT_EQ(text[2], '\0');
    EXPECT_EQ(text[16], '\0');
    FormatProductSN(serial, text, nullptr);
}

}  // namespace
}  // namespace devicelib::second_generation
