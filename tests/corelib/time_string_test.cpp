// The time-stamp text of the local time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "corelib/yol_lib_core.h"
#include "platform/local_time/local_time.h"
#include "support/machine_test.h"

namespace yol {
namespace {

using namespace std::chrono;

class TimeStringTest : public testing::MachineTest {
  protected:
    void SetLocalNow(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
        const local_days date{year{y} / month{mo} / day{d}};
        machine().Component<platform::LocalTime>().SetNow(platform::LocalMilliseconds(date) +
                                                          hours{h} + minutes{mi} + seconds{s} +
                                                          milliseconds{ms});
    }
};

TEST_F(TimeStringTest, FormatsTheLocalTime) {
    SetLocalNow(2026, 3, 7, 9, 5, 4, 7);
    char text[64];
    const std::string expected = "time: 2026-03-07 09:05:04:7";
    EXPECT_EQ(GetCurrentTimeString(text, sizeof(text)), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(text), expected);
}

TEST_F(TimeStringTest, FollowsTheMachineClock) {
    SetLocalNow(2026, 12, 31, 23, 59, 59, 990);
    machine().Clock().Sleep(25);
    char text[64];
    GetCurrentTimeString(text, sizeof(text));
    EXPECT_EQ(std::string(text), "time: 2027-01-01 00:00:00:15");
}

TEST_F(TimeStringTest, BufferMustHoldTheTextAndItsTerminator) {
    SetLocalNow(2026, 11, 22, 13, 44, 55, 666);
    const std::string expected = "time: 2026-11-22 13:44:55:666";  // the longest form, 29 chars
    char buffer[40];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(GetCurrentTimeString(buffer, 30), 29);
    EXPECT_EQ(std::string(buffer), expected);

    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(GetCurrentTimeString(buffer, 29), -1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');  // nothing else written

    EXPECT_EQ(GetCurrentTimeString(buffer, 0), -1);
    EXPECT_EQ(GetCurrentTimeString(nullptr, 64), -1);
}

}  // namespace
}  // namespace yol
