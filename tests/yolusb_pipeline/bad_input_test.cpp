// Transfers and settings the frame path must survive: dropped or clamped, nothing read or written
// out of bounds (the sanitizer build runs these too).
#include "pipeline_fixture.h"

namespace pipeline_test {
namespace {

class BadInput : public PipelineFixture {};

std::vector<std::uint8_t> WithContact(std::vector<std::uint8_t> frame, int record, std::uint8_t id,
                                      std::int16_t x) {
    const std::size_t at = 5 + 13 * static_cast<std::size_t>(record);
    frame[at] = id;
    std::memcpy(&frame[at + 1], &x, sizeof x);
    frame[at + 11] = yol::ContactRecord::kTouching;
    return frame;
}

TEST_F(BadInput, PointFramesThatCannotBeTrustedAreDroppedWhole) {
    const auto good = PointFrame({{0, 1000, 2000}});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> transfer;
    };
    auto notAPointFrame = good;
    notAPointFrame[0] = 0x00;
    const Case cases[] = {
        {"shorter than its records", {good.begin(), good.begin() + 5 + 13 * 9}},
        {"head only", {good.begin(), good.begin() + 5}},
        {"one byte", {0xAA}},
        {"not a point frame", notAPointFrame},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Feed(c.transfer).empty()) << c.what;
        EXPECT_EQ(current_[0].state, 0) << c.what;
    }
}

TEST_F(BadInput, ContactIdsOutsideZeroToThreeAreSkipped) {
    auto frame = PointFrame({{0, 1000, 2000}});
    frame = WithContact(frame, 1, 4, 3000);
    frame = WithContact(frame, 2, 0x80, 3000);
    const auto reports = Feed(frame);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].touch().contactId, 0);
    for (int i = 1; i < yol::kMaxTouchPoints; ++i)
        EXPECT_EQ(current_[i].state, 0) << i;
}

TEST_F(BadInput, CountByteAboveTheRecordsIsNotTrusted) {
    auto frame = PointFrame({{0, 1000, 2000}, {1, 3000, 4000}});
    frame[5 + 13 * 10] = 200;
    EXPECT_EQ(Feed(frame).size(), 10u);  // the two contacts of the records, as a full burst
}

TEST_F(BadInput, CoordinatesBeyondTheRangeAreClamped) {
    auto frame = PointFrame({{0, -5, 2000}});
    SetScreen(10, 1000, 600, 4);  // right_down: 0x7FFF - (-5) lies beyond the right edge
    const auto reports = Feed(frame);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].touch().x, 32767);
    EXPECT_EQ(reports[0].touch().y, 32767 - 2000);
}

TEST_F(BadInput, LegacyTransferThatIsNotAPacketIsDropped) {
    SetProduct(0x01);
    // The read completion rewrites only packets starting with 'T'; anything else arrives as is.
    EXPECT_TRUE(Feed({'X', 0x81, 0, 1, 0, 1, 0, 0}).empty());
    EXPECT_TRUE(Feed({'T', 0x81}).empty());
}

TEST_F(BadInput, ProductWithoutAFamilyMakesNoTouches) {
    SetProduct(0x81);
    EXPECT_TRUE(Feed(PointFrame({{0, 1000, 2000}})).empty());
    EXPECT_TRUE(Feed(std::vector<std::uint8_t>(64, 0xFE)).empty());
}

TEST_F(BadInput, UnusableContactLimitOrFrameLengthProducesNothing) {
    for (std::uint8_t maxPoints : {0, 11, 255}) {
        ctx_->frame.blocks.screen.MaxPoints = maxPoints;
        EXPECT_TRUE(Feed(PointFrame({{0, 1000, 2000}})).empty()) << int(maxPoints);
    }
    ctx_->frame.blocks.screen.MaxPoints = 10;
    struct Case {
        std::uint16_t product;
        std::uint16_t expected;
        std::size_t transfer;
    };
    for (const Case c : {Case{0x85, 0, 64}, Case{0x85, 2049, 2048}, Case{0x85, 100, 50},
                         Case{0x86, 3000, 2048}, Case{0x87, 100, 50}, Case{0x87, 4000, 2048}}) {
        SetProduct(c.product);
        ctx_->frame.family.expectedFrameLength = c.expected;
        ctx_->frame.buffers.baselineCaptured = 1;
        std::vector<std::uint8_t> transfer(c.transfer, 0x01);
        EXPECT_TRUE(Feed(transfer).empty()) << c.product << " " << c.expected;
    }
}

TEST_F(BadInput, Model87BaselineNeedsAFrameOfExactlyTheExpectedLength) {
    SetProduct(0x87);
    ctx_->frame.family.expectedFrameLength = 100;
    Feed(std::vector<std::uint8_t>(99, 7));
    EXPECT_EQ(ctx_->frame.buffers.baselineCaptured, 0);
    Feed(std::vector<std::uint8_t>(100, 7));
    EXPECT_EQ(ctx_->frame.buffers.baselineCaptured, 1);
    EXPECT_EQ(baselineBuffer_[99], 7);
}

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

TEST_F(BadInput, ScanBaselineIsKeptOnlyWhenTheControllerCanBeAskedForScanData) {
    SetProduct(0x85);
    ctx_->frame.family.expectedFrameLength = 100;
    std::vector<std::uint8_t> baseline(101, 9);
    baseline[0] = 0xFE;
    // This device has no USB target to send the scan-mode command to.
    EXPECT_TRUE(Feed(baseline).empty());
    EXPECT_EQ(ctx_->frame.buffers.baselineCaptured, 0);
    EXPECT_EQ(baselineBuffer_[0], 9);
    // A baseline frame shorter than the expected length is not taken at all.
    baselineBuffer_[0] = 0;
    EXPECT_TRUE(Feed({0xFE, 1, 2}).empty());
    EXPECT_EQ(baselineBuffer_[0], 0);
}

}  // namespace
}  // namespace pipeline_test
