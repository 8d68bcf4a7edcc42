// Whiteboard key strip: rectangles from the key layout, key reports from touches that go down and
// up on one key, the band cut out of touch processing.
#include "yolusb/keystrip/key_strip.h"
#include "pipeline_fixture.h"

namespace pipeline_test {
namespace {

using yol::CentiFixed;

// One group of `keys` keys: gap 5, key 40 x 20 mm, r1 10, r2 0, r3 5 (d0 10, d3 5 on a bottom
// strip), on a 1000 x 600 mm screen.
yol::KeyLayout BottomStrip(std::uint8_t keys, bool doubled = false) {
    yol::KeyLayout layout{};
    layout.nLayoutIndex = 3;
    layout.nCountEdge = static_cast<std::uint8_t>(1 | 1 << 5 | (doubled ? 0x80 : 0));
    layout.stripLengths[0] = CentiFixed::FromParts(5, 0);
    layout.stripLengths[1] = CentiFixed::FromParts(40, 0);
    layout.stripLengths[2] = CentiFixed::FromParts(20, 0);
    layout.groups[0] = {keys,
                        {CentiFixed::FromParts(10, 0), CentiFixed{}, CentiFixed::FromParts(5, 0)}};
    return layout;
}

// Touch position of a point in millimetres on the 1000 x 600 mm screen.
std::int16_t X(int mm) {
    return static_cast<std::int16_t>(mm * 32767 / 1000);
}
std::int16_t Y(int mm) {
    return static_cast<std::int16_t>(mm * 32767 / 600);
}

class KeyStrip : public PipelineFixture {
  protected:
    void Build(const yol::KeyLayout& layout) {
        ctx_->frame.blocks.keyLayout = layout;
        built_ = yolusb::BuildKeyStrip(ctx_->frame.keyStrip, layout, ctx_->frame.blocks.screen);
    }
    std::vector<yolusb::KeyRect> Rects() {
        const yolusb::KeyStrip& strip = ctx_->frame.keyStrip;
        return {strip.rectangles, strip.rectangles + yolusb::KeyCount(strip.layout)};
    }
    static std::vector<Report> KeyReports(const std::vector<Report>& reports) {
        std::vector<Report> keys;
        for (const auto& r : reports) {
            if (r.id() == yol::kKeyReportId)
                keys.push_back(r);
        }
        return keys;
    }
    bool built_ = false;
};

TEST_F(KeyStrip, BottomStripPlacesKeysAlongTheBottomEdge) {
    Build(BottomStrip(3));
    ASSERT_TRUE(built_);
    EXPECT_TRUE(ctx_->frame.keyStrip.active);
    EXPECT_TRUE(DebugContains("Is whiteboard screen\n"));
    const auto rects = Rects();
    ASSERT_EQ(rects.size(), 3u);
    const int lefts[] = {10, 55, 100};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rects[i].left, lefts[i]);
        EXPECT_EQ(rects[i].right, lefts[i] + 40);
        EXPECT_EQ(rects[i].top, 575);
        EXPECT_EQ(rects[i].bottom, 595);
    }
    EXPECT_TRUE(DebugContains("DOWN:left:55  right:95   top:575  bottom:595...Index:1\n"));
}

TEST_F(KeyStrip, DoubledStripNumbersBottomRowUpAndTopRowDown) {
    Build(BottomStrip(3, true));
    const auto rects = Rects();
    ASSERT_EQ(rects.size(), 6u);
    const int lefts[] = {10, 55, 100, 100, 55, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rects[i].left, lefts[i]) << i;
        EXPECT_EQ(rects[i].top, i < 3 ? 575 : 5) << i;
    }
    EXPECT_TRUE(DebugContains("UP:left:10  right:50   top:5  bottom:25...Index:5\n"));
}

