// A finger on a simulated controller that sends ready points becomes the touch and mouse input
// the operating system's own reader takes from the driver's collections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/hid/hid_class.h"
#include "support/device_rig.h"
#include "yol/reports.h"
#include "yol/work_mode.h"
#include "yolusb/driver_context.h"

namespace pipeline_test {
namespace {

struct SystemReport {
    std::uint16_t usage;
    std::vector<std::uint8_t> bytes;
};

class EndToEnd : public ::testing::Test {
  protected:
    void Boot(platform::WindowsVersion version,
              sim::ControllerFamily family = sim::ControllerFamily::PointFrame) {
        rig_ = std::make_unique<yol::testing::DeviceRig>(yol::testing::OptionsFor(version));
        machine_ = &rig_->Machine();
        device_ = &rig_->Attach(family);
    }

    yolusb::DEVICE_CONTEXT& Context() { return rig_->DriverRecord(); }

    // Touches as the controller streams them, 10 ms apart, then what the system read.
    std::vector<SystemReport> Play(const std::vector<std::vector<sim::PointContact>>& frames) {
        Machine().Component<platform::hid::HidClass>().ClearSystemInput();
        for (const auto& contacts : frames) {
            device_->Controller().PushPointFrame(contacts);
            machine_->Clock().Sleep(10);
        }
        return SystemReports();
    }
    // A legacy finger held for `frames` packets at raw (x, y), then lifted. The controller marks
    // the first packet 0x81 and the others 0x82.
    std::vector<SystemReport> PlayLegacy(int frames, std::uint16_t rawX, std::uint16_t rawY,
                                         std::uint8_t first = 0x81, std::uint8_t held = 0x82) {
        Machine().Component<platform::hid::HidClass>().ClearSystemInput();
        for (int i = 0; i < frames; ++i) {
            device_->Controller().PushLegacyTouch(i == 0 ? first : held, rawX, rawY);
            machine_->Clock().Sleep(10);
        }
        device_->Controller().PushLegacyTouch(0x84, rawX, rawY);
        machine_->Clock().Sleep(10);
        return SystemReports();
    }
    platform::Machine& Machine() { return *machine_; }

    std::vector<SystemReport> SystemReports() {
        auto& hid = machine_->Component<platform::hid::HidClass>();
        std::vector<SystemReport> reports;
        for (const auto& r : hid.SystemInput()) {
            reports.push_back({r.usage, {r.Bytes().begin(), r.Bytes().end()}});
        }
        return reports;
    }

    std::unique_ptr<yol::testing::DeviceRig> rig_;
    platform::Machine* machine_ = nullptr;
    sim::SimUsbDevice* device_ = nullptr;
};

TEST_F(EndToEnd, TwoFingersOnWindows10BecomeTouchBursts) {
    Boot({10, 0, 19045});
    const auto& ctx = Context();
    if (!ctx.frame.family.ready)
        GTEST_SKIP() << "this controller's bring-up does not run in the driver yet";
    ASSERT_EQ(ctx.frame.workMode, static_cast<std::uint8_t>(yol::WorkMode::Touch));
    const int maxPoints = ctx.frame.blocks.screen.MaxPoints;
    ASSERT_GE(maxPoints, 2);

    const auto reports = Play({{{0, 1000, 2000, 40, true}, {1, 20000, 15000, 40, true}},
                               {{0, 1000, 2000, 40, false}, {1, 20000, 15000, 40, false}},
                               {{0, 1000, 2000, 40, false}, {1, 20000, 15000, 40, false}}});
    ASSERT_EQ(reports.size(), 2u * static_cast<std::size_t>(maxPoints));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto slot = i % static_cast<std::size_t>(maxPoints);
        ASSERT_EQ(reports[i].usage, 0x04);  // the touch screen collection
        ASSERT_EQ(reports[i].bytes.size(), 12u);
        EXPECT_EQ(reports[i].bytes[2], slot);
        EXPECT_EQ(reports[i].bytes[11], slot == 0 ? maxPoints : 0);
        const bool down = i < static_cast<std::size_t>(maxPoints) && slot < 2;
        EXPECT_EQ(reports[i].bytes[1], down ? 7 : 6) << i;
    }
}

TEST_F(EndToEnd, LegacyFingerOnWindows10IsOneContact) {
    Boot({10, 0, 19045}, sim::ControllerFamily::Legacy);
    ASSERT_EQ(Context().frame.family.ready, 1);
    ASSERT_EQ(Context().frame.workMode, static_cast<std::uint8_t>(yol::WorkMode::Touch));
    const auto reports = PlayLegacy(3, 1000, 2000);
    ASSERT_EQ(reports.size(), 4u);  // three down, one lift
    for (std::size_t i = 0; i < reports.size(); ++i) {
        ASSERT_EQ(reports[i].usage, 0x04);  // the touch screen collection
        ASSERT_EQ(reports[i].bytes.size(), 12u);
        EXPECT_EQ(reports[i].bytes[1], i < 3 ? 7 : 6);
        EXPECT_EQ(reports[i].bytes[2], 0);   // contact id
        EXPECT_EQ(reports[i].bytes[11], 1);  // contact count
        EXPECT_EQ(reports[i].bytes[3] | reports[i].bytes[4] << 8, 8000);
        EXPECT_EQ(reports[i].bytes[5] | reports[i].bytes[6] << 8, 16000);
    }
}

// Touch reports take any legacy status with the touch bits set for a finger down.
TEST_F(EndToEnd, OnWindows10ALegacyStatusWithTheTouchBitsIsAContact) {
    Boot({10, 0, 19045}, sim::ControllerFamily::Legacy);
    const auto reports = PlayLegacy(3, 1000, 2000, 0x01, 0x01);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.front().bytes[1], 7);
    EXPECT_EQ(reports.back().bytes[1], 6);
}

