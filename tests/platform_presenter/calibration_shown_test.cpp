// The calibration window on a presented desktop: its monitor's X window equals the headless
// picture pixel for pixel, and a whole calibration done by pointer presses injected at the X
// server on the targets (OK clicked with Ctrl held, as the mouse) changes where later touches
// land: the touchscreen's frame lies askew on the monitor, and afterwards touches come where the
// pointer pressed.
// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>

#include "../calibration/calibration_machine.h"
#include "platform/presenter/pointer_fingers.h"
#include "platform/presenter/presenter.h"
#include "player/live_finger.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace calibration_e2e {
namespace {

using platform::presenter::FingerAction;
using platform::presenter::PointerFingers;

class CalibrationShown : public CalibrationMachine {
  protected:
    void SetUp() override {
        if (!yol::testing::XvfbServer::Installed()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it); the "
                            "presenter's tests need an X server of their own";
        }
        server_ = std::make_unique<yol::testing::XvfbServer>();
        ASSERT_TRUE(server_->Started()) << server_->Failure();
        viewer_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(viewer_, nullptr);
        Attach(sim::ControllerFamily::PointFrame);
        machine_.Clock().RunUntilIdle();
        finger_ = std::make_unique<sim::player::LiveFinger>(machine_, device_->Controller(),
                                                            sim::ControllerFamily::PointFrame);
        // The frame lies askew on the monitor: a press at a monitor place reaches the frame at
        // the distorted place, as the fixture's own finger does.
        machine_.Component<PointerFingers>().LayOn(
            0, [this](FingerAction action, double x, double y) {
                const Point frame = Affine({x * kUnits, y * kUnits});
                const double fx = frame.x / 32767.0;
                const double fy = frame.y / 32767.0;
                if (action == FingerAction::Down) {
                    finger_->Down(fx, fy);
                } else if (action == FingerAction::Move) {
                    finger_->Move(fx, fy);
                } else {
                    finger_->Up();
                }
                lastAction_ = static_cast<int>(action);
                ++actions_;
            });
        platform::presenter::PresenterOptions options;
        options.display = server_->Display();
        std::string error;
        presenter_ = platform::presenter::Presenter::Start(machine_, std::move(options), &error);
        ASSERT_NE(presenter_, nullptr) << error;
        ASSERT_TRUE(Until([&] { return presenter_->FramesShown() > 0; }));
    }
    void TearDown() override {
        presenter_.reset();
        machine_.Component<PointerFingers>().LayOn(0, {});
        finger_.reset();
        if (viewer_ != nullptr) {
            XCloseDisplay(viewer_);
        }
        server_.reset();
    }

