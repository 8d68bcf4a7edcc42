// The sample recording is what a point-frame controller sends for its scene, byte for byte: a
// replay of it must then give the reports of that scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controller/usb_controller.h"
#include "player/point_frame_player.h"
#include "scan/transfer_recording.h"

namespace yolsim {
namespace {

using sim::player::FingerAction;

TEST(SampleRecording, IsTheTapAndDragAPointFrameControllerSends) {
    std::ifstream in(std::filesystem::path(YOLSIM_SCENARIOS_DIR) / "point_frames_tap_and_drag.txt");
    std::stringstream text;
    text << in.rdbuf();
    const auto recording = sim::scan::ParseRecording(text.str());
    ASSERT_TRUE(recording.ok) << recording.error;

    const auto script = sim::player::BuildTouchScript(std::vector<sim::player::FingerStep>{
        {0, 100, 200, 150, FingerAction::Down},
        {0, 160, 0, 0, FingerAction::Up},
        {0, 400, 100, 300, FingerAction::Down},
        {0, 690, 390, 300, FingerAction::Move},
        {0, 700, 0, 0, FingerAction::Up},
    });
    ASSERT_TRUE(script.ok);
    sim::ManualClock clock;
    sim::UsbController controller(sim::ControllerFamily::PointFrame, clock);
    sim::player::PointFramePlayer player(script.script);
    std::vector<sim::scan::RecordedTransfer> sent;
    while (const auto t = player.NextMs()) {
        player.SendNext(controller);
        while (auto bytes = controller.TakeDataTransfer())
            sent.push_back({*t, std::move(*bytes)});
    }
    EXPECT_EQ(sim::scan::FormatRecording(sent), sim::scan::FormatRecording(recording.transfers));
}

}  // namespace
}  // namespace yolsim
