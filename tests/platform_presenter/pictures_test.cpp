// Each monitor's X window shows the monitor's picture pixel for pixel, follows repaints and the
// machine's display settings, and survives the X server going away.
#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "platform/display/display_devices.h"
#include "presenter_test_support.h"

namespace platform::window::testing {
namespace {

using yol::testing::ReadWindow;
using yol::testing::WaitFor;

// Each test sets up monitors and a painting window, starts the presenter, then compares what the X
// server holds for a monitor's window with the desktop's own headless picture of that monitor.
class Pictures : public yol::testing::PresenterTest {
  protected:
    // Every pixel of the monitor's X window against its headless picture.
    void ExpectWindowShowsPicture(std::size_t monitor) {
        // A monitor without a window fails here instead of being read through an unset window id.
        const auto window = presenter_->WindowOf(monitor);
        ASSERT_TRUE(window.has_value());
        auto picture = TheDesktop().MonitorPicture(monitor);
        ASSERT_NE(picture, nullptr);
        // The picture's size sets how much is read back; a short or refused read fails the size
        // check before any pixel is compared.
        const int width = cairo_image_surface_get_width(picture.get());
        const int height = cairo_image_surface_get_height(picture.get());
        const auto shown = ReadWindow(viewer_.get(), *window, width, height);
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(width) * height);
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t expected = PixelAt(picture.get(), x, y);
                const std::uint32_t actual = shown[static_cast<std::size_t>(y) * width + x];
                // Only the first mismatch is reported with its place and both colours, so one
                // shifted image gives one message, yet every differing pixel is still counted for
                // the final check.
                if (expected != actual && differing++ == 0) {
                    ADD_FAILURE() << "monitor " << monitor << " at (" << x << ", " << y
                                  << "): shown " << std::hex << actual << ", picture " << expected;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "pixels of monitor " << monitor << " differing";
    }
};

// Paints bands of colour and a line of text (anti-aliased edges included).
Handler Bands(COLORREF& band) {
    // The handler holds band by reference, so a test that changes its variable and invalidates the
    // window gets the new colours on the next paint; the variable must outlive the handler.
    return [&band](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_PAINT) {
            return std::nullopt;
        }
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        for (int i = 0; i < 6; ++i) {
            // Six 120-wide stripes run red 0 to 200 and blue 255 down to 55, all with band's
            // green; e.g. stripe 2 with green 128 is RGB(80, 128, 175).
            HBRUSH brush = CreateSolidBrush(RGB(40 * i, GetGValue(band), 255 - 40 * i));
            RECT stripe{client.left + i * 120, client.top, client.left + (i + 1) * 120, 200};
            FillRect(dc, &stripe, brush);
            DeleteObject(brush);
        }
        SetTextColor(dc, band);
        RECT line{20, 220, 400, 260};
        // Text in band's own colour adds anti-aliased edges, whose blended pixels must match
        // exactly too.
        DrawTextA(dc, "Touch the target", -1, &line, 0);
        EndPaint(window, &paint);
        return 0;
    };
}

TEST_F(Pictures, EachMonitorWindowEqualsItsPictureAfterARepaint) {
    TwoMonitors();
    COLORREF band = RGB(0, 128, 0);
    Handler handler = Bands(band);
    const HWND window = CreateTestWindow(handler, {100, 50, 820, 350});
    StartPresenter();
    WaitUntilShown();
    ExpectWindowShowsPicture(0);
    ExpectWindowShowsPicture(1);

    // A new colour plus InvalidateRect forces a repaint; WaitUntilShown then waits for the
    // presenter to reach the desktop's newer damage generation.
    band = RGB(200, 30, 90);
    InvalidateRect(window, nullptr, TRUE);
    WaitUntilShown();
    ExpectWindowShowsPicture(0);
    ExpectWindowShowsPicture(1);

    // Moved away: the monitor shows the bare desktop again.
    SetWindowPos(window, nullptr, 700, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    WaitUntilShown();
    ExpectWindowShowsPicture(0);
    ExpectWindowShowsPicture(1);
}

TEST_F(Pictures, WindowsFollowTheDisplaySettings) {
    TwoMonitors();
    COLORREF band = RGB(0, 128, 0);
    Handler handler = Bands(band);
    CreateTestWindow(handler, {10, 10, 300, 300});
    StartPresenter();
    WaitUntilShown();
    ASSERT_TRUE(presenter_->WindowOf(1).has_value());

    // The first monitor turns a quarter; the second goes away; a zero-sized one gets no window.
    auto& displays = machine().Component<DisplayDevices>();
    // Swapping the sides turns monitor 0's 640 x 480 from TwoMonitors into 480 x 640, the size its
    // X window is polled for below.
    auto first = *displays.At(0);
    std::swap(first.width, first.height);
    first.orientation = 1;
    displays.Replace(0, first);
    auto second = *displays.At(1);
    // Detached rather than removed, so index 1 stays in the list but must lose its window.
    second.attached = false;
    displays.Replace(1, second);
    DisplayAdapter empty;
    empty.x = 2000;
    empty.width = 0;
    displays.Add(empty);
    // The second window going away shows the presenter has taken the new settings; only then are
    // index 2 and the resize checked.
    ASSERT_TRUE(WaitFor([&] { return !presenter_->WindowOf(1).has_value(); }));
    WaitUntilShown();
    EXPECT_FALSE(presenter_->WindowOf(2).has_value());
    XWindowAttributes attributes{};
    ASSERT_TRUE(WaitFor([&] {
        // Attributes are read again each turn until the server reports 480 x 640.
        XGetWindowAttributes(viewer_.get(), *presenter_->WindowOf(0), &attributes);
        return attributes.width == 480 && attributes.height == 640;
    }));
    WaitUntilShown();
    ExpectWindowShowsPicture(0);
}

TEST_F(Pictures, EightMonitorsOneOf8KAndOneOfNoSize) {
    auto& displays = machine().Component<DisplayDevices>();
    displays.Clear();
    for (int i = 0; i < 8; ++i) {
        DisplayAdapter adapter;
        adapter.primary = i == 0;
        // Monitor 0 sits at x -1600 and monitor 7 at 4000; odd monitors sit 100 higher, at y -100.
        adapter.x = i * 800 - 1600;  // left of the primary too
        adapter.y = -(i % 2) * 100;
        adapter.width = i == 3 ? 7680 : 320;
        // Monitor 3 is 7680 x 4320 and monitor 5 has height 0, which must get no window.
        adapter.height = i == 3 ? 4320 : i == 5 ? 0 : 240;
        displays.Add(adapter);
    }
    COLORREF band = RGB(0, 128, 0);
    Handler handler = Bands(band);
    CreateTestWindow(handler, {-1500, 20, 100, 200});
    StartPresenter();
    // A longer wait, for drawing and sending the 8K monitor.
    WaitUntilShown(60000);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(presenter_->WindowOf(i).has_value(), i != 5) << "monitor " << i;
    }
    // Placed as on the desktop, the top-left-most corner at the X screen's origin.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(viewer_.get(), *presenter_->WindowOf(0), &attributes));
    // The top-left-most corner is (-1600, -100), so monitor 0 at (-1600, 0) lands at X (0, 100).
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 100);
    ASSERT_TRUE(XGetWindowAttributes(viewer_.get(), *presenter_->WindowOf(3), &attributes));
    EXPECT_EQ(attributes.width, 7680);
    ExpectWindowShowsPicture(0);
    ExpectWindowShowsPicture(1);
}

