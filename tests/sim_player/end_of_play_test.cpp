#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "player/end_of_play.h"
#include "player/replay_player.h"
#include "player_test_support.h"
#include "support/own_temp_path.h"

namespace sim::player {
namespace {

using A = FingerAction;
using testing::PlayAll;

TEST(EndOfPlay, TheScriptIsCutAtTheEndWithEachFingerLiftedWhereItIs) {
    const ScriptBuild build = BuildTouchScript(std::vector<FingerStep>{
        {0, 100, 0, 0, A::Down},
        {0, 300, 100, 40, A::Move},
        {0, 400, 0, 0, A::Up},
        {1, 120, 10, 10, A::Down},
        {1, 150, 0, 0, A::Up},      // over before the end
        {2, 250, 50, 50, A::Down},  // comes down after it
    });
    ASSERT_TRUE(build.ok) << build.error;
    const TouchScript cut = EndScriptAt(build.script, 200);
    ASSERT_EQ(cut.strokes.size(), 2u);
    const Stroke& moving = cut.strokes[0];
    EXPECT_EQ(moving.upMs, 200u);
    EXPECT_DOUBLE_EQ(moving.PositionAt(200).x, 50);  // half way to its next step
    EXPECT_DOUBLE_EQ(moving.PositionAt(200).y, 20);
    EXPECT_EQ(cut.strokes[1].upMs, 150u);
    EXPECT_EQ(cut.LastStepMs(), 200u);
}

TEST(EndOfPlay, NothingIsSentPastTheEndButTheLiftFrame) {
    ManualClock clock;
    UsbController controller(ControllerFamily::Model84, clock);
    const auto parsed = scan::ParseRecording("0 01\n200 02\n210 03\n5000 04\n");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // A replay stops at the end; a script's player may send the one frame after it.
    auto replay = EndPlayAt(std::make_unique<ReplayPlayer>(parsed.transfers), 200, 0);
    EXPECT_EQ(PlayAll(*replay, controller).size(), 2u);
    auto withGrace = EndPlayAt(std::make_unique<ReplayPlayer>(parsed.transfers), 200, 100);
    const auto sent = PlayAll(*withGrace, controller);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back().tMs, 210u);
}

TEST(RecordingFilePlayer, PlaysALongRecordingAsItReadsIt) {
    const auto path = yol::testing::OwnTempPath("yol_recording_file_player.txt");
    {
        std::ofstream out(path);
        out << "# many lines\n";
        for (int t = 0; t < 20000; ++t)
            out << t << " 0A0B\n";
    }
    ManualClock clock;
    UsbController controller(ControllerFamily::Model84, clock);
    RecordingFilePlayer player(path);
    const auto sent = PlayAll(player, controller);
    EXPECT_EQ(sent.size(), 20000u);
    EXPECT_EQ(sent.back().tMs, 19999u);
    EXPECT_TRUE(player.Error().empty());
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace sim::player
