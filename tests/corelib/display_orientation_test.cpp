// Display orientations of the primary display and of every display device.

#include <gtest/gtest.h>

#include <vector>

#include "corelib/yol_lib_core.h"
#include "platform/display/display_devices.h"
#include "support/machine_test.h"

namespace yol {
namespace {

using platform::DisplayAdapter;

DisplayAdapter Active(std::uint32_t orientation, bool primary = false) {
    DisplayAdapter a;
    a.orientation = orientation;
    a.primary = primary;
    return a;
}

DisplayAdapter Inactive() {
    DisplayAdapter a;
    a.attached = false;
    a.monitor.reset();
    return a;
}

class DisplayOrientationTest : public testing::MachineTest {
  protected:
    platform::DisplayDevices& displays() { return machine().Component<platform::DisplayDevices>(); }
    void Use(std::vector<DisplayAdapter> adapters) {
        displays().Clear();
        for (DisplayAdapter& a : adapters) {
            displays().Add(std::move(a));
        }
    }
};

TEST_F(DisplayOrientationTest, PrimaryDisplayOrientation) {
    Use({Active(1), Active(2, true)});
    EXPECT_EQ(Yol_GetDisplayOrientation(), 2);
    displays().SetOrientation(1, 3);
    EXPECT_EQ(Yol_GetDisplayOrientation(), 3);
}

TEST_F(DisplayOrientationTest, NoReadablePrimaryGivesMinusOne) {
    Use({Inactive()});
    EXPECT_EQ(Yol_GetDisplayOrientation(), -1);
    DisplayAdapter unreadable = Active(0, true);
    unreadable.settingsReadable = false;
    Use({unreadable});
    EXPECT_EQ(Yol_GetDisplayOrientation(), -1);
}

struct MultiCase {
    const char* name;
    std::vector<DisplayAdapter> adapters;
    std::vector<std::int32_t> expected;
};

TEST_F(DisplayOrientationTest, WalkStopsAtTheFirstDisplayWithoutSettings) {
    const MultiCase cases[] = {
        {"three active", {Active(0, true), Active(1), Active(3)}, {0, 1, 3}},
        {"active then inactive", {Active(2, true), Inactive(), Active(1)}, {2}},
        {"inactive first", {Inactive(), Active(1, true)}, {}},
        {"no display", {}, {}},
    };
    for (const MultiCase& c : cases) {
        Use(c.adapters);
        std::vector<std::int32_t> out(8, -7);
        const std::int32_t n = Yol_GetMultiDisplayOrientation(out.data());
        ASSERT_EQ(n, static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(out[i], c.expected[i]) << c.name << " entry " << i;
        }
        EXPECT_EQ(out[c.expected.size()], -7) << c.name;
    }
}

TEST_F(DisplayOrientationTest, DebugLinesTellWhyTheWalkEnded) {
    Use({Active(0, true)});
    std::int32_t out[4];
    EXPECT_EQ(Yol_GetMultiDisplayOrientation(out), 1);
    EXPECT_EQ(debug().CountExact("EnumbDisplayDevices failed \n"), 1u);

    DisplayAdapter failing = Active(0);
    failing.settingsReadable = false;
    failing.settingsError = 31;
    Use({Active(0, true), failing, Inactive()});
    debug().Clear();
    EXPECT_EQ(Yol_GetMultiDisplayOrientation(out), 1);
    EXPECT_EQ(debug().CountExact(
                  "[Yol_GetMultiDisplayOrientation] : EnumDisplaySettings failed. (31) \n"),
              1u);
    // An inactive adapter leaves no error, hence no line.
    Use({Active(0, true), Inactive()});
    debug().Clear();
    EXPECT_EQ(Yol_GetMultiDisplayOrientation(out), 1);
    EXPECT_TRUE(debug().Messages().empty());
    EXPECT_EQ(Yol_GetMultiDisplayOrientation(nullptr), 0);
}

}  // namespace
}  // namespace yol
