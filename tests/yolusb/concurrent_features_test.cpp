// Feature requests that change what frames read (calibration, settings, the work mode) while
// frames stream: every report comes from the old or from the new state, never from half of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/core/thread.h"
#include "platform/hid/hid_class.h"
#include "support/device_rig.h"
#include "yol/calib_params.h"
#include "yol/device_config.h"
#include "yol/driver_feature_report.h"
#include "yol/work_mode.h"
#include "yolusb/driver_context.h"

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

// The raw x of every frame. The old X block maps it to 0.25 × 8000 + 0 = 2000 and the new one to
// 0.5 × 8000 + 1000 = 5000, so any other x is a torn report.
constexpr std::int16_t kFingerX = 8000;
constexpr int kFrames = 5000;
constexpr int kSets = 5000;  // at least this many calibration changes while the frames stream

// The report is kDriverFeatureReportSize bytes: the report id, then the command code, then the
// block from byte 2, with the rest zero. `size` must be at most the report size minus 2.
std::vector<std::uint8_t> DriverCommand(std::uint8_t code, const void* block, std::size_t size) {
    std::vector<std::uint8_t> report(yol::kDriverFeatureReportSize, 0);
    report[0] = yol::kDriverReportId;
    report[1] = code;
    std::memcpy(report.data() + 2, block, size);
    return report;
}

std::vector<std::uint8_t> CalibX(float a10, float a00) {
    yol::CalibAxisBlock block{};
    block.SetFloat(yol::A10, a10);
    block.SetFloat(yol::A00, a00);
    return DriverCommand(yol::kDriverCmdCalibX, &block, sizeof block);
}

TEST(ConcurrentFeatures, CalibrationSetWhileFramesStreamGivesOldOrNewPointsOnly) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Attach(sim::ControllerFamily::PointFrame);
    const DEVICE_CONTEXT& ctx = f.DriverRecord();
    // Feature requests are only sent once the driver record shows the frame family ready.
    ASSERT_EQ(ctx.frame.family.ready, 1);
    HANDLE h = f.Open(f.VendorPath(), FILE_READ_ATTRIBUTES);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    // The whole screen calibrated: y passes through, x follows whichever X block is in force.
    yol::CalibAxisBlock y{};
    y.SetFloat(yol::A01, 1.0f);
    auto calibY = DriverCommand(yol::kDriverCmdCalibY, &y, sizeof y);
    yol::DeviceConfig config{};
    // With calibration on and the default touch area covering the whole screen, every point goes
    // through the X and Y blocks.
    config.CalibrateStatus = 1;
    config.DefaultTouchArea = {0, 0, static_cast<std::uint16_t>(ctx.frame.blocks.screen.Width),
                               static_cast<std::uint16_t>(ctx.frame.blocks.screen.Height)};
    auto deviceConfig = DriverCommand(yol::kDriverCmdDeviceConfig, &config, sizeof config);
    auto oldX = CalibX(0.25f, 0.0f);    // 8000 -> 2000
    auto newX = CalibX(0.5f, 1000.0f);  // 8000 -> 5000
    // All three requests go in before any frame is pushed, so the first frame already reads x as
    // 2000.
    ASSERT_TRUE(HidD_SetFeature(h, calibY.data(), static_cast<ULONG>(calibY.size())));
    ASSERT_TRUE(HidD_SetFeature(h, oldX.data(), static_cast<ULONG>(oldX.size())));
    ASSERT_TRUE(HidD_SetFeature(h, deviceConfig.data(), static_cast<ULONG>(deviceConfig.size())));

    std::atomic<int> reports{0};
    std::atomic<int> torn{0};
    std::atomic<int> tornX{0};
    auto& hid = f.Machine().Component<platform::hid::HidClass>();
    // Only touch reports, usage 0x04 and at least 12 bytes, are checked. Bytes 3 and 4 are x, low
    // byte first: 2000 is 0xD0, 0x07.
    hid.SetSystemInputListener([&](const platform::hid::SystemInputReport& r) {
        if (r.usage != 0x04 || r.length < 12)
            return;
        const int x = r.bytes[3] | r.bytes[4] << 8;
        ++reports;
        if (x != 2000 && x != 5000) {
            ++torn;
            tornX = x;
        }
    });

    std::atomic<bool> streaming{true};
    std::atomic<int> sets{0};
    // The setter alternates old, new, old, … until streaming ends, and counts every request it
    // sends.
    platform::Thread setter("calibration", [&] {
        for (bool flip = false; streaming; flip = !flip) {
            auto& report = flip ? newX : oldX;
            HidD_SetFeature(h, report.data(), static_cast<ULONG>(report.size()));
            ++sets;
        }
    });
    const std::vector<sim::PointContact> finger{{0, kFingerX, 8000, 40, true}};
    int frames = 0;
    // Frames keep coming past kFrames until the setter has made kSets changes, so the stream
    // overlaps thousands of changes.
    for (; frames < kFrames || sets < kSets; ++frames)
        device.Controller().PushPointFrame(finger);
    // The setter is joined before the listener is cleared and the handle closed, because it still
    // uses h.
    streaming = false;
    setter.Join();
    hid.SetSystemInputListener({});
    CloseHandle(h);

    // Each one-contact frame must give exactly one touch report, so a dropped or extra report also
    // fails here.
    EXPECT_EQ(reports, frames);
    EXPECT_EQ(torn, 0) << "last torn x " << tornX;
}

