// The touch-data, debug and IR debug readers end to end: point frames of a simulated controller
// through the USB driver and the HID class reach the callbacks; registrations refuse what they
// cannot serve; an unregistration ends its reader within one read slice and no callback follows.
#include <gtest/gtest.h>

#include <atomic>

#include "devicelib/readers/reader_exports.h"
#include "readers_fixture.h"

namespace devicelib::readers::testing {
namespace {

// Discards what it is given: used only where a registration needs a valid function and its calls
// are not checked.
void IgnoreDebug(std::uint8_t*) {}
void IgnoreIR(void*, std::uint8_t*, std::uint32_t) {}

// Adds nothing to ReadersTest; the tests use its Attach, OpenTouch, OpenVendor, HoldFinger, Now
// and the recorded callbacks in seen_.
class DataReaders : public ReadersTest {};

TEST_F(DataReaders, PointFramesReachTheTouchDataCallbackOnItsReaderThread) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    ASSERT_EQ(Yol_RegisterTouchDataCallback(OpenTouch(), &OnTouch, 0), 1);
    HoldFinger(device, 100, 80);
    const auto touches = seen_.Touches();
    ASSERT_FALSE(touches.empty());
    std::size_t touching = 0;
    for (const auto& touch : touches) {
        EXPECT_EQ(touch.reportId, yol::kTouchReportId);
        EXPECT_EQ(touch.contactId, 0);
        touching += touch.flags == yol::TouchRecord::kTouching ? 1 : 0;
    }
    EXPECT_GT(touching, 0u);
    EXPECT_NE(touches.back().flags, yol::TouchRecord::kTouching);  // the lift comes last
    // The library calls back on its own reader thread, so no recorded thread id may equal the
    // test's thread.
    for (DWORD thread : seen_.touchThreads) {
        EXPECT_NE(thread, GetCurrentThreadId());
    }
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(0), 1);
    // Slot 0 is already empty, so a second unregistration returns 0.
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(0), 0);
}

TEST_F(DataReaders, UnregistrationEndsTheReaderWithinOneSliceAndNoCallbackFollows) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    const HANDLE touch = OpenTouch();
    // Slot 63 is the highest one accepted; 64 is refused in the registration test below.
    ASSERT_EQ(Yol_RegisterTouchDataCallback(touch, &OnTouch, 63), 1);
    machine_.Clock().Sleep(1000);  // nothing sent: the reader waits slice after slice
    const std::uint64_t before = Now();
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(63), 1);
    // Under the 2000 ms bound only because the reader set its exit event.
    EXPECT_LE(Now() - before, 60u);
    // Once unregistration has returned, a touch on the still open handle must reach no callback.
    HoldFinger(device, 50, 50);
    EXPECT_EQ(seen_.TouchCount(), 0u);

    // The slot is free again.
    ASSERT_EQ(Yol_RegisterTouchDataCallback(touch, &OnTouch, 63), 1);
    HoldFinger(device, 50, 50);
    EXPECT_GT(seen_.TouchCount(), 0u);
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(63), 1);
}

// Touch slots run from 0 to 63, and the IR reader's slots from 0 to 10. The IR arguments are
// handle, callback, read length, context and slot, with lengths from 1 to 2048 accepted. An empty
// slot cannot be unregistered, and a busy one cannot be registered again.
TEST_F(DataReaders, RegistrationsRefuseBadSlotsHandlesAndLengthsAndBusySlots) {
    Attach(sim::ControllerFamily::PointFrame);
    const HANDLE vendor = OpenVendor();
    const HANDLE invalid = INVALID_HANDLE_VALUE;

    EXPECT_EQ(Yol_RegisterTouchDataCallback(vendor, &OnTouch, 64), 0);
    EXPECT_EQ(Yol_RegisterTouchDataCallback(vendor, &OnTouch, -1), 0);
    EXPECT_EQ(Yol_RegisterTouchDataCallback(invalid, &OnTouch, 0), 0);
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(64), 0);
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(5), 0);
    ASSERT_EQ(Yol_RegisterTouchDataCallback(vendor, &OnTouch, 5), 1);
    EXPECT_EQ(Yol_RegisterTouchDataCallback(vendor, &OnTouch, 5), 0);

    EXPECT_EQ(IR_RegisterDebugCallback(vendor, &IgnoreIR, 64, nullptr, 11), 0);
    EXPECT_EQ(IR_RegisterDebugCallback(vendor, &IgnoreIR, 64, nullptr, -1), 0);
    EXPECT_EQ(IR_RegisterDebugCallback(vendor, &IgnoreIR, 0, nullptr, 3), 0);
    EXPECT_EQ(IR_RegisterDebugCallback(vendor, &IgnoreIR, 2049, nullptr, 3), 0);
    EXPECT_EQ(IR_RegisterDebugCallback(invalid, &IgnoreIR, 64, nullptr, 3), 0);
    EXPECT_EQ(IR_UnRegisterDebugCallback(10), 0);
    ASSERT_EQ(IR_RegisterDebugCallback(vendor, &IgnoreIR, 2048, nullptr, 10), 1);
    EXPECT_EQ(IR_RegisterDebugCallback(vendor, &IgnoreIR, 64, nullptr, 10), 0);

    // The debug and calibration readers each have a single registration. A second one is refused,
    // and unregistering with none in place returns 0.
    EXPECT_EQ(Yol_RegisterDebugCallback(invalid, &IgnoreDebug), 0);
    EXPECT_EQ(Yol_UnRegisterDebugCallback(), 0);
    ASSERT_EQ(Yol_RegisterDebugCallback(vendor, &IgnoreDebug), 1);
    EXPECT_EQ(Yol_RegisterDebugCallback(vendor, &IgnoreDebug), 0);

    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 0);
    EXPECT_EQ(Yol_RegisterCalibDataCallback(invalid, &OnTouch), 0);
    ASSERT_EQ(Yol_RegisterCalibDataCallback(vendor, &OnTouch), 1);
    EXPECT_EQ(Yol_RegisterCalibDataCallback(vendor, &OnTouch), 0);

    // Each reader registered above is removed once, so each call returns 1.
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(5), 1);
    EXPECT_EQ(IR_UnRegisterDebugCallback(10), 1);
    EXPECT_EQ(Yol_UnRegisterDebugCallback(), 1);
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 1);
}

