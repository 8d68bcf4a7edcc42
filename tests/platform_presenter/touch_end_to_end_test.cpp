// A press and drag injected at the X server (XTest) on a monitor's window arrive as touch reports
// of the simulated touchscreen lying on that monitor, at the pointer's place within one light
// pitch: presenter, live finger, controller frames of the family, USB driver, HID class.
// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/hid/hid_class.h"
#include "platform/presenter/pointer_fingers.h"
#include "platform/presenter/presenter.h"
#include "player/live_finger.h"
#include "support/device_rig.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace yolusb::testing {
namespace {

using namespace platform::win32;
using yol::testing::DeviceRig;
using yol::testing::OptionsFor;

using platform::presenter::FingerAction;
using platform::presenter::PointerFingers;

// Full scale of a report's coordinates: TouchNear maps a pixel as x / 1920 * kReportUnits, so
// pixel 960 gives about 16383.5.
constexpr double kReportUnits = 32767.0;

// One report as parsed by the listener in SetUp: tip state and raw coordinates.
struct TouchReport {
    bool tip;
    int x;
    int y;
};

// Runs once per controller family; each run has its own Xvfb server, device rig, live finger and
// presenter.
class PointerTouch : public ::testing::TestWithParam<sim::ControllerFamily> {
  protected:
    void SetUp() override {
        if (!yol::testing::XvfbServer::Installed()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it); the "
                            "presenter's tests need an X server of their own";
        }
        server_ = std::make_unique<yol::testing::XvfbServer>();
        ASSERT_TRUE(server_->Started()) << server_->Failure();
        // The test's own connection, used only to inject pointer events with XTest.
        viewer_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(viewer_, nullptr);
        fixture_ = std::make_unique<DeviceRig>();
        // The device is attached and the machine run until idle before the live finger is built on
        // the device's controller.
        device_ = &fixture_->Attach(GetParam());
        fixture_->Machine().Clock().RunUntilIdle();
        finger_ = std::make_unique<sim::player::LiveFinger>(fixture_->Machine(),
                                                            device_->Controller(), GetParam());
        // Monitor 0's fingers drive the live finger: Down and Move pass on the position within the
        // monitor, Up lifts it.
        Machine().Component<PointerFingers>().LayOn(
            0, [this](FingerAction action, double x, double y) {
                switch (action) {
                    case FingerAction::Down:
                        finger_->Down(x, y);
                        break;
                    case FingerAction::Move:
                        finger_->Move(x, y);
                        break;
                    case FingerAction::Up:
                        finger_->Up();
                        break;
                }
            });
        Machine().Component<platform::hid::HidClass>().SetSystemInputListener(
            [this](const platform::hid::SystemInputReport& report) {
                // Only reports of at least 12 bytes whose first byte is 0x30 are kept; any other
                // report is ignored.
                const auto bytes = report.Bytes();
                if (bytes.size() < 12 || bytes[0] != 0x30) {
                    return;
                }
                // reports_ is shared with Reports, which copies it under the same lock.
                std::lock_guard lock(mutex_);
                // Bit 0 of byte 1 is the tip; x and y are little-endian 16-bit values at bytes 3-4
                // and 5-6, e.g. bytes 0x00, 0x40 give 16384.
                reports_.push_back(
                    {(bytes[1] & 1) != 0, bytes[3] | bytes[4] << 8, bytes[5] | bytes[6] << 8});
            });
        platform::presenter::PresenterOptions options;
        options.display = server_->Display();
        std::string error;
        presenter_ = platform::presenter::Presenter::Start(Machine(), std::move(options), &error);
        ASSERT_NE(presenter_, nullptr) << error;
        // A first shown frame means the monitor windows exist before any pointer event is
        // injected.
        ASSERT_TRUE(Until([&] { return presenter_->FramesShown() > 0; }));
    }
    void TearDown() override {
        // The presenter goes first so no more pointer actions arrive; the listeners, which capture
        // this, are cleared while the machine still exists, and only then are the finger, rig,
        // connection and server let go.
        presenter_.reset();
        // fixture_ is null when SetUp skipped or stopped before the rig was made.
        if (fixture_) {
            Machine().Component<platform::hid::HidClass>().SetSystemInputListener({});
            Machine().Component<PointerFingers>().LayOn(0, {});
        }
        finger_.reset();
        fixture_.reset();
        if (viewer_ != nullptr) {
            XCloseDisplay(viewer_);
        }
        server_.reset();
    }

