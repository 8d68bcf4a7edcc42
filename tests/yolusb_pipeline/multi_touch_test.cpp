// Multi-touch bursts from a controller that sends ready points, and the Windows 8 edge stretch.
#include <cstdio>
#include <string>
#include <vector>

#include "pipeline_fixture.h"
#include "yolusb/pipeline/pipeline.h"

namespace pipeline_test {
namespace {

class MultiTouch : public PipelineFixture {};

TEST_F(MultiTouch, TwoFingersSendFullBurstsThenOneLiftBurstThenNothing) {
    const auto down = Feed(PointFrame({{0, 1000, 2000}, {1, 20000, 15000}}));
    ASSERT_EQ(down.size(), 10u);
    for (std::size_t i = 0; i < down.size(); ++i) {
        const auto r = down[i].touch();
        EXPECT_EQ(down[i].bytes.size(), 12u);
        EXPECT_EQ(r.reportId, yol::kTouchReportId);
        EXPECT_EQ(r.contactId, i);
        EXPECT_EQ(r.contactCount, i == 0 ? 10 : 0);
        EXPECT_EQ(r.flags, i < 2 ? 7 : 6) << i;
    }
    EXPECT_EQ(down[1].touch().x, 20000);
    EXPECT_EQ(down[1].touch().y, 15000);

    const auto lift = Feed(PointFrame({{0, 1000, 2000, false}, {1, 20000, 15000, false}}));
    ASSERT_EQ(lift.size(), 10u);
    EXPECT_EQ(lift[0].touch().contactCount, 10);
    for (const auto& r : lift)
        EXPECT_EQ(r.touch().flags, yol::TouchRecord::kLifted);
    EXPECT_EQ(lift[1].touch().x, 20000);

    EXPECT_TRUE(Feed(PointFrame({{0, 1000, 2000, false}, {1, 20000, 15000, false}})).empty());
}

// Each report sent writes one debug message, the line printf makes of its fields.
TEST_F(MultiTouch, EveryReportSentWritesItsDebugLine) {
    machine_.DebugOutput().Clear();
    std::vector<Report> sent = Feed(PointFrame({{0, 0, 32767}, {1, 20000, 5}}));
    const auto lift = Feed(PointFrame({{0, 0, 32767, false}, {1, 20000, 5, false}}));
    sent.insert(sent.end(), lift.begin(), lift.end());
    ASSERT_EQ(sent.size(), 20u);

    std::vector<std::string> lines;
    for (const platform::DebugMessage& message : machine_.DebugOutput().Messages()) {
        if (message.text.starts_with("TranslateIRMTouchReportToHID"))
            lines.push_back(message.text);
    }
    ASSERT_EQ(lines.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Touch r = sent[i].touch();
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "TranslateIRMTouchReportToHID...send data,state:%d, X:%d  Y:%d, "
                      "actualCount:%d  pointID:%d\n",
                      r.flags, r.x, r.y, r.contactCount, r.contactId);
        EXPECT_EQ(lines[i], expected) << i;
    }
}

TEST_F(MultiTouch, SingleFingerReportsItsOwnSlotWithCountOne) {
    for (int frame = 0; frame < 2; ++frame) {
        const auto reports = Feed(PointFrame({{2, 5000, 6000}}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].touch().contactId, 2);
        EXPECT_EQ(reports[0].touch().contactCount, 1);
        EXPECT_EQ(reports[0].touch().flags, 7);
    }
    const auto lift = Feed(PointFrame({{2, 5000, 6000, false}}));
    ASSERT_EQ(lift.size(), 1u);
    EXPECT_EQ(lift[0].touch().flags, 6);
    EXPECT_EQ(lift[0].touch().contactId, 2);
    EXPECT_TRUE(Feed(PointFrame({{2, 5000, 6000, false}})).empty());
}

TEST_F(MultiTouch, NoPendingReadDropsReportsButTheLiftStillHappensOnce) {
    recording_ = false;
    Feed(PointFrame({{0, 1000, 2000}}));
    recording_ = true;
    // The table advanced although nothing was read: this frame is the lift, the next is silent.
    EXPECT_EQ(Feed(PointFrame({{0, 1000, 2000, false}})).size(), 1u);
    EXPECT_TRUE(Feed(PointFrame({{0, 1000, 2000, false}})).empty());
}

TEST_F(MultiTouch, ReportsCarryInvertedAxesByOrigin) {
    struct Case {
        std::uint8_t origin;
        std::uint16_t x;
        std::uint16_t y;
    };
    for (const Case c :
         {Case{1, 1000, 2000}, Case{2, 31767, 2000}, Case{3, 1000, 30767}, Case{4, 31767, 30767}}) {
        SetScreen(10, 1000, 600, c.origin);
        const auto reports = Feed(PointFrame({{0, 1000, 2000}}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].touch().x, c.x) << int(c.origin);
        EXPECT_EQ(reports[0].touch().y, c.y) << int(c.origin);
        Feed(PointFrame({{0, 1000, 2000, false}}));
    }
}

TEST_F(MultiTouch, RawDataModeOfTheLegacyControllerSendsItsUnmappedPoint) {
    SetProduct(0x01);
    SetWorkMode(yol::WorkMode::RawData);
    const auto reports = Feed(LegacyFrame(0x81, 100, 200));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].touch().flags, 0x81);
    EXPECT_EQ(reports[0].touch().x, 800);
    EXPECT_EQ(reports[0].touch().y, 1600);
    EXPECT_EQ(reports[0].touch().contactCount, 1);
}