TEST_F(DataReaders, ACallbackInProgressEndsBeforeUnregistrationReturnsAndNoneFollows) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    static std::atomic<int> calls;
    calls = 0;
    ASSERT_EQ(Yol_RegisterTouchDataCallback(
                  OpenTouch(),
                  [](yol::TouchRecord*) {
                      if (calls.fetch_add(1) == 0) {
                          Sleep(3000);  // outlives the unregistration's wait for the thread
                      }
                  },
                  1),
              1);
    // The finger is down from 10 ms until 4000 ms, so records keep arriving while the
    // unregistration waits and afterwards.
    const std::vector<sim::player::FingerStep> steps = {
        {0, 10, 80, 60, sim::player::FingerAction::Down},
        {0, 4000, 0, 0, sim::player::FingerAction::Up},
    };
    auto script = sim::player::BuildTouchScript(steps);
    ASSERT_TRUE(script.ok);
    sim::player::ClockedPlayer player(
        machine_, device.Controller(),
        sim::player::MakeScriptPlayer(sim::ControllerFamily::PointFrame, std::move(script.script),
                                      160));
    // After 100 ms the first record has been delivered and its callback is inside its 3000 ms
    // sleep.
    machine_.Clock().Sleep(100);
    ASSERT_EQ(calls.load(), 1);  // in the slow callback now
    const std::uint64_t before = Now();
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(1), 1);
    // The callback sleeps longer than this, so a return after at least 2000 ms shows the
    // unregistration waited on the busy reader rather than returning at once.
    EXPECT_GE(Now() - before, 2000u);
    // The count is taken when unregistration returns. Letting the script finish and idling 200 ms
    // more must not raise it, although the finger stayed down until 4000 ms.
    const int afterUnregistration = calls.load();
    player.Join();
    machine_.Clock().Sleep(200);
    EXPECT_EQ(calls.load(), afterUnregistration);
}

// Holds what the IR callback last received. It is static in the test because a captureless lambda,
// needed to pass a plain function pointer, cannot capture it.
struct IRSeen {
    void* context = nullptr;
    std::uint32_t bytes = 0;
    std::uint8_t first = 0;
    int calls = 0;
};

TEST_F(DataReaders, DebugAndIRReadersHandOverWhatTheyRead) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    static IRSeen ir;
    static int debugCalls;
    // The statics outlive each test, so they are reset before registering.
    ir = {};
    debugCalls = 0;
    const HANDLE touch = OpenTouch();
    ASSERT_EQ(IR_RegisterDebugCallback(
                  touch,
                  [](void* context, std::uint8_t* buffer, std::uint32_t bytes) {
                      ir.context = context;
                      ir.bytes = bytes;
                      ir.first = buffer[0];
                      ++ir.calls;
                  },
                  sizeof(yol::TouchRecord), &ir, 0),
              1);
    // The debug reader gets a second touch handle of its own, separate from the IR reader's.
    ASSERT_EQ(Yol_RegisterDebugCallback(OpenTouch(), [](std::uint8_t*) { ++debugCalls; }), 1);
    HoldFinger(device, 60, 40);
    EXPECT_GT(ir.calls, 0);
    EXPECT_EQ(ir.context, &ir);
    EXPECT_EQ(ir.bytes, sizeof(yol::TouchRecord));
    // Each IR read starts with the touch record's report id, so the buffer holds the raw report as
    // read.
    EXPECT_EQ(ir.first, yol::kTouchReportId);
    EXPECT_GT(debugCalls, 0);
    EXPECT_EQ(IR_UnRegisterDebugCallback(0), 1);
    EXPECT_EQ(Yol_UnRegisterDebugCallback(), 1);
}

}  // namespace
}  // namespace devicelib::readers::testing