    platform::Machine& Machine() { return fixture_->Machine(); }

    // Lets the machine's time go on while the X server (a real process) delivers the pointer.
    bool Until(const std::function<bool()>& condition) {
        // The deadline is in real time; each turn also moves the machine's clock by Sleep(10) so
        // its timers run while the X server delivers events.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Machine().Clock().Sleep(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<TouchReport> Reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    void Pointer(int x, int y) {
        XTestFakeMotionEvent(viewer_, 0, x, y, CurrentTime);
        XSync(viewer_, False);
    }
    void Button(bool down) {
        XTestFakeButtonEvent(viewer_, 1, down ? True : False, CurrentTime);
        XSync(viewer_, False);
    }

    // Waits for a touch report with the tip down near the pointer's place on the 1920 x 1080
    // monitor: within one light pitch on each axis.
    ::testing::AssertionResult TouchNear(int x, int y) {
        const yol::ScreenProperty screen = device_->Controller().ScreenProperty();
        // One light pitch is the full scale over the gaps between lights; max(1, ...) keeps the
        // divisor at least 1 for a controller with one light or none.
        const double pitchX = kReportUnits / std::max(1, screen.HorizontalLight - 1);
        const double pitchY = kReportUnits / std::max(1, screen.VerticalLight - 1);
        // E.g. pointer (500, 300) wants about (8533, 9102) in report units.
        const double wantX = x / 1920.0 * kReportUnits;
        const double wantY = y / 1080.0 * kReportUnits;
        std::optional<TouchReport> last;
        // Each turn scans all reports so far, not only new ones; any tip-down report within a
        // pitch on both axes passes.
        const bool found = Until([&] {
            for (const auto& report : Reports()) {
                if (report.tip) {
                    // last keeps the latest tip-down report seen, for the failure message.
                    last = report;
                    if (std::abs(report.x - wantX) <= pitchX &&
                        std::abs(report.y - wantY) <= pitchY) {
                        return true;
                    }
                }
            }
            return false;
        });
        if (found) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "no touch near (" << wantX << ", " << wantY << ") within (" << pitchX << ", "
               << pitchY << "); last "
               << (last ? std::to_string(last->x) + ", " + std::to_string(last->y) : "none");
    }

    std::unique_ptr<yol::testing::XvfbServer> server_;
    Display* viewer_ = nullptr;
    std::unique_ptr<DeviceRig> fixture_;
    sim::SimUsbDevice* device_ = nullptr;
    std::unique_ptr<sim::player::LiveFinger> finger_;
    std::unique_ptr<platform::presenter::Presenter> presenter_;

  private:
    std::mutex mutex_;
    std::vector<TouchReport> reports_;
};

TEST_P(PointerTouch, APressAndDragArriveAsTouchesWhereThePointerIs) {
    // Press at (500, 300), then drag to (1400, 800) with the button held; each place must show up
    // as a tip-down report.
    Pointer(500, 300);
    Button(true);
    EXPECT_TRUE(TouchNear(500, 300));
    Pointer(1400, 800);
    EXPECT_TRUE(TouchNear(1400, 800));
    Button(false);
    // The lift counts only when the very last report has the tip clear.
    ASSERT_TRUE(Until([&] {
        const auto reports = Reports();
        return !reports.empty() && !reports.back().tip;
    })) << "the lift did not arrive";
}

INSTANTIATE_TEST_SUITE_P(Families, PointerTouch,
                         ::testing::Values(sim::ControllerFamily::PointFrame,
                                           sim::ControllerFamily::Model84),
                         [](const auto& info) {
                             // Every family other than PointFrame, here Model84, is named
                             // ScanFrames.
                             return info.param == sim::ControllerFamily::PointFrame
                                        ? std::string("PointFrames")
                                        : std::string("ScanFrames");
                         });

}  // namespace
}  // namespace yolusb::testing