// On Vista the system never reads the contact count, so the legacy touchscreen stays a mouse, and
// mouse emulation takes only the controller's own statuses for a finger down: a tap shorter than
// the settle window clicks where it landed, while the same tap with status bytes that merely have
// the touch bits set is no touch at all.
TEST_F(EndToEnd, OnVistaALegacyTapClicksOnlyWithTheControllersTouchStatuses) {
    Boot({6, 0, 6002}, sim::ControllerFamily::Legacy);
    ASSERT_EQ(Context().frame.family.ready, 1);
    ASSERT_EQ(Context().frame.workMode, static_cast<std::uint8_t>(yol::WorkMode::Mouse));
    struct Case {
        std::uint8_t first;
        std::uint8_t held;
        bool clicks;
    };
    const Case cases[] = {{0x81, 0x82, true}, {0x01, 0x01, false}, {0x03, 0x02, false}};
    for (const Case& c : cases) {
        const auto reports = PlayLegacy(15, 2000, 1000, c.first, c.held);
        const std::string which =
            "statuses " + std::to_string(c.first) + "/" + std::to_string(c.held);
        if (!c.clicks) {
            EXPECT_TRUE(reports.empty()) << which;
            continue;
        }
        ASSERT_EQ(reports.size(), 2u) << which;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            ASSERT_EQ(reports[i].usage, 0x02);  // the mouse collection
            EXPECT_EQ(reports[i].bytes[1], i == 0 ? yol::MouseReport::kLeft : 0) << which;
            EXPECT_EQ(reports[i].bytes[2] | reports[i].bytes[3] << 8, 16000) << which;
            EXPECT_EQ(reports[i].bytes[4] | reports[i].bytes[5] << 8, 8000) << which;
        }
    }
}

TEST_F(EndToEnd, WithoutTheTouchReaderALegacyFingerMovesTheMouseAfterSettling) {
    // Before Windows 7 the system does not read the contact count, so the device stays a mouse.
    Boot({5, 1, 2600}, sim::ControllerFamily::Legacy);
    ASSERT_EQ(Context().frame.workMode, static_cast<std::uint8_t>(yol::WorkMode::Mouse));
    const auto reports = PlayLegacy(40, 2000, 2000);
    // Nothing in the first 300 ms; then the left button drags until the lift releases it.
    ASSERT_GE(reports.size(), 2u);
    ASSERT_LE(reports.size(), 10u);
    for (const auto& r : reports) {
        ASSERT_EQ(r.usage, 0x02);  // the mouse collection
        ASSERT_EQ(r.bytes.size(), 6u);
    }
    EXPECT_EQ(reports.front().bytes[1], yol::MouseReport::kLeft);
    EXPECT_EQ(reports.back().bytes[1], 0);
    EXPECT_EQ(reports.front().bytes[2] | reports.front().bytes[3] << 8, 16000);
}

TEST_F(EndToEnd, HoldOnOneTouchscreenRightClicksWhileAnotherStreamsIdleFrames) {
    // Before Windows 7 both devices stay mice, in pointer mode with the press-and-hold click.
    Boot({5, 1, 2600});
    sim::SimUsbDevice* other = &rig_->Attach();
    auto& hid = Machine().Component<platform::hid::HidClass>();
    hid.ClearSystemInput();
    const std::vector<sim::PointContact> held{{0, 16000, 16000, 40, true}};
    const std::vector<sim::PointContact> lifted{{0, 16000, 16000, 40, false}};
    const std::vector<sim::PointContact> idle;
    for (std::uint32_t t = 0; t <= 1500; t += 50) {
        device_->Controller().PushPointFrame(held);
        other->Controller().PushPointFrame(idle);
        Machine().Clock().Sleep(50);
    }
    device_->Controller().PushPointFrame(lifted);
    Machine().Clock().Sleep(50);
    other->Unplug();
    int rightClicks = 0;
    for (const auto& r : SystemReports()) {
        ASSERT_EQ(r.usage, 0x02);  // the mouse collection
        rightClicks += r.bytes[1] == yol::MouseReport::kRight;
    }
    EXPECT_EQ(rightClicks, 1);
}

}  // namespace
}  // namespace pipeline_test