TEST_F(KeyStrip, NoKeyGroupsMeansNoStrip) {
    auto layout = BottomStrip(3);
    layout.nCountEdge &= ~0x1F;
    Build(layout);
    EXPECT_FALSE(built_);
    EXPECT_FALSE(ctx_->frame.keyStrip.active);
    EXPECT_EQ(ctx_->frame.keyStrip.rectangles, nullptr);
    EXPECT_TRUE(DebugContains("No WhiteBoard Buttons!\n"));
    // Touches in the would-be band are ordinary touches.
    const auto reports = Feed(PointFrame({{0, X(75), Y(585)}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].touch().y, Y(585));
}

TEST_F(KeyStrip, LayoutBeyondWhatTheStripHoldsIsCut) {
    auto layout = BottomStrip(255, true);
    layout.nCountEdge |= 0x1F;  // 31 groups claimed, five held
    for (auto& group : layout.groups)
        group = layout.groups[0];
    Build(layout);
    ASSERT_TRUE(built_);
    EXPECT_EQ(ctx_->frame.keyStrip.layout.nCount, 5);
    EXPECT_EQ(yolusb::KeyCount(ctx_->frame.keyStrip.layout), yolusb::kMaxStripKeys);
    // A lift on the last key still reports an index that fits the report.
    Feed(PointFrame({{0, X(10), Y(10)}}));
}

TEST_F(KeyStrip, DownAndUpOnOneKeySendsOneKeyReportAndNoTouch) {
    Build(BottomStrip(3));
    SetWorkMode(yol::WorkMode::Irm);
    std::vector<Report> all;
    for (const auto& frame : {PointFrame({{0, X(75), Y(585)}}), PointFrame({{0, X(76), Y(586)}}),
                              PointFrame({{0, X(76), Y(586), false}})}) {
        const auto reports = Feed(frame);
        all.insert(all.end(), reports.begin(), reports.end());
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id(), yol::kKeyReportId);
    EXPECT_EQ(all[0].bytes[1], 3);  // layout index
    EXPECT_EQ(all[0].bytes[2], 1);  // key index
    EXPECT_EQ(all[0].bytes.size(), 2048u);
    EXPECT_EQ(all[0].bytes[3], 0);
    EXPECT_TRUE(DebugContains(
        "^^^^^^^^^^^^^^^###send HID IRP to service, ReportID:64  nLayoutIndex;3  index:1\n"));
    EXPECT_EQ(ctx_->frame.keyStrip.pressedKey, -1);
}

TEST_F(KeyStrip, SlidingToAnotherKeySendsNothing) {
    Build(BottomStrip(3));
    SetWorkMode(yol::WorkMode::Irm);
    std::vector<Report> all;
    for (const auto& frame : {PointFrame({{0, X(75), Y(585)}}), PointFrame({{0, X(120), Y(585)}}),
                              PointFrame({{0, X(120), Y(585), false}})}) {
        const auto reports = Feed(frame);
        all.insert(all.end(), reports.begin(), reports.end());
    }
    EXPECT_TRUE(KeyReports(all).empty());
    EXPECT_EQ(ctx_->frame.keyStrip.pressedKey, -1);
}

TEST_F(KeyStrip, TouchModeLiftsABandTouchAndStretchesTheRest) {
    Build(BottomStrip(3));
    // Landing on a key: the only touch report is the lift that takes it out of touch processing.
    const auto onKey = Feed(PointFrame({{0, X(75), Y(585)}}));
    ASSERT_EQ(onKey.size(), 1u);
    EXPECT_EQ(onKey[0].touch().flags, yol::TouchRecord::kLifted);
    Feed(PointFrame({{0, X(75), Y(585), false}}));

    // Above the band the y axis is stretched by 600 / 575 (band thickness 25 mm).
    const auto above = Feed(PointFrame({{0, X(500), 20000}}));
    ASSERT_EQ(above.size(), 1u);
    EXPECT_EQ(above[0].touch().flags, 7);
    EXPECT_EQ(above[0].touch().y, static_cast<int>(20000 * 600.0 / 575.0));
    EXPECT_EQ(above[0].touch().x, X(500));
}

TEST_F(KeyStrip, RescaleByEdge) {
    struct Case {
        std::uint8_t edgeBits;  // bits 5-7 of byte 1
        std::int32_t x, y, wantX, wantY;
    };
    // Band 25 mm: on 600 mm, 25 * 32767 / 600 = 1365; on 1000 mm (key width 40 + d0 5 + d1 0 = 45
    // for side strips), 45 * 32767 / 1000 = 1474.
    const Case cases[] = {
        {0 << 5, 100, 10000, 100, static_cast<std::int32_t>((10000 - 1365) * 600.0 / 575)},
        {1 << 5, 100, 10000, 100, static_cast<std::int32_t>(10000 * 600.0 / 575)},
        {2 << 5, 10000, 100, static_cast<std::int32_t>((10000 - 1474) * 1000.0 / 955), 100},
        {3 << 5, 10000, 100, static_cast<std::int32_t>(10000 * 1000.0 / 955), 100},
        {0x80 | 1 << 5, 100, 10001, 100, static_cast<std::int32_t>((10001 - 1365) * 600.0 / 550)},
    };
    for (const Case& c : cases) {
        auto layout = BottomStrip(3);
        layout.nCountEdge = static_cast<std::uint8_t>(1 | c.edgeBits);
        Build(layout);
        yol::TouchPoint entry{};
        entry.x = c.x;
        entry.y = c.y;
        EXPECT_TRUE(yolusb::RescaleOutsideKeyStrip(ctx_->frame.keyStrip, entry));
        EXPECT_EQ(std::int32_t{entry.x}, c.wantX) << int(c.edgeBits);
        EXPECT_EQ(std::int32_t{entry.y}, c.wantY) << int(c.edgeBits);
    }
}

TEST_F(KeyStrip, BandAsWideAsTheScreenLeavesTheEntryAlone) {
    auto layout = BottomStrip(3);
    layout.stripLengths[2] = CentiFixed::FromParts(250, 0);  // key height 250 mm
    layout.nCountEdge |= 0x80;  // doubled: two 255 mm bands leave nothing of 500 mm
    SetScreen(10, 1000, 500);
    Build(layout);
    yol::TouchPoint entry{};
    entry.y = 1234;
    EXPECT_FALSE(yolusb::RescaleOutsideKeyStrip(ctx_->frame.keyStrip, entry));
    EXPECT_EQ(std::int32_t{entry.y}, 1234);
}

}  // namespace
}  // namespace pipeline_test