// The edge stretch works in light units of the engine's grid.
class EdgeStretch : public PipelineFixture {
  protected:
    EdgeStretch(platform::WindowsVersion v)
        : PipelineFixture(sim::ControllerFamily::PointFrame, v) {
        auto& head = ctx_->frame.engineState.head;
        head.nX = 101;  // W = 100 lights
        head.nY = 61;   // H = 60 lights
        head.scaleX = 32767.0 / 100;
        head.scaleY = 32767.0 / 60;
        head.outState[0] = 1;
    }
    // Places entry 0 at (gx, gy) lights and returns where the stretch leaves it, in lights.
    std::pair<double, double> Stretch(double gx, double gy) {
        auto& head = ctx_->frame.engineState.head;
        current_[0].x = static_cast<std::int32_t>(gx * head.scaleX + 0.5);
        current_[0].y = static_cast<std::int32_t>(gy * head.scaleY + 0.5);
        yolusb::StretchEdgePoints(ctx_->frame, 1, 2.0, 1.0);
        return {current_[0].x / head.scaleX, current_[0].y / head.scaleY};
    }
};

class EdgeStretchWin7 : public EdgeStretch {
  protected:
    EdgeStretchWin7() : EdgeStretch({6, 1, 7601}) {}
};
class EdgeStretchWin8 : public EdgeStretch {
  protected:
    EdgeStretchWin8() : EdgeStretch({6, 2, 9200}) {}
};

TEST_F(EdgeStretchWin7, LeavesContactsAlone) {
    const auto [gx, gy] = Stretch(98.5, 10);
    EXPECT_NEAR(gx, 98.5, 0.01);
    EXPECT_NEAR(gy, 10, 0.01);
}

TEST_F(EdgeStretchWin8, PushesContactsOutwardNearEachEdge) {
    struct Case {
        double gx, gy, wantX, wantY;
    };
    const Case cases[] = {
        {98.5, 10, 99.5, 10},  // right edge, outside the middle third
        {98.5, 30, 100, 30},   // right edge, middle third: half a light more, capped at W
        {50, 58.5, 50, 59.5},  // bottom edge
        {3, 30, 2, 30},        // left edge
        {50, 3, 50, 2},        // top edge
        {50, 30, 50, 30},      // inside
        {98.5, 3, 98.5, 3},    // right edge but too near a corner
    };
    for (const Case& c : cases) {
        const auto [gx, gy] = Stretch(c.gx, c.gy);
        EXPECT_NEAR(gx, c.wantX, 0.01) << c.gx << "," << c.gy;
        EXPECT_NEAR(gy, c.wantY, 0.01) << c.gx << "," << c.gy;
    }
}

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

TEST_F(MultiTouch, PointOutsideTheCalibratedAreaRepeatsThePreviousSlot) {
    ctx_->frame.mappings.screenCount = 1;
    ctx_->frame.mappings.records[0].Xmax = 10000;
    const auto inside = Feed(PointFrame({{0, 5000, 2000}}));
    ASSERT_EQ(inside.size(), 1u);
    const auto outside = Feed(PointFrame({{0, 20000, 2000}}));
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].touch().x, 5000);
    EXPECT_EQ(outside[0].touch().flags, 7);
    EXPECT_EQ(outside[0].touch().contactCount, 1);
    EXPECT_EQ(std::int32_t{previous_[0].x}, 5000);
}

TEST_F(MultiTouch, FingerOutsideTheAreaStillGivesEveryReportItsOwnIdAndOneCount) {
    ctx_->frame.mappings.screenCount = 1;
    ctx_->frame.mappings.records[0].Xmax = 10000;
    for (int frame = 0; frame < 3; ++frame) {
        const auto burst = Feed(PointFrame({{0, 20000, 2000}, {1, 5000, 3000}}));
        ASSERT_EQ(burst.size(), 10u);
        int counted = 0;
        for (std::size_t i = 0; i < burst.size(); ++i) {
            EXPECT_EQ(burst[i].touch().contactId, i) << "frame " << frame;
            counted += burst[i].touch().contactCount != 0;
        }
        EXPECT_EQ(counted, 1) << "frame " << frame;
        EXPECT_EQ(burst[0].touch().contactCount, 10);
        EXPECT_EQ(burst[1].touch().x, 5000);
    }
}

