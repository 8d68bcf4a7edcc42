// The right-click repair at start, against a product 0x81 controller whose firmware keeps the
// settings and answers the library's commands in feature report 0xAA.
#include "helper_machine.h"
#include "support/packed_value.h"

namespace touchhelper::testing {
namespace {

// The controller command counted as a settings write, and the one the stall faults are aimed at.
constexpr std::uint8_t kSetDriverConfigCode = 0x4D;

// All fields other than the three right-click ones keep their defaults, which the first test
// checks through BeepFrequency.
yol::DriverConfig WithRightClick(std::uint8_t enable, std::uint32_t time, std::uint32_t area) {
    yol::DriverConfig settings = yol::DefaultDriverConfig();
    settings.EnableRightClick = enable;
    settings.RightClickTime = time;
    settings.RightClickArea = area;
    return settings;
}

class RepairTest : public HelperMachine {
  protected:
    // OnWindows(6, 1) takes the default build, 7601, so the helper reports windows7_ as true here.
    explicit RepairTest(platform::MachineOptions options = OnWindows(6, 1))
        : HelperMachine(options) {}

    // This reads the settings block from the controller's firmware, meaning what was actually
    // stored rather than what was sent.
    yol::DriverConfig Stored() {
        return standard_->Controller().Block<yol::DriverConfig>(sim::BlockId::DriverConfig);
    }
    // Only commands the controller received are counted; a stalled command never appears here.
    std::size_t SettingsWrites() {
        std::size_t writes = 0;
        for (const auto& command : standard_->Controller().ReceivedCommands()) {
            writes += command.code == kSetDriverConfigCode ? 1 : 0;
        }
        return writes;
    }
};

// A block erased to all 0xFF on Windows 7 becomes enabled with a time of 100 and an area of 100.
TEST_F(RepairTest, ErasedBlockBecomesTheWindows7RightClick) {
    AttachFirmware(WithRightClick(0xFF, 0xFFFFFFFF, 0xFFFFFFFF));
    StartHelper();
    ASSERT_TRUE(windows7_);
    const auto stored = Stored();
    EXPECT_EQ(enginetest::ValueOf(stored.EnableRightClick), 1);
    EXPECT_EQ(enginetest::ValueOf(stored.RightClickTime), 100u);
    EXPECT_EQ(enginetest::ValueOf(stored.RightClickArea), 100u);
    EXPECT_EQ(enginetest::ValueOf(stored.BeepFrequency),
              enginetest::ValueOf(yol::DefaultDriverConfig().BeepFrequency));  // the rest stays
}

// Enabled, 700 and 9 count as valid, so no write is sent at all.
TEST_F(RepairTest, AGoodBlockIsLeftAlone) {
    AttachFirmware(WithRightClick(1, 700, 9));
    StartHelper();
    EXPECT_EQ(SettingsWrites(), 0u);
    EXPECT_EQ(enginetest::ValueOf(Stored().RightClickTime), 700u);
}

// The fault stalls only the first settings write, and the second attempt stores 100. At least 100
// ms of machine time pass between starting the helper and the check.
TEST_F(RepairTest, AFailedWriteIsTriedOnceMoreAfterAPause) {
    auto& device = AttachFirmware(WithRightClick(0, 0, 0));
    device.Controller().InjectFault(
        sim::Fault::Of(sim::FaultKind::StallCommand, 1).ForCode(kSetDriverConfigCode));
    const auto before = machine_.Clock().Now();
    StartHelper();
    EXPECT_EQ(enginetest::ValueOf(Stored().RightClickTime), 100u);
    EXPECT_GE(machine_.Clock().Now() - before, 100u);
}

// With two stalls both attempts are lost, and no third attempt follows, so the block keeps its 0.
TEST_F(RepairTest, OnlyOneRetry) {
    auto& device = AttachFirmware(WithRightClick(0, 0, 0));
    device.Controller().InjectFault(
        sim::Fault::Of(sim::FaultKind::StallCommand, 2).ForCode(kSetDriverConfigCode));
    StartHelper();
    EXPECT_EQ(enginetest::ValueOf(Stored().RightClickTime), 0u);
    EXPECT_EQ(SettingsWrites(), 0u);  // both writes stalled: the controller took neither
}

class RepairBeforeWindows7Test : public RepairTest {
  protected:
    RepairBeforeWindows7Test() : RepairTest(OnWindows(6, 0, 6002)) {}
};

// On build 6002 a blank 0/0/0 block becomes 1/1000/8; the same block becomes a time of 100 on
// Windows 7.
TEST_F(RepairBeforeWindows7Test, BlankBlockBecomesTheClassicRightClick) {
    AttachFirmware(WithRightClick(0, 0, 0));
    StartHelper();
    ASSERT_FALSE(windows7_);
    const auto stored = Stored();
    EXPECT_EQ(enginetest::ValueOf(stored.EnableRightClick), 1);
    EXPECT_EQ(enginetest::ValueOf(stored.RightClickTime), 1000u);
    EXPECT_EQ(enginetest::ValueOf(stored.RightClickArea), 8u);
}

}  // namespace
}  // namespace touchhelper::testing
