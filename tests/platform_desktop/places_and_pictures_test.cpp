// Window and client rectangles, child windows, moves and sizes, topmost windows and the picture of
// each monitor.
#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "platform/display/display_devices.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

class Places : public yol::testing::MachineTest {
  protected:
    // Creates the desktop before each test body, so monitor pictures and windows have a desktop to
    // use.
    Places() { TheDesktop(); }
};

// Compares all four sides. The tests use it through EXPECT_TRUE rather than EXPECT_EQ.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Places, AChildLiesInItsParentsClientCoordinates) {
    Handler parentHandler = Filling(RGB(255, 0, 0));
    Handler childHandler = Filling(RGB(0, 255, 0));
    const HWND parent = CreateTestWindow(parentHandler, {100, 50, 300, 250});
    // A child's rectangle is given in its parent's client coordinates. The parent's client area
    // starts at screen (100, 50), so the child sits at screen {120, 80, 170, 110}.
    const HWND child =
        CreateTestWindow(childHandler, {20, 30, 70, 60}, WS_CHILD | WS_VISIBLE, parent);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(child, &rect));
    EXPECT_TRUE(rect == (RECT{120, 80, 170, 110}));
    ASSERT_TRUE(GetClientRect(child, &rect));
    EXPECT_TRUE(rect == (RECT{0, 0, 50, 30}));
    POINT point{5, 5};
    // Child point (5, 5) becomes screen (120 + 5, 80 + 5), and then parent point (125 - 100, 85 -
    // 50).
    ClientToScreen(child, &point);
    EXPECT_EQ(point.x, 125);
    EXPECT_EQ(point.y, 85);
    ScreenToClient(parent, &point);
    EXPECT_EQ(point.x, 25);
    EXPECT_EQ(point.y, 35);

    Pump();
    auto picture = TheDesktop().MonitorPicture(0);
    // (110, 60) lies in the parent but outside the child, and (125, 85) lies inside the child.
    EXPECT_EQ(PixelAt(picture.get(), 110, 60), 0xFF0000u);
    EXPECT_EQ(PixelAt(picture.get(), 125, 85), 0x00FF00u);
    EXPECT_EQ(PixelAt(picture.get(), 50, 40), 0x0064B0u);  // the desktop behind
}

TEST_F(Places, MoveWindowSendsMoveAndSizeAndRepaintsAtTheNewSize) {
    std::vector<std::pair<UINT, LPARAM>> seen;
    Handler paint = Filling(RGB(0, 0, 255));
    Handler handler = [&](HWND w, UINT message, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (message == WM_MOVE || message == WM_SIZE) {
            seen.emplace_back(message, lp);
        }
        return paint(w, message, wp, lp);
    };
    const HWND window = CreateTestWindow(handler, {0, 0, 10, 10});
    Pump();
    // WM_MOVE and WM_SIZE are sent before MoveWindow returns; each lParam packs x or width in the
    // low word and y or height in the high word.
    ASSERT_TRUE(MoveWindow(window, 40, 30, 200, 100, TRUE));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<UINT, LPARAM>{WM_MOVE, 40 | (30 << 16)}));
    EXPECT_EQ(seen[1], (std::pair<UINT, LPARAM>{WM_SIZE, 200 | (100 << 16)}));
    Pump();
    auto picture = TheDesktop().MonitorPicture(0);
    // The window now covers x 40 to 240 and y 30 to 130: (239, 129) is its last pixel, and (240,
    // 130) is the first pixel past it.
    EXPECT_EQ(PixelAt(picture.get(), 239, 129), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture.get(), 240, 130), 0x0064B0u);

    // SWP_NOSIZE keeps the 200 by 100 size while the window moves to the origin.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_TRUE(rect == (RECT{0, 0, 200, 100}));
}

TEST_F(Places, ATopmostWindowStaysAboveLaterWindows) {
    Handler red = Filling(RGB(255, 0, 0));
    Handler green = Filling(RGB(0, 255, 0));
    const HWND first = CreateTestWindow(red, {0, 0, 100, 100});
    CreateTestWindow(green, {50, 50, 150, 150});
    Pump();
    // The window created later lies above the earlier one where they overlap.
    EXPECT_EQ(PixelAt(TheDesktop().MonitorPicture(0).get(), 75, 75), 0x00FF00u);
    SetWindowPos(first, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
    EXPECT_EQ(PixelAt(TheDesktop().MonitorPicture(0).get(), 75, 75), 0xFF0000u);
    ShowWindow(first, SW_HIDE);
    // No Pump is needed: the hidden window drops out of the monitor picture as soon as ShowWindow
    // returns.
    EXPECT_EQ(PixelAt(TheDesktop().MonitorPicture(0).get(), 75, 75), 0x00FF00u);
}

TEST_F(Places, EachMonitorPicturesItsOwnPartOfTheDesktop) {
    DisplayAdapter left;
    left.x = -800;
    left.y = 0;
    left.width = 800;
    left.height = 600;
    // Add returns the index that MonitorPicture takes; this monitor covers desktop x -800 to 0.
    const std::size_t second = machine().Component<DisplayDevices>().Add(left);
    Handler red = Filling(RGB(255, 0, 0));
    // The window spans x -100 to 100, which puts 100 pixels on each monitor.
    CreateTestWindow(red, {-100, 10, 100, 60});  // across both monitors
    Pump();
    auto primary = TheDesktop().MonitorPicture(0);
    auto leftPicture = TheDesktop().MonitorPicture(second);
    ASSERT_NE(leftPicture, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(leftPicture.get()), 800);
    EXPECT_EQ(PixelAt(primary.get(), 0, 20), 0xFF0000u);
    EXPECT_EQ(PixelAt(primary.get(), 100, 20), 0x0064B0u);
    // Column 799 of the left picture is desktop x -1, and column 699 is x -101, just left of the
    // window.
    EXPECT_EQ(PixelAt(leftPicture.get(), 799, 20), 0xFF0000u);
    EXPECT_EQ(PixelAt(leftPicture.get(), 699, 20), 0x0064B0u);
    // Index 7 names no monitor, so the result is null.
    EXPECT_EQ(TheDesktop().MonitorPicture(7), nullptr);
}

TEST_F(Places, ThePointerKeepsItsPlaceShapeAndShowCounter) {
    // The counter starts at 0, and each call returns the counter after its own step.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    ASSERT_TRUE(SetCursorPos(-300, 40));
    POINT point{};
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, -300);
    EXPECT_EQ(point.y, 40);
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(wait, arrow);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_WAIT), wait);
    // An identifier that is not a known cursor gives null.
    EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(std::uintptr_t{1})), nullptr);
    SetCursor(arrow);
    // SetCursor returns the cursor it replaces.
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(SetCursor(arrow), wait);
}

TEST_F(Places, CallsOnAWindowThatIsGoneFail) {
    Handler handler;
    const HWND window = CreateTestWindow(handler, {0, 0, 10, 10});
    DestroyWindow(window);
    RECT rect{};
    POINT point{};
    EXPECT_FALSE(GetWindowRect(window, &rect));
    EXPECT_FALSE(ClientToScreen(window, &point));
    EXPECT_FALSE(MoveWindow(window, 0, 0, 1, 1, TRUE));
    EXPECT_FALSE(InvalidateRect(window, nullptr, TRUE));
    EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 0u);
    // The last error comes from the final failing call, SetTimer.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
}  // namespace platform::window::testing
