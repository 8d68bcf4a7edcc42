#include <gtest/gtest.h>

#include "platform/core/machine.h"

TEST(ClockTest, Placeholder) {
    platform::Machine machine;
    EXPECT_EQ(machine.Clock().Now(), 0u);
}