TEST_F(Pictures, TheMachineGoesOnWhenTheServerGoesAway) {
    TwoMonitors();
    COLORREF band = RGB(0, 128, 0);
    Handler handler = Bands(band);
    const HWND window = CreateTestWindow(handler, {10, 10, 300, 300});
    StartPresenter();
    WaitUntilShown();

    // The test's own connection is closed before the server stops; the presenter must then notice
    // the loss, stop running, report ServerLost and log exactly one line.
    viewer_.reset();
    server_->Stop();
    ASSERT_TRUE(WaitFor([&] { return !presenter_->Running(); }));
    EXPECT_TRUE(presenter_->ServerLost());
    EXPECT_EQ(Logged().size(), 1u);

    // Headless from here on: painting goes on and the pictures follow.
    band = RGB(1, 2, 3);
    InvalidateRect(window, nullptr, TRUE);
    Pump();
    auto picture = TheDesktop().MonitorPicture(0);
    ASSERT_NE(picture, nullptr);
    // At (15, 15) of monitor 0 the first stripe is expected: red 0, band's green 2 and blue 255,
    // read back as 0x0002FF.
    EXPECT_EQ(PixelAt(picture.get(), 15, 15), 0x0002FFu);
}

}  // namespace
}  // namespace platform::window::testing
