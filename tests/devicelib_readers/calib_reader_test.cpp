// The calibration-data reader end to end: with the driver in work mode 0xF4, a finger's
// uncalibrated touches reach the callback, read on the library's own handle (found by the
// recorded device path or by report 0x36) or, without an answering command collection before
// Windows 8.1, on the caller's handle.
#include <gtest/gtest.h>

#include <atomic>

#include "devicelib/catalogue/first_generation_exports.h"
#include "devicelib/readers/reader_exports.h"
#include "readers_fixture.h"

namespace devicelib::readers::testing {
namespace {

constexpr std::uint8_t kCalibrationMode = 0xF4;

class CalibReader : public ReadersTest {
  protected:
    explicit CalibReader(platform::MachineOptions options = {}) : ReadersTest(std::move(options)) {}

    // Holds a finger and checks that the callback saw its touches, and nothing of another
    // contact or report.
    void ExpectTouchesFrom(sim::SimUsbDevice& device) {
        HoldFinger(device, 120, 70);
        const auto touches = seen_.Touches();
        ASSERT_FALSE(touches.empty());
        std::size_t touching = 0;
        for (const auto& touch : touches) {
            EXPECT_EQ(touch.reportId, yol::kTouchReportId);
            EXPECT_EQ(touch.contactId, 0);
            touching += touch.flags == yol::TouchRecord::kTouching ? 1 : 0;
        }
        EXPECT_GT(touching, 0u);
    }
};

TEST_F(CalibReader, OwnHandleFoundByReport0x36) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    const HANDLE vendor = OpenVendor();
    ASSERT_EQ(Set_WorkMode(vendor, kCalibrationMode, 0), 1);
    ASSERT_EQ(Yol_RegisterCalibDataCallback(vendor, &OnTouch), 1);
    EXPECT_EQ(Lines("Yol_RegisterCalibDataCallback...use ReportID to open.\n"), 1u);
    ExpectTouchesFrom(device);
    EXPECT_GT(Lines("CalibDataReceivedThreadProctimeout\n"), 0u);
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 1);
    // The caller's handle stays open: the library closed only its own.
    std::uint8_t mode = 0;
    EXPECT_EQ(Get_WorkMode(vendor, &mode), 1);
    EXPECT_EQ(mode, kCalibrationMode);
}

TEST_F(CalibReader, OwnHandleFoundByTheRecordedDevicePath) {
    auto& device = Attach(sim::ControllerFamily::Model84);
    const HANDLE vendor = OpenVendor();
    const std::string touchPath = PathOf(kDigitizerPage, kTouchScreenUsage);
    SetDevPath(touchPath);
    ASSERT_EQ(Set_WorkMode(vendor, kCalibrationMode, 0), 1);
    ASSERT_EQ(Yol_RegisterCalibDataCallback(vendor, &OnTouch), 1);
    EXPECT_EQ(Lines("Yol_RegisterCalibDataCallback...use regStoreBuf path to open.\n"), 1u);
    EXPECT_EQ(Lines(touchPath + "\n"), 1u);
    ExpectTouchesFrom(device);
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 1);
}

TEST_F(CalibReader, UnregistrationEndsTheReaderWithinOneSlice) {
    Attach(sim::ControllerFamily::PointFrame);
    ASSERT_EQ(Yol_RegisterCalibDataCallback(OpenVendor(), &OnTouch), 1);
    machine_.Clock().Sleep(500);
    const std::uint64_t before = Now();
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 1);
    EXPECT_LE(Now() - before, 60u);
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 0);
}

platform::MachineOptions Windows7() {
    platform::MachineOptions options;
    options.version = platform::WindowsVersion{6, 1, 7601};
    return options;
}

class CalibReaderBeforeWindows81 : public CalibReader {
  protected:
    CalibReaderBeforeWindows81() : CalibReader(Windows7()) {}
};

TEST_F(CalibReaderBeforeWindows81, CallersHandleWhenTheProbeFindsNoCommandCollection) {
    // A controller that refuses the mode command: its command collection does not answer.
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    device.Controller().InjectFault(sim::Fault::Of(sim::FaultKind::StallCommand).ForCode(0x71));
    const HANDLE vendor = OpenVendor();
    ASSERT_EQ(Set_WorkMode(vendor, kCalibrationMode, 0), 1);
    ASSERT_EQ(Yol_RegisterCalibDataCallback(vendor, &OnTouch), 1);
    EXPECT_EQ(Lines("Yol_RegisterCalibDataCallback...use common device.\n"), 1u);
    ExpectTouchesFrom(device);
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 1);
}

TEST_F(CalibReaderBeforeWindows81, AReadHoldingSeveralReportsIsTakenReportByReport) {
    auto& device = Attach(sim::ControllerFamily::PointFrame);
    device.Controller().InjectFault(sim::Fault::Of(sim::FaultKind::StallCommand).ForCode(0x71));
    // Touch mode on the touch collection: plain touch records, which queue up on the handle while
    // the first callback takes its time, so that later reads hold several of them.
    static std::atomic<int> calibCalls;
    calibCalls = 0;
    ASSERT_EQ(Yol_RegisterCalibDataCallback(OpenTouch(),
                                            [](yol::TouchRecord* record) {
                                                if (calibCalls.fetch_add(1) == 0) {
                                                    Sleep(60);
                                                }
                                                OnTouch(record);
                                            }),
              1);
    EXPECT_EQ(Lines("Yol_RegisterCalibDataCallback...use common device.\n"), 1u);
    static std::atomic<int> touchCalls;
    touchCalls = 0;
    ASSERT_EQ(Yol_RegisterTouchDataCallback(
                  OpenTouch(), [](yol::TouchRecord*) { touchCalls.fetch_add(1); }, 0),
              1);
    HoldFinger(device, 90, 50);
    EXPECT_GT(touchCalls.load(), 3);
    EXPECT_EQ(calibCalls.load(), touchCalls.load());
    EXPECT_EQ(Yol_UnRegisterTouchDataCallback(0), 1);
    EXPECT_EQ(Yol_UnRegisterCalibDataCallback(), 1);
}

}  // namespace
}  // namespace devicelib::readers::testing
