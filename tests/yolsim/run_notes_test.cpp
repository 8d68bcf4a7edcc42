// The notes a run gives name what went wrong, from what the driver logged and the plan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "runner.h"
#include "scenario_files.h"
#include "support/own_temp_path.h"

namespace yolsim {
namespace {

// Runs one scenario with its files looked up under baseDir and gives back only what went to the
// status stream, where the notes are written; the report lines are thrown away. The run must still
// end with 0, so a note never fails a run by itself.
std::string StatusOf(const std::string& scenario, const std::filesystem::path& baseDir) {
    std::ostringstream out, status;
    RunOptions options;
    options.baseDir = baseDir;
    options.status = &status;
    EXPECT_EQ(RunScenario(ParseScenario(scenario), out, options), 0);
    return status.str();
}

// Builds a folder holding a replay file with no transfer and a copy of a sample point-frame
// recording, then plays each case against it and looks for its note.
TEST(RunNotes, EachNamesWhatWentWrong) {
    const auto dir = yol::testing::OwnTempPath("yolsim_notes");
    std::filesystem::create_directories(dir);
    // The empty-replay case expects this file, whose one line starts with #, to hold no transfer.
    std::ofstream(dir / "empty.txt") << "# a recording without a transfer\n";
    // overwrite_existing lets the copy succeed when a folder from an earlier run is still there.
    std::filesystem::copy_file(test_files::kScenarios / "point_frames_tap_and_drag.txt",
                               dir / "points.txt",
                               std::filesystem::copy_options::overwrite_existing);
    // One finger down at 100 ms and up at 300 ms, added to the devices that need touches to send.
    const char* kTap = R"("touches": [{"t_ms": 100, "x_mm": 100, "y_mm": 100, "action": "down"},
                                      {"t_ms": 300, "action": "up"}])";
    const struct {
        const char* name;
        std::string scenario;
        const char* note;
    } cases[] = {
        {"a 0x86 panel refused for its light count",
         std::string(R"({"devices": [{"name": "p", "product_id": "0x86",
                         "screen_property": {"HorizontalLight": 2000}, )") +
             kTap + "}]}",
         "produced no report: its driver's bring-up failed (it "
         "logged \"SetupModel86...light counts 2000 x 84 (frame of 2603 bytes) do not fit the "
         "engine\")"},
        {"an empty replay file", R"({"devices": [{"name": "r", "replay": "empty.txt"}]})",
         "empty.txt holds no transfer: the controller sends nothing"},
        {"touches after the end",
         R"({"duration_ms": 400, "devices": [{"name": "t", "touches": [
             {"t_ms": 900, "x_mm": 100, "y_mm": 100, "action": "down"},
             {"t_ms": 1000, "action": "up"}]}]})",
         "t: finger 0 at 900 ms comes after the end of play at 400 ms"},
        {"a recording running past the end",
         R"({"duration_ms": 200, "devices": [{"name": "r", "replay": "points.txt"}]})",
         "the transfers after it are not sent"},
        {"point frames played into a 0x84 controller",
         R"({"devices": [{"name": "b", "product_id": "0x84", "replay": "points.txt"}]})",
         "its engine reads frames of 456 bytes and refused the last transfer of 64: the "
         "recording holds point frames, which a family 84 controller does not send"},
        {"a product id whose frames the driver does not read",
         std::string(R"({"devices": [{"name": "u", "product_id": "0x90", )") + kTap + "}]}",
         "the driver turns no frame of product id 0x0090 into touches"},
    };
    // SCOPED_TRACE names the case in any failure, since the notes are long and alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string status = StatusOf(c.scenario, dir);
        EXPECT_NE(status.find(c.note), std::string::npos) << status;
        // Each case must get its own note and not the general notes about touches missing from the
        // screen or an unknown product id.
        EXPECT_EQ(status.find("are the touches on the screen?"), std::string::npos) << status;
        EXPECT_EQ(status.find("unknown product id"), std::string::npos) << status;
    }
    // Removed only after the last case, since the replay cases read files from it.
    std::filesystem::remove_all(dir);
}

// Only the family is given; parsing must fill in product id 0x85 from it, the status must name
// both, and no "note:" may appear, since nothing went wrong.
TEST(RunNotes, AFamilyBringsItsProductIdAndItsTouchesReport) {
    const Scenario scenario = ParseScenario(R"({"devices": [{"name": "touchscreen1",
        "family": "85", "touches": [{"t_ms": 100, "x_mm": 100, "y_mm": 100, "action": "down"},
                                    {"t_ms": 300, "action": "up"}]}]})");
    EXPECT_EQ(scenario.devices[0].productId, 0x85);
    std::ostringstream out, status;
    RunOptions options;
    options.status = &status;
    ASSERT_EQ(RunScenario(scenario, out, options), 0);
    EXPECT_NE(status.str().find("family 85, product id 0x0085"), std::string::npos) << status.str();
    EXPECT_EQ(status.str().find("note:"), std::string::npos) << status.str();
    // The family's touches come out as touch report lines.
    EXPECT_NE(out.str().find("\"report\":\"touch\""), std::string::npos);
}

}  // namespace
}  // namespace yolsim
