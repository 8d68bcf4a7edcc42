// Pointer and keys injected at the X server (XTest) on the monitor windows reach the machine: a
// plain press and drag moves the finger of the touchscreen lying on that monitor, with Ctrl held
// it is the machine's mouse, and keys reach the focused window.
// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <vector>

#include "presenter_test_support.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/presenter/pointer_fingers.h"

namespace platform::window::testing {
namespace {

using platform::presenter::FingerAction;
using platform::presenter::PointerFingers;
using yol::testing::WaitFor;

struct Touch {
    FingerAction action;
    double x;
    double y;
};

struct Posted {
    UINT message;
    WPARAM wParam;
    int x;
    int y;
};

class Input : public yol::testing::PresenterTest {
  protected:
    void SetUp() override {
        PresenterTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        TwoMonitors();
        window_ = CreateTestWindow(recorder_, {100, 100, 300, 250});
        machine().Component<PointerFingers>().LayOn(
            1, [this](FingerAction action, double x, double y) {
                std::lock_guard lock(touchesMutex_);
                touches_.push_back({action, x, y});
            });
        StartPresenter();
        WaitUntilShown();
    }

    std::vector<Touch> Touches() {
        std::lock_guard lock(touchesMutex_);
        return touches_;
    }

    // XTest acts at the server as a person would; screen coordinates of the X screen.
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(viewer_.get(), 0, x, y, CurrentTime);
        XSync(viewer_.get(), False);
    }
    void Button(unsigned button, bool down) {
        XTestFakeButtonEvent(viewer_.get(), button, down ? True : False, CurrentTime);
        XSync(viewer_.get(), False);
    }
    void Key(unsigned long keysym, bool down) {
        XTestFakeKeyEvent(viewer_.get(), XKeysymToKeycode(viewer_.get(), keysym),
                          down ? True : False, CurrentTime);
        XSync(viewer_.get(), False);
    }
    // Pumps the test thread's queue until `count` messages of interest have come.
    bool WaitForPosted(std::size_t count) {
        return WaitFor([&] {
            Pump();
            return posted_.size() >= count;
        });
    }

    std::vector<Posted> posted_;
    Handler recorder_ = [this](HWND, UINT message, WPARAM wParam,
                               LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE ||
            message == WM_KEYDOWN || message == WM_KEYUP) {
            posted_.push_back({message, wParam, static_cast<short>(lParam & 0xFFFF),
                               static_cast<short>((lParam >> 16) & 0xFFFF)});
        }
        return std::nullopt;
    };
    HWND window_ = nullptr;

  private:
    std::mutex touchesMutex_;
    std::vector<Touch> touches_;
};

TEST_F(Input, APressAndDragMoveTheFingerOfTheTouchscreenOnThatMonitor) {
    // The second monitor's window lies right of the first on the X screen.
    MoveTo(640 + 100, 150);
    Button(1, true);
    MoveTo(640 + 300, 250);
    Button(1, false);
    ASSERT_TRUE(WaitFor([&] {
        const auto touches = Touches();
        return !touches.empty() && touches.back().action == FingerAction::Up;
    }));
    const auto touches = Touches();
    ASSERT_GE(touches.size(), 3u);
    EXPECT_EQ(touches.front().action, FingerAction::Down);
    EXPECT_NEAR(touches.front().x, 100.0 / 400, 1e-9);
    EXPECT_NEAR(touches.front().y, 150.0 / 300, 1e-9);
    EXPECT_EQ(touches[touches.size() - 2].action, FingerAction::Move);
    EXPECT_NEAR(touches.back().x, 300.0 / 400, 1e-9);
    EXPECT_NEAR(touches.back().y, 250.0 / 300, 1e-9);

    // The first monitor has no touchscreen: a press there touches nothing and is no click.
    MoveTo(150, 150);
    Button(1, true);
    Button(1, false);
    MoveTo(200, 200);
    XSync(viewer_.get(), False);
    Pump();
    EXPECT_EQ(Touches().size(), touches.size());
    for (const auto& message : posted_) {
        EXPECT_NE(message.message, static_cast<UINT>(WM_LBUTTONDOWN));
    }
}

TEST_F(Input, WithCtrlHeldThePointerIsTheMouseAndKeysReachTheWindow) {
    MoveTo(150, 160);
    Key(XK_Control_L, true);
    Button(1, true);
    MoveTo(170, 190);
    Button(1, false);
    Key(XK_Control_L, false);
    Key(XK_a, true);
    Key(XK_a, false);
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        return !posted_.empty() && posted_.back().message == WM_KEYUP &&
               posted_.back().wParam == 'A';
    })) << posted_.size()
        << " messages";
    EXPECT_TRUE(Touches().empty());

    auto find = [&](UINT message) -> const Posted* {
        for (const auto& posted : posted_) {
            if (posted.message == message) {
                return &posted;
            }
        }
        return nullptr;
    };
    const Posted* down = find(WM_LBUTTONDOWN);
    const Posted* up = find(WM_LBUTTONUP);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    // Client coordinates of the window at (100, 100) of the first monitor.
    EXPECT_EQ(down->x, 50);
    EXPECT_EQ(down->y, 60);
    EXPECT_EQ(up->x, 70);
    EXPECT_EQ(up->y, 90);
    EXPECT_NE(find(WM_MOUSEMOVE), nullptr);
    const Posted* key = find(WM_KEYDOWN);
    ASSERT_NE(key, nullptr);
}

}  // namespace
}  // namespace platform::window::testing
