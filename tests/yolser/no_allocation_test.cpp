// The one-byte read cycle allocates nothing: its request, its byte and its work item are made once
// and reused, whether bytes come one at a time or many at once (then read while the port holds
// them), and whole frames go to the system's reports without allocating either. Every operator
// new in this binary is counted.
#include <gtest/gtest.h>

#include <array>
#include <vector>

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

// Four fingers: each scan is a burst of two frames, taken apart byte by byte and made into four
// touch reports that the system's reader takes.
TEST(SerialNoAllocation, FourContactBurstsBecomeTheirReportsWithoutAllocating) {
    SerialMachine m({kWindows10, sim::SerialControllerKind::Standard, PortKind::Memory});
    m.PlugIn();
    ASSERT_EQ(m.Node()->State(), platform::pnp::DeviceState::Started);
    std::vector<sim::PointContact> fingers;
    for (std::uint8_t id = 0; id < 4; ++id)
        fingers.push_back({id, static_cast<std::int16_t>(1000 + 3000 * id), 2000, 10, true});
    const std::vector<std::uint8_t> burst = sim::SerialTouchFrames(fingers);
    m.Memory()->Send(burst);  // the first reports may still settle what bring-up left
    m.Machine().Clock().RunUntilIdle();
    m.ClearSystemInput();
    constexpr int kBursts = 100;
    const long before = yol::testing::AllocationsSoFar();
    for (int i = 0; i < kBursts; ++i) {
        m.Memory()->Send(burst);
        m.Machine().Clock().RunUntilIdle();
    }
    EXPECT_EQ(yol::testing::AllocationsSoFar() - before, 0);
    const auto reports = m.SystemReports();
    ASSERT_EQ(reports.size(), 4u * kBursts);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].bytes[1], 7) << i;  // all four down
        EXPECT_EQ(reports[i].bytes[2], i % 4) << i;
    }
}

}  // namespace
}  // namespace yolser::testing
