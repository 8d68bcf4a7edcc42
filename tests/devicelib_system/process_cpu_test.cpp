// The CPU share of a process from the machine's process times.

#include <gtest/gtest.h>

#include <string>

#include "devicelib/system/system_exports.h"
#include "platform/process_times/process_times.h"
#include "support/machine_test.h"

namespace yol {
namespace {

constexpr std::uint32_t kIdle = 0;
constexpr std::uint32_t kWatched = 1200;
constexpr std::uint32_t kOther = 1300;

class ProcessCpuTest : public testing::MachineTest {
  protected:
    platform::ProcessTimes& times() { return machine().Component<platform::ProcessTimes>(); }
};

TEST_F(ProcessCpuTest, ShareOfAllTimeSinceThePreviousCall) {
    times().Set(kIdle, 0, 5000000);
    times().Set(kWatched, 300000, 200000);
    EXPECT_EQ(GetProessCPU(kWatched), 0.0);  // the first call only takes the totals

    times().Charge(kIdle, 0, 600000);
    times().Charge(kWatched, 100000, 100000);  // user and kernel both count
    times().Charge(kOther, 200000, 0);
    EXPECT_DOUBLE_EQ(GetProessCPU(kWatched), 20.0);

    EXPECT_EQ(GetProessCPU(kWatched), 0.0);  // no time passed
}

TEST_F(ProcessCpuTest, WatchedProcessesKeepTheirOwnTotals) {
    times().Set(kIdle, 0, 1000);
    times().Set(kWatched, 0, 0);
    times().Set(kOther, 0, 0);
    GetProessCPU(kWatched);
    GetProessCPU(kOther);
    times().Charge(kIdle, 0, 500);
    times().Charge(kWatched, 250, 0);
    times().Charge(kOther, 250, 0);
    EXPECT_DOUBLE_EQ(GetProessCPU(kWatched), 25.0);
    EXPECT_DOUBLE_EQ(GetProessCPU(kOther), 25.0);
}

TEST_F(ProcessCpuTest, ProcessThatEndedGivesZero) {
    times().Set(kIdle, 0, 1000);
    times().Set(kWatched, 500, 0);
    GetProessCPU(kWatched);
    times().Remove(kWatched);
    times().Charge(kIdle, 0, 1000);
    EXPECT_EQ(GetProessCPU(kWatched), 0.0);
}

TEST_F(ProcessCpuTest, ListLargerThanTheFirstBufferIsReadWhole) {
    // About 1500 entries with long names: well over 128 KiB.
    const std::string longName(120, 'p');
    for (std::uint32_t pid = 10000; pid < 11500; ++pid) {
        times().Set(pid, 10, 10);
        times().SetName(pid, longName);
    }
    const std::uint32_t last = 20000;  // sorts after every other entry
    times().Set(last, 0, 0);
    GetProessCPU(last);
    times().Charge(last, 300, 0);
    times().Charge(kIdle, 0, 700);
    EXPECT_DOUBLE_EQ(GetProessCPU(last), 30.0);
}

}  // namespace
}  // namespace yol
