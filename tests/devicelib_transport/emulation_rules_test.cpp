// Which exchanges are answered by the driver in one step.
#include <gtest/gtest.h>

#include "devicelib/transport/emulation_rules.h"

namespace devicelib {
namespace {

TEST(EmulationRules, GetAndSetByDeviceAndSelector) {
    struct Case {
        std::uint16_t vendor;
        std::uint16_t product;
        std::uint8_t selector;
        bool get;
        bool set;
    };
    const Case cases[] = {
        {0x7C19, 0x0001, 0x00, true, true},   {0x7C19, 0x0001, 0x01, true, true},
        {0x5D8E, 0x0001, 0x01, true, true},   {0x7C19, 0x0001, 0x84, false, false},
        {0x1234, 0x0001, 0x00, false, false},  // product id 1 of another vendor
        {0x7C19, 0x0083, 0x84, true, false},   // 0x83: every get, sets with selector 0 or 1
        {0x7C19, 0x0083, 0x01, true, true},   {0x7C19, 0x0084, 0x83, true, true},
        {0x7C19, 0x0084, 0x84, false, false}, {0x7C19, 0x0084, 0x00, false, false},
        {0x7C19, 0x0089, 0x89, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "vid " << c.vendor << " pid " << c.product
                                        << " sel " << int{c.selector});
        const DeviceIdentity device{c.vendor, c.product};
        EXPECT_EQ(IsEmulatedGet(c.selector, device), c.get);
        EXPECT_EQ(IsEmulatedSet(c.selector, device), c.set);
    }
}

TEST(EmulationRules, SerialSelectorsTravelAs0x80) {
    EXPECT_EQ(WireSelector(0x82), 0x80);
    EXPECT_EQ(WireSelector(0x83), 0x80);
    EXPECT_EQ(WireSelector(0x84), 0x84);
    EXPECT_EQ(WireSelector(0x01), 0x01);
}

}  // namespace
}  // namespace devicelib
