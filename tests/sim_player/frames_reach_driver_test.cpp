// Scene players on controllers plugged into a machine with the USB driver: every transfer reaches
// the driver's continuous reader at its virtual time. The driver is put in its debug work mode,
// where each transfer it reads comes back as a raw-frame report on the vendor collection.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/hid/hid_class.h"
#include "platform/hid/hid_file.h"
#include "player/clocked_player.h"
#include "player/player_for_family.h"
#include "player/replay_player.h"
#include "player_test_support.h"
#include "support/device_rig.h"

namespace sim::player {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

struct RawFrame {
    std::uint64_t atMs;
    std::vector<std::uint8_t> transfer;
};

// Reads the vendor collection as a program would, keeping each raw frame with its arrival time.
class RawFrameReader {
  public:
    RawFrameReader(DeviceRig& f) : machine_(f.Machine()) {
        HANDLE h = f.Open(f.VendorPath(), FILE_READ_ATTRIBUTES);
        std::uint8_t debug[64] = {0x55, 1, 0xF5, 0};
        EXPECT_TRUE(HidD_SetFeature(h, debug, sizeof debug));
        CloseHandle(h);
        auto collection =
            machine_.Component<platform::hid::HidClass>().FindCollection(f.VendorPath());
        file_ = std::make_shared<platform::hid::HidFile>(collection, GENERIC_READ, true,
                                                         machine_.Clock());
        file_->SetSink([this](const std::uint8_t* report, std::size_t length) {
            if (length < 2048 || report[0] != 0x36)
                return;
            const std::size_t n = std::min<std::size_t>(report[2046] << 8 | report[2047], 2045);
            std::lock_guard lock(mutex_);
            frames_.push_back({machine_.Clock().Now(), {report + 1, report + 1 + n}});
        });
        collection->AddReader(file_);
    }
    std::vector<RawFrame> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    platform::Machine& machine_;
    std::shared_ptr<platform::hid::HidFile> file_;
    std::mutex mutex_;
    std::vector<RawFrame> frames_;
};

// One scene on each kind of controller: point frames, legacy packets and scan frames.
class FamilysScene : public ::testing::TestWithParam<yol::testing::TestDevice> {};

TEST_P(FamilysScene, ArrivesAtTheDriverAtItsTimes) {
    const ControllerFamily family = GetParam().family;
    DeviceRig f(OptionsFor(10, 0));
    SimUsbDevice& device = f.Attach(family, GetParam().productId);
    RawFrameReader reader(f);
    const ScriptBuild build =
        BuildTouchScript(std::vector<FingerStep>{{0, 20, 100, 100, FingerAction::Down},
                                                 {0, 40, 150, 120, FingerAction::Move},
                                                 {0, 60, 0, 0, FingerAction::Up}});
    ASSERT_TRUE(build.ok);

    // What the player sends, played by hand on a twin controller.
    ManualClock twinClock;
    UsbController twin(family, twinClock);
    twin.SetBlock(BlockId::ScreenProperty, device.Controller().ScreenProperty());
    const auto expected = testing::PlayAll(*MakeScriptPlayer(family, build.script, 80), twin);
    ASSERT_FALSE(expected.empty());

    const std::uint64_t start = f.Machine().Clock().Now();
    {
        ClockedPlayer player(f.Machine(), device.Controller(),
                             MakeScriptPlayer(family, build.script, 80));
        player.Join();
        EXPECT_EQ(player.TransfersSent(), expected.size());
    }
    const auto frames = reader.Frames();
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].atMs - start, expected[i].tMs) << i;
        if (family != ControllerFamily::Legacy) {  // the driver rewrites legacy packets first
            EXPECT_EQ(frames[i].transfer, expected[i].bytes) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FamilysScene,
                         ::testing::Values(yol::testing::devices::kPointFrame,
                                           yol::testing::devices::kLegacy,
                                           yol::testing::devices::kModel84),
                         yol::testing::DeviceName{});

TEST(FramesReachDriver, ReplayedTransfersArriveAtTheirRecordedTimes) {
    DeviceRig f(OptionsFor(6, 1));
    SimUsbDevice& device = f.Attach(ControllerFamily::Model84);
    RawFrameReader reader(f);
    const auto recording = scan::ParseRecording("5 0102\n# a gap\n250 AABBCC\n251 00\n");
    ASSERT_TRUE(recording.ok);

    const std::uint64_t start = f.Machine().Clock().Now();
    ClockedPlayer player(f.Machine(), device.Controller(),
                         std::make_unique<ReplayPlayer>(recording.transfers));
    player.Join();
    const auto frames = reader.Frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].atMs - start, 5u);
    EXPECT_EQ(frames[0].transfer, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(frames[1].atMs - start, 250u);
    EXPECT_EQ(frames[1].transfer, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(frames[2].atMs - start, 251u);
}

TEST(FramesReachDriver, StoppingAPlayerEndsItBeforeItsNextTransfer) {
    DeviceRig f(OptionsFor(10, 0));
    SimUsbDevice& device = f.Attach(ControllerFamily::Model84);
    RawFrameReader reader(f);
    ClockedPlayer player(f.Machine(), device.Controller(),
                         MakeScriptPlayer(ControllerFamily::Model84, {}, 1000000));
    f.Machine().Clock().Sleep(35);  // frames at 0, 10, 20 and 30
    player.Stop();
    player.Join();
    EXPECT_EQ(player.TransfersSent(), 4u);
    EXPECT_EQ(reader.Frames().size(), 4u);
}

}  // namespace
}  // namespace sim::player
