// What each work mode makes of the same touches, through the driver's read completion.
#include "pipeline_fixture.h"
#include "platform/kernel/wdf_memory.h"
#include "yolusb/driver.h"

namespace pipeline_test {
namespace {

// Tests run on this fixture's context: a frame lock, the family marked ready, and mapping record 0
// set so that raw (1000, 2000) comes out as (600, 1100).
class WorkModes : public PipelineFixture {
  protected:
    WorkModes() {
        EXPECT_EQ(wdf::WdfSpinLockCreate(nullptr, &ctx_->frame.lock), wdf::STATUS_SUCCESS);
        ctx_->frame.family.ready = 1;
        // A calibration that halves both axes and adds 100: calibrated and raw points differ.
        yoldrv::InitLinearMapping({0, 0.5f, 100}, {0.5f, 0, 100}, ctx_->frame.mappings.records[0]);
    }

    // The transfer as the continuous reader completes it.
    std::vector<Report> Complete(std::vector<std::uint8_t> transfer) {
        reports_.clear();
        // Reports are gathered only for reads that are pending, so sixteen are queued before each
        // completion.
        PendReads(16);
        // An empty transfer is grown to one byte so the preallocated memory always has a buffer,
        // while a longer transfer keeps its length.
        transfer.resize(std::max<std::size_t>(transfer.size(), 1));
        wdf::WDFMEMORY memory = nullptr;
        EXPECT_EQ(
            wdf::WdfMemoryCreatePreallocated(nullptr, transfer.data(), transfer.size(), &memory),
            wdf::STATUS_SUCCESS);
        yolusb::EvtUsbReadComplete(nullptr, memory, transfer.size(), ctx_);
        // The memory object only wraps the vector's bytes, so deleting it leaves `transfer` to
        // free them.
        wdf::WdfObjectDelete(memory);
        return reports_;
    }
};

TEST_F(WorkModes, TouchModeReportsCalibratedPoints) {
    const auto reports = Complete(PointFrame({{0, 1000, 2000}}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].touch().x, 600);
    EXPECT_EQ(reports[0].touch().y, 1100);
}

TEST_F(WorkModes, CalibrationModeWrapsUncalibratedPoints) {
    SetWorkMode(yol::WorkMode::Calibration);
    const auto down = Complete(PointFrame({{0, 1000, 2000}}));
    ASSERT_EQ(down.size(), 1u);
    // The vendor report keeps the uncalibrated point: byte 1 is 12 and the touch record starts at
    // byte 2, so everything from byte 14 on is zero.
    ASSERT_EQ(down[0].bytes.size(), yol::kVendorReportLength);
    EXPECT_EQ(down[0].bytes[0], 0x36);
    EXPECT_EQ(down[0].bytes[1], 12);
    Touch wrapped = down[0].touch(2);
    EXPECT_EQ(wrapped.reportId, 0x30);
    EXPECT_EQ(wrapped.flags, 7);
    EXPECT_EQ(wrapped.contactId, 0);
    EXPECT_EQ(wrapped.x, 1000);
    EXPECT_EQ(wrapped.y, 2000);
    EXPECT_EQ(wrapped.width, 40);  // the contact size
    EXPECT_EQ(wrapped.contactCount, 0);
    for (std::size_t i = 14; i < down[0].bytes.size(); ++i)
        ASSERT_EQ(down[0].bytes[i], 0) << i;

    const auto lift = Complete(PointFrame({{0, 1000, 2000, false}}));
    ASSERT_EQ(lift.size(), 1u);
    wrapped = lift[0].touch(2);
    // A lift goes out with flags 6 at the last position, and a second lift of a contact already up
    // produces no report at all.
    EXPECT_EQ(wrapped.flags, 6);
    EXPECT_EQ(wrapped.x, 1000);
    EXPECT_TRUE(Complete(PointFrame({{0, 1000, 2000, false}})).empty());
}

TEST_F(WorkModes, DebugModeSendsEveryTransferWithItsLengthAtTheEnd) {
    SetWorkMode(yol::WorkMode::Debug);
    std::vector<std::uint8_t> transfer(2048);
    for (std::size_t i = 0; i < transfer.size(); ++i)
        transfer[i] = static_cast<std::uint8_t>(i);
    const auto reports = Complete(transfer);
    ASSERT_EQ(reports.size(), 1u);
    const auto& bytes = reports[0].bytes;
    // For 2048 bytes the report holds id 0x36, then transfer bytes 0 to 2044, then the length 2048
    // (0x0800) high byte first, which drops the last three bytes of the transfer.
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes[0], 0x36);
    EXPECT_TRUE(std::equal(bytes.begin() + 1, bytes.begin() + 2046, transfer.begin()));
    EXPECT_EQ(bytes[2046], 0x08);
    EXPECT_EQ(bytes[2047], 0x00);
    // A touch frame is sent raw as well, not as a touch.
    const auto touch = Complete(PointFrame({{0, 1000, 2000}}));
    ASSERT_EQ(touch.size(), 1u);
    EXPECT_EQ(touch[0].id(), 0x36);
}

TEST_F(WorkModes, IrmModeSendsNoTouchOrMouseReport) {
    SetWorkMode(yol::WorkMode::Irm);
    // Neither the down frame nor the lift of both contacts produces a report in this mode.
    EXPECT_TRUE(Complete(PointFrame({{0, 1000, 2000}, {1, 3000, 4000}})).empty());
    EXPECT_TRUE(Complete(PointFrame({{0, 1000, 2000, false}, {1, 3000, 4000, false}})).empty());
}

TEST_F(WorkModes, LegacyPacketsBecomeTouchesThroughTheRewrite) {
    SetProduct(0x01);
    SetScreen(1, 1000, 600);
    yoldrv::InitLinearMapping({0, 1, 0}, {1, 0, 0}, ctx_->frame.mappings.records[0]);
    // With an identity mapping on a 1000 by 600 screen, raw (256, 128) comes out as (2048, 1024),
    // eight times each axis.
    const auto reports = Complete({'T', 0x81, 0x00, 0x01, 0x80, 0x00});  // raw x 256, y 128
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].touch().x, 2048);
    EXPECT_EQ(reports[0].touch().y, 1024);
}

}  // namespace
}  // namespace pipeline_test
