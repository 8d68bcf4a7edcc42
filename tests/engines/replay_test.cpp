#include "scan/transfer_recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model84_rig.h"

namespace enginetest {
namespace {

using sim::scan::ParseRecording;
using sim::scan::RecordedTransfer;
using sim::scan::Scene;
using sim::scan::TouchDisc;

TEST(Replay, ARecordedSceneGivesTheSameContactsAsTheScene) {
    for (const auto& [lx, ly, model] :
         {std::tuple{96, 54, kModelE}, std::tuple{160, 92, kModelL}}) {
        Model84Rig live(ScreenWithLights(lx, ly), model, 5);
        Model84Rig replayed(ScreenWithLights(lx, ly), model, 5);
        const Scene scene{
            {TouchDisc{120, 90, 7.5, 90, 30, 0, 300}, TouchDisc{350, 200, 7.5, -40, 0, 50, 400}}};
        const std::vector<RecordedTransfer> recording =
            sim::scan::RecordScene(live.Geometry(), scene, 0, 500, 10);
        const std::string text = "# two fingers\n" + sim::scan::FormatRecording(recording);
        const sim::scan::RecordingParse parsed = ParseRecording(text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        ASSERT_EQ(parsed.transfers, recording);

        int framesWithContacts = 0;
        for (const RecordedTransfer& transfer : parsed.transfers) {
            ASSERT_EQ(live.FeedScene(scene, transfer.timeMs),
                      yolusb::engines::FrameOutcome::Processed);
            ASSERT_EQ(replayed.Feed(transfer.bytes), yolusb::engines::FrameOutcome::Processed);
            const std::vector<Contact> a = live.Contacts();
            const std::vector<Contact> b = replayed.Contacts();
            ASSERT_EQ(a.size(), b.size()) << "at " << transfer.timeMs << " ms";
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].slot, b[i].slot);
                EXPECT_EQ(a[i].x, b[i].x);
                EXPECT_EQ(a[i].y, b[i].y);
            }
            framesWithContacts += !a.empty();
        }
        EXPECT_GT(framesWithContacts, 30);
    }
}

TEST(Replay, MalformedLinesRefuseTheWholeRecording) {
    struct Case {
        std::string text;
        bool ok;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"# only a comment\n\n10 0a0B\r\n", true, ""},
        {"10 00\nx 00\n", false, "line 2: bad time"},
        {"-1 00\n", false, "line 1: bad time"},
        {"4294967296 00\n", false, "line 1: bad time"},
        {"10\n", false, "line 1: expected a time"},
        {"10 0A0\n", false, "line 1: the bytes need an even"},
        {"10 0G\n", false, "line 1: bad hex digit"},
        {"10 0A 0BC\n", false, "line 1: bad hex digit"},
        {"20 00\n10 00\n", false, "line 2: time earlier"},
        {"0 " + std::string(2 * sim::scan::kMaxRecordedTransferBytes + 2, '0') + "\n", false,
         "line 1: transfer longer"},
        // Times stop at the 24 hours of a touch script, never wrapping.
        {"86400000 00\n", true, ""},
        {"# late\n86400001 00\n", false, "line 2: time 86400001 ms is past the 86400000 ms"},
        // A line of any length is refused without being held whole, its bytes shown escaped.
        {"0 00\n1 " + std::string(1 << 20, 'A') + "\n", false, "line 2: longer than"},
        {"\x1b[2J 00\n", false, "line 1: bad time \"\\x1B[2J\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const sim::scan::RecordingParse parsed = ParseRecording(c.text);
        EXPECT_EQ(parsed.ok, c.ok);
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
        if (!c.ok) {
            EXPECT_TRUE(parsed.transfers.empty());
        }
    }
    const sim::scan::RecordingParse good = ParseRecording(cases[0].text);
    ASSERT_EQ(good.transfers.size(), 1u);
    EXPECT_EQ(good.transfers[0], (RecordedTransfer{10, {0x0A, 0x0B}}));
}

}  // namespace
}  // namespace enginetest