TEST_F(MultiTouch, LiftedSlotKeepsThePositionItWasMappedToWhileOthersMove) {
    // A calibration that halves x and moves it by 1000: mapping a mapped point again would show.
    auto& mapping = ctx_->frame.mappings.records[0];
    mapping.x.SetFloat(yol::A10, 0.5f);
    mapping.x.SetFloat(yol::A00, 1000.0f);
    Feed(PointFrame({{0, 4000, 2000}, {1, 8000, 2000}, {2, 20000, 15000}}));
    const auto lift =
        Feed(PointFrame({{0, 4000, 2000}, {1, 8000, 2000}, {2, 20000, 15000, false}}));
    ASSERT_EQ(lift.size(), 10u);
    EXPECT_EQ(lift[2].touch().flags, 6);
    EXPECT_EQ(lift[2].touch().x, 11000);
    for (int frame = 0; frame < 3; ++frame) {
        // Slot 2 is no longer named; slot 0 moves on.
        const auto x0 = static_cast<std::int16_t>(4000 + 100 * frame);
        const auto reports = Feed(PointFrame({{0, x0, 2000}, {1, 8000, 2000}}));
        ASSERT_EQ(reports.size(), 10u) << "frame " << frame;
        EXPECT_EQ(reports[0].touch().x, 3000 + 50 * frame);
        EXPECT_EQ(reports[1].touch().x, 5000);
        EXPECT_EQ(reports[2].touch().x, 11000) << "frame " << frame;
        EXPECT_EQ(reports[2].touch().flags, 6);
        EXPECT_EQ(reports[3].touch().x, 1000) << "frame " << frame;  // never named
    }
}

TEST_F(MultiTouch, ReadTooSmallForTheReportFailsWithAnEventLogEntry) {
    std::array<std::uint8_t, 4> small{};
    wdf::NTSTATUS status = wdf::STATUS_PENDING;
    auto request = wdf::WdfRequest::InternalIoctl(
        wdf::IOCTL_HID_READ_REPORT, small.data(), 0, static_cast<std::uint32_t>(small.size()),
        nullptr, [&](wdf::WdfRequest& done) { status = done.Status(); });
    ctx_->frame.reports.readQueue->Dispatch(std::move(request));
    const auto frame = PointFrame({{0, 1000, 2000}});
    Process(frame);
    EXPECT_EQ(status, wdf::STATUS_INVALID_DEVICE_REQUEST);
    ASSERT_EQ(machine_.KernelEventLog().Entries().size(), 1u);
    EXPECT_EQ(machine_.KernelEventLog().Entries()[0].eventId, 0xC0040004u);
    EXPECT_FALSE(DebugContains("TranslateIRMTouchReportToHID"));
}

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

class SingleContact : public PipelineFixture {};

TEST_F(SingleContact, ClickOnTouchInTouchModeSendsPressPressRelease) {
    Settings().Mode = 0;
    EXPECT_TRUE(Feed(PointFrame({{0, 1000, 2000}})).empty());  // settling
    AdvanceMs(350);
    const auto click = Feed(PointFrame({{0, 1000, 2000}}));
    ASSERT_EQ(click.size(), 3u);
    const int flags[] = {7, 7, 6};
    for (std::size_t i = 0; i < click.size(); ++i) {
        const Touch t = click[i].touch();
        EXPECT_EQ(t.reportId, 0x30);
        EXPECT_EQ(t.flags, flags[i]);
        EXPECT_EQ(t.contactId, 0);
        EXPECT_EQ(t.x, 1000);
        EXPECT_EQ(t.width, 20);
        EXPECT_EQ(t.height, 20);
        EXPECT_EQ(t.contactCount, 1);
    }
}

TEST_F(SingleContact, PressAtTheOriginStillMovesThePointer) {
    SetWorkMode(yol::WorkMode::Mouse);
    SetProduct(0x84);  // no settle window
    Settings().Mode = 0;
    current_[0] = yol::TouchPoint{};
    current_[0].state = 1;
    reports_.clear();
    PendReads(4);
    yolusb::GenerateReports(ctx_->frame);
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_EQ(reports_[0].mouse().x, 1);  // released before: nudged off the corner
    EXPECT_EQ(reports_[1].mouse().x, 0);  // the button was down: the corner itself
    EXPECT_EQ(reports_[2].mouse().x, 0);
}

}  // namespace
}  // namespace pipeline_test