// Work mode and its argument change together, between frames: a frame's touch burst is whole (its
// first report carries the count of the reports that follow it, no mouse report in between), and
// a read of the mode never pairs one set's mode with another's argument.
TEST(ConcurrentFeatures, WorkModeSetWhileFramesStreamChangesBetweenFrames) {
    DeviceRig f(OptionsFor(10, 0));
    sim::SimUsbDevice& device = f.Attach(sim::ControllerFamily::PointFrame);
    HANDLE h = f.Open(f.VendorPath(), FILE_READ_ATTRIBUTES);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    std::atomic<int> brokenBursts{0};
    int burstLeft = 0;  // touch reports still due in the current burst (listener thread only)
    auto& hid = f.Machine().Component<platform::hid::HidClass>();
    // A touch report with a nonzero count at byte 11 opens a burst and expects count − 1 more
    // reports with count 0. For example, count 4 sets burstLeft to 3. A mouse report, or a new
    // count, before the burst is done breaks it.
    hid.SetSystemInputListener([&](const platform::hid::SystemInputReport& r) {
        const bool touch = r.usage == 0x04 && r.length >= 12;
        const int count = touch ? r.bytes[11] : 0;
        if (burstLeft > 0 && (!touch || count != 0))
            ++brokenBursts;
        burstLeft = touch && count != 0 ? count - 1 : std::max(burstLeft - 1, 0);
    });

    const auto touch = static_cast<std::uint8_t>(yol::WorkMode::Touch);
    const auto mouse = static_cast<std::uint8_t>(yol::WorkMode::Mouse);
    std::atomic<bool> streaming{true};
    std::atomic<int> tornReads{0};
    // Each set writes the mode at byte 2 and its argument at byte 3: touch goes with 2 and mouse
    // with 1.
    platform::Thread setter("work mode", [&] {
        for (bool flip = false; streaming; flip = !flip) {
            std::uint8_t report[yol::kDriverFeatureReportSize] = {
                yol::kDriverReportId, yol::kDriverCmdWorkMode, flip ? mouse : touch,
                static_cast<std::uint8_t>(flip ? 1 : 2)};
            HidD_SetFeature(h, report, sizeof report);
        }
    });
    platform::Thread reader("work mode reader", [&] {
        while (streaming) {
            std::uint8_t report[yol::kDriverFeatureReportSize] = {yol::kDriverReportId,
                                                                  yol::kDriverCmdWorkMode};
            if (!HidD_GetFeature(h, report, sizeof report))
                continue;
            // A mode with the other set's argument is torn. An argument of 0 is accepted as well,
            // and a failed read is skipped.
            const bool paired = (report[2] == mouse && report[3] == 1) ||
                                (report[2] == touch && report[3] == 2) || report[3] == 0;
            tornReads += paired ? 0 : 1;
        }
    });
    const std::vector<sim::PointContact> finger{{0, 8000, 8000, 40, true}};
    for (int frame = 0; frame < kFrames; ++frame)
        device.Controller().PushPointFrame(finger);
    // Both threads use h, so both are joined before the handle is closed.
    streaming = false;
    setter.Join();
    reader.Join();
    hid.SetSystemInputListener({});
    CloseHandle(h);

    EXPECT_EQ(brokenBursts, 0);
    EXPECT_EQ(tornReads, 0);
}

}  // namespace
}  // namespace yolusb::testing
