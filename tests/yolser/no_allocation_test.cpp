// The one-byte read cycle allocates nothing: its request, its byte and its work item are made once
// and reused, whether bytes come one at a time or many at once (then read while the port holds
// them). Every operator new in this binary is counted.
#include <gtest/gtest.h>

#include <array>

#include "serial_fixture.h"
#include "support/allocation_count.h"

namespace yolser::testing {
namespace {

TEST(SerialNoAllocation, BytesThatMakeNoFrameCostNothingPerByte) {
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory});
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    const std::array<std::uint8_t, 1> junk = {0x00};
    m.Memory()->Send(junk);  // the first byte may still settle what bring-up left
    m.Machine().Clock().RunUntilIdle();
    const long before = yol::testing::AllocationsSoFar();
    for (int i = 0; i < 1000; ++i) {
        m.Memory()->Send(junk);
        m.Machine().Clock().RunUntilIdle();
    }
    EXPECT_EQ(yol::testing::AllocationsSoFar() - before, 0);
    EXPECT_EQ(m.Context().framer.count, 0);
}

TEST(SerialNoAllocation, BytesArrivingTogetherAreReadWithoutAllocating) {
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory});
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    std::array<std::uint8_t, 64> junk{};
    m.Memory()->Send(junk);
    m.Machine().Clock().RunUntilIdle();
    const long before = yol::testing::AllocationsSoFar();
    for (int i = 0; i < 100; ++i) {
        m.Memory()->Send(junk);
        m.Machine().Clock().RunUntilIdle();
    }
    EXPECT_EQ(yol::testing::AllocationsSoFar() - before, 0);
    EXPECT_EQ(m.Context().framer.count, 0);
}

}  // namespace
}  // namespace yolser::testing