    // Lets the machine's time go on while the X server (a real process) delivers the pointer.
    bool Until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            machine_.Clock().Sleep(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits, with the machine's time standing still, until the X window shows the desktop.
    void WaitUntilShown() {
        machine_.Clock().RunUntilIdle();
        const std::uint64_t generation = machine_.Component<Desktop>().DamageGeneration();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (presenter_->ShownGeneration() < generation) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "not shown";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void Pointer(POINT at) {
        XTestFakeMotionEvent(viewer_, 0, at.x, at.y, CurrentTime);
        XSync(viewer_, False);
    }
    void Button(bool down) {
        XTestFakeButtonEvent(viewer_, 1, down ? True : False, CurrentTime);
        XSync(viewer_, False);
    }
    void Ctrl(bool down) {
        XTestFakeKeyEvent(viewer_, XKeysymToKeycode(viewer_, XK_Control_L), down ? True : False,
                          CurrentTime);
        XSync(viewer_, False);
    }

    // A press held still for `holdMs` of the machine's time, then released.
    void Press(POINT at, std::uint32_t holdMs = 500) {
        Pointer(at);
        const int before = actions_;
        Button(true);
        ASSERT_TRUE(Until([&] { return actions_ > before; })) << "the press did not arrive";
        machine_.Clock().Sleep(holdMs);
        Button(false);
        ASSERT_TRUE(Until([&] { return lastAction_ == static_cast<int>(FingerAction::Up); }));
        machine_.Clock().Sleep(100);
    }

    // Where the system saw a press on a monitor pixel, in units of the monitor (0..32767).
    std::optional<Point> SeenAt(POINT at) {
        auto& hid = machine_.Component<platform::hid::HidClass>();
        hid.ClearSystemInput();
        Press(at, 100);
        std::optional<Point> last;
        for (const auto& report : hid.SystemInput()) {
            const auto bytes = report.Bytes();
            if (report.usage != kTouchScreenUsage || bytes.size() < sizeof(yol::TouchRecord))
                continue;
            yol::TouchRecord record;
            std::memcpy(&record, bytes.data(), sizeof record);
            if (record.flags == yol::TouchRecord::kTouching)
                last = Point{static_cast<double>(record.x), static_cast<double>(record.y)};
        }
        return last;
    }

    double WorstMiss() {
        double worst = 0;
        for (const POINT at : {POINT{300, 200}, POINT{1500, 300}, POINT{900, 540}, POINT{250, 900},
                               POINT{1700, 950}}) {
            const auto seen = SeenAt(at);
            if (!seen) {
                ADD_FAILURE() << "no touch for (" << at.x << ", " << at.y << ")";
                return kUnits;
            }
            worst = std::max({worst, std::abs(seen->x - at.x * double{kUnits} / 1920),
                              std::abs(seen->y - at.y * double{kUnits} / 1080)});
        }
        return worst;
    }

    std::unique_ptr<yol::testing::XvfbServer> server_;
    Display* viewer_ = nullptr;
    std::unique_ptr<sim::player::LiveFinger> finger_;
    std::unique_ptr<platform::presenter::Presenter> presenter_;
    std::atomic<int> lastAction_{-1};
    std::atomic<int> actions_{0};
};

TEST_F(CalibrationShown, TheMonitorWindowEqualsTheHeadlessPictureOfTheCalibrationWindow) {
    auto process = StartCalibration({});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    WaitUntilShown();
    auto picture = machine_.Component<Desktop>().MonitorPicture(0);
    ASSERT_NE(picture, nullptr);
    XImage* image =
        XGetImage(viewer_, *presenter_->WindowOf(0), 0, 0, 1920, 1080, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    cairo_surface_flush(picture.get());
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    int differing = 0;
    for (int y = 0; y < 1080; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 1920; ++x) {
            if ((row[x] & 0xFFFFFFu) !=
                (static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu)) {
                ++differing;
            }
        }
    }
    XDestroyImage(image);
    EXPECT_EQ(differing, 0);
    Key(VK_ESCAPE);
    EXPECT_EQ(Result(process), 0u);
}

TEST_F(CalibrationShown, ACalibrationByPointerPressesChangesWhereLaterTouchesLand) {
    const double before = WorstMiss();
    EXPECT_GT(before, kOnePercent);

    auto process = StartCalibration({});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    for (const POINT target : GridTargetsOn(window, 4)) {
        Press(target);
    }
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown(window); }));
    WaitUntilShown();
    // OK with Ctrl held: the machine's mouse.
    const RECT ok = WindowRect(GetDlgItem(window, kOkButton));
    Pointer({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    Ctrl(true);
    Button(true);
    Button(false);
    Ctrl(false);
    ASSERT_TRUE(Until([&] { return process->Wait(0) == platform::WaitResult::Signaled; }));
    EXPECT_EQ(Result(process), 1u);

    // The frame's few units of rounding on the way, plus a pixel of the pointer.
    EXPECT_LE(WorstMiss(), 2 * kPointTwoPercent) << "before: " << before;
}

TEST_F(CalibrationShown, WithCtrlHeldAPointerDragMovesARegionWindow) {
    auto process = StartCalibration({.areaCount = 1, .regionType = 0});
    const HWND window = WaitForWindow();
    ASSERT_NE(window, nullptr);
    WaitUntilShown();
    const RECT before = WindowRect(window);
    const POINT centre{(before.left + before.right) / 2, (before.top + before.bottom) / 2};
    // Towards the monitor's middle, so that the window stays whole on it.
    const int dx = centre.x < 960 ? 60 : -60;
    const int dy = centre.y < 540 ? 40 : -40;
    Pointer(centre);
    Ctrl(true);
    Button(true);
    Pointer({centre.x + dx, centre.y + dy});
    Button(false);
    Ctrl(false);
    ASSERT_TRUE(Until([&] {
        const RECT now = WindowRect(window);
        return now.left == before.left + dx && now.top == before.top + dy;
    })) << "the region window did not follow the pointer";
    const RECT after = WindowRect(window);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    Key(VK_ESCAPE);
    EXPECT_EQ(Result(process), 0u);
}

}  // namespace
}  // namespace calibration_e2e
