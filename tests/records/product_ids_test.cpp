#include <gtest/gtest.h>

#include "yol/product_ids.h"

namespace yol {
namespace {

struct FamilyCase {
    ProductFamily family;
    std::uint16_t productId;
    bool member;
};

class ProductFamilies : public testing::TestWithParam<FamilyCase> {};

TEST_P(ProductFamilies, Membership) {
    EXPECT_EQ(IsInFamily(GetParam().family, GetParam().productId), GetParam().member)
        << std::hex << GetParam().productId;
}

using F = ProductFamily;
INSTANTIATE_TEST_SUITE_P(
    Table, ProductFamilies,
    testing::Values(FamilyCase{F::Supported, 0x01, true}, FamilyCase{F::Supported, 0x89, false},
                    FamilyCase{F::Supported, 0x8C, false}, FamilyCase{F::Supported, 0x7000, true},
                    FamilyCase{F::Supported, 0x8FFF, true}, FamilyCase{F::Supported, 0x9000, false},
                    FamilyCase{F::Classic, 0x89, true}, FamilyCase{F::Classic, 0x81, false},
                    FamilyCase{F::Classic, 0x7ABC, true}, FamilyCase{F::Classic, 0x8ABC, false},
                    FamilyCase{F::Win8, 0x8C, true}, FamilyCase{F::Win8, 0x84, false},
                    FamilyCase{F::Win8, 0x8123, true}, FamilyCase{F::ScreenReset, 0x8001, true},
                    FamilyCase{F::ScreenReset, 0x84, false},
                    FamilyCase{F::ControllerHeldSettings, 0x81, true},
                    FamilyCase{F::ControllerHeldSettings, 0x7001, false},
                    FamilyCase{F::Emulated, 0x83, true}, FamilyCase{F::Emulated, 0x82, false}));

TEST(VendorIds, OnlyTheTwoListedVendors) {
    EXPECT_TRUE(IsListedVendorId(0x7C19));
    EXPECT_TRUE(IsListedVendorId(0x5D8E));
    EXPECT_FALSE(IsListedVendorId(0x046D));
}

}  // namespace
}  // namespace yol
