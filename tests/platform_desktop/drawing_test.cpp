// Drawing on cairo: pens, brushes, shapes, fonts through fontconfig, centred text, memory bitmaps,
// and a window's picture against its reference.
#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

// Fixture whose constructor creates the desktop component before any window exists.
class Drawing : public yol::testing::MachineTest {
  protected:
    Drawing() { TheDesktop(); }

    // A window whose paint runs `draw` on the paint's context.
    HWND PaintedWindow(std::function<void(HDC, RECT)> draw, RECT rect = {0, 0, 160, 100}) {
        // handler_ is a member because CreateTestWindow stores its address with the window. A
        // second PaintedWindow call would reassign it, and the first window would then paint with
        // the new draw.
        handler_ = [draw](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_PAINT) {
                return std::nullopt;
            }
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(window, &paint);
            RECT client{};
            GetClientRect(window, &client);
            draw(dc, client);
            EndPaint(window, &paint);
            return 0;
        };
        const HWND window = CreateTestWindow(handler_, rect);
        // Pump dispatches the queued messages, including the first WM_PAINT, so the picture is
        // drawn by the time this returns.
        Pump();
        return window;
    }

    // Pixels of the picture within `area` that are not `background`.
    static int Marked(cairo_surface_t* picture, RECT area, std::uint32_t background) {
        // The area is half-open: rows top to bottom-1 and columns left to right-1.
        int marked = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                marked += PixelAt(picture, x, y) != background ? 1 : 0;
            }
        }
        return marked;
    }

    Handler handler_;
};

// Grey background, red-outlined yellow shapes, a line drawn with the restored pen, and bold text
// centred in the strip below the line.
void DrawScene(HDC dc, RECT client) {
    HBRUSH grey = CreateSolidBrush(RGB(230, 230, 230));
    FillRect(dc, &client, grey);
    DeleteObject(grey);

    // A 3-pixel pen, so x 11 inside the Rectangle's left edge at 10 is outline red (0xC80000).
    HPEN red = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HBRUSH yellow = CreateSolidBrush(RGB(250, 220, 0));
    // The previous objects are kept so they can be selected back before deleting, leaving the
    // context holding no deleted object.
    HGDIOBJ oldPen = SelectObject(dc, red);
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    Rectangle(dc, 10, 10, 60, 50);
    Ellipse(dc, 80, 10, 150, 50);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    DeleteObject(yellow);

    // Drawn with the context's original pen, which the test expects to be black (0x000000 at 80,
    // 60).
    MoveToEx(dc, 10, 60, nullptr);
    LineTo(dc, 150, 60);

    // A negative height requests a character height of 16 pixels.
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
    HGDIOBJ oldFont = SelectObject(dc, font);
    // TRANSPARENT keeps the text from filling a background box over the grey.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 160));
    // The text rectangle starts at y 64, just below the line, so the text is centred in the strip
    // from 64 to the bottom.
    RECT line{0, 64, client.right, client.bottom};
    DrawTextA(dc, "Touch", -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

TEST_F(Drawing, AWindowOfShapesAndTextLooksLikeItsReference) {
    const HWND window = PaintedWindow(DrawScene);
    auto picture = TheDesktop().WindowPicture(window);
    // A few exact pixels before the whole comparison: the outline, the fill, the line.
    EXPECT_EQ(PixelAt(picture.get(), 11, 30), 0xC80000u);
    EXPECT_EQ(PixelAt(picture.get(), 35, 30), 0xFADC00u);
    // (115, 30) is the centre of the ellipse's box, 80..150 by 10..50, so it is yellow fill.
    EXPECT_EQ(PixelAt(picture.get(), 115, 30), 0xFADC00u);
    EXPECT_EQ(PixelAt(picture.get(), 80, 60), 0x000000u);
    // A corner outside every shape keeps the grey fill, 230 per channel.
    EXPECT_EQ(PixelAt(picture.get(), 2, 2), 0xE6E6E6u);
    // Passes when under 1% of pixels differ from the reference by more than 24 in any channel.
    ExpectLooksLikeReference(picture.get(), "shapes_and_text");
}

TEST_F(Drawing, CentredTextSitsInTheMiddleOfItsRectangle) {
    const HWND window = PaintedWindow([](HDC dc, RECT client) {
        HFONT font =
            CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Liberation Sans");
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        DrawTextA(dc, "OK", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        DeleteObject(font);
    });
    auto picture = TheDesktop().WindowPicture(window);
    // The ink's box is centred within a few pixels.
    int left = 160, right = 0, top = 100, bottom = 0;
    // The bounds start inverted (left 160, right 0), so the first non-white pixel sets all four.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 160; ++x) {
            if (PixelAt(picture.get(), x, y) != 0xFFFFFFu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Fails if there was no ink at all, because left would still be 160.
    ASSERT_LT(left, right);
    // The client is 160 by 100, so the ink box should centre near (80, 50). The vertical tolerance
    // is wider than the horizontal one.
    EXPECT_NEAR((left + right) / 2.0, 80.0, 3.0);
    EXPECT_NEAR((top + bottom) / 2.0, 50.0, 5.0);
}

TEST_F(Drawing, AFaceThatDoesNotExistStillDrawsInARealOne) {
    const HWND window = PaintedWindow([](HDC dc, RECT client) {
        HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                                 "No Such Face At All, Really, Not Here");
        SelectObject(dc, font);
        DrawTextA(dc, "Touch", -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        DeleteObject(font);
    });
    auto picture = TheDesktop().WindowPicture(window);
    // More than 40 non-white pixels shows that some other face drew the text.
    EXPECT_GT(Marked(picture.get(), {0, 0, 160, 100}, 0xFFFFFFu), 40);
}

TEST_F(Drawing, AMemoryBitmapCopiesOntoTheWindow) {
    const HWND window = PaintedWindow([](HDC dc, RECT) {
        // A memory context compatible with the paint's. The bitmap must be selected into it before
        // anything is drawn.
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 40, 20);
        HGDIOBJ old = SelectObject(memory, bitmap);
        HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        RECT all{0, 0, 40, 20};
        FillRect(memory, &all, green);
        DeleteObject(green);
        // Copies the 40x20 block to cover 100..139 by 70..89. The checks below probe one pixel
        // inside and one outside each edge.
        EXPECT_TRUE(BitBlt(dc, 100, 70, 40, 20, memory, 0, 0, SRCCOPY));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    });
    auto picture = TheDesktop().WindowPicture(window);
    EXPECT_EQ(PixelAt(picture.get(), 100, 70), 0x00A000u);
    EXPECT_EQ(PixelAt(picture.get(), 139, 89), 0x00A000u);
    EXPECT_EQ(PixelAt(picture.get(), 99, 70), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(picture.get(), 140, 89), 0xFFFFFFu);
    // A zero width, here with a null context as well, yields no bitmap.
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 5), nullptr);
}

// A context's own clip narrows to each rectangle given and widens again to the paint's whole
// area, on a memory bitmap and on the window alike.
TEST_F(Drawing, AClipRectangleKeepsDrawingInsideItUntilItIsTakenAway) {
    const HWND window = PaintedWindow([](HDC dc, RECT) {
        RECT all{0, 0, 40, 20};
        HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 40, 20);
        HGDIOBJ old = SelectObject(memory, bitmap);
        FillRect(memory, &all, green);
        // A single rectangle gives SIMPLEREGION. Its right and bottom edges are exclusive, which
        // the pixel checks at 29 and 30 and at 14 and 15 confirm.
        EXPECT_EQ(IntersectClipRect(memory, 10, 5, 30, 15), SIMPLEREGION);
        FillRect(memory, &all, red);  // reaches 10..29 x 5..14 only
        // 40..49 lies wholly outside the current clip, so the intersection is empty: NULLREGION.
        EXPECT_EQ(IntersectClipRect(memory, 40, 0, 50, 20), NULLREGION);
        // A null region removes the context's own clip, so the whole bitmap takes drawing again.
        EXPECT_EQ(SelectClipRgn(memory, nullptr), SIMPLEREGION);
        EXPECT_TRUE(BitBlt(dc, 0, 0, 40, 20, memory, 0, 0, SRCCOPY));
        // The window's clip narrows to 100..109 by 0..9, which does not overlap the 0..39 by 0..19
        // fill, so the copied pixels survive.
        EXPECT_EQ(IntersectClipRect(dc, 100, 0, 110, 10), SIMPLEREGION);
        FillRect(dc, &all, red);  // outside the narrowed clip: nothing
        SelectClipRgn(dc, nullptr);
        const RECT below{0, 30, 40, 40};
        FillRect(dc, &below, red);  // the whole paint area again
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        DeleteObject(red);
        DeleteObject(green);
    });
    auto picture = TheDesktop().WindowPicture(window);
    EXPECT_EQ(PixelAt(picture.get(), 9, 5), 0x00A000u);
    EXPECT_EQ(PixelAt(picture.get(), 10, 5), 0xC80000u);
    EXPECT_EQ(PixelAt(picture.get(), 29, 14), 0xC80000u);
    EXPECT_EQ(PixelAt(picture.get(), 30, 14), 0x00A000u);
    EXPECT_EQ(PixelAt(picture.get(), 29, 15), 0x00A000u);
    // Drawn after the clip was removed, inside the 0..39 by 30..39 fill.
    EXPECT_EQ(PixelAt(picture.get(), 20, 35), 0xC80000u);
    // A null context gives ERROR.
    EXPECT_EQ(SelectClipRgn(nullptr, nullptr), ERROR);
}

// Paints reuse the memory bitmaps earlier paints freed: a reused one starts as black as a new
// one, and one still selected into a context when deleted is never handed out again meanwhile.
TEST_F(Drawing, AReusedMemoryBitmapStartsBlackAndASelectedOneIsNotShared) {
    const HWND window = PaintedWindow([](HDC dc, RECT) {
        RECT all{0, 0, 40, 20};
        HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP first = CreateCompatibleBitmap(dc, 40, 20);
        SelectObject(memory, first);
        FillRect(memory, &all, green);
        DeleteObject(first);  // still selected: the context keeps drawing on it

        HDC other = CreateCompatibleDC(dc);
        HBITMAP second = CreateCompatibleBitmap(dc, 40, 20);
        HGDIOBJ old = SelectObject(other, second);
        EXPECT_TRUE(BitBlt(dc, 0, 0, 40, 20, other, 0, 0, SRCCOPY));    // black
        EXPECT_TRUE(BitBlt(dc, 50, 0, 40, 20, memory, 0, 0, SRCCOPY));  // still green
        FillRect(other, &all, green);
        SelectObject(other, old);
        DeleteObject(second);  // free now: the next one of this size reuses it

        // Same 40x20 size as the freed second bitmap. It is copied to 100..139 below and must be
        // black again, so a reused bitmap is cleared.
        HBITMAP third = CreateCompatibleBitmap(dc, 40, 20);
        old = SelectObject(other, third);
        EXPECT_TRUE(BitBlt(dc, 100, 0, 40, 20, other, 0, 0, SRCCOPY));  // black again
        SelectObject(other, old);
        DeleteObject(third);
        DeleteObject(green);
        DeleteDC(other);
        DeleteDC(memory);
    });
    auto picture = TheDesktop().WindowPicture(window);
    // 0 and 39 are the first copy's edges, and 100 and 139 the third's. Black at both shows new
    // and reused bitmaps start alike.
    for (const int x : {0, 39, 100, 139}) {
        EXPECT_EQ(PixelAt(picture.get(), x, 10), 0x000000u) << x;
    }
    // 50..89 by 0..19 comes from the deleted-but-selected first bitmap. It is still green, so
    // second was not given first's storage.
    EXPECT_EQ(PixelAt(picture.get(), 50, 10), 0x00A000u);
    EXPECT_EQ(PixelAt(picture.get(), 89, 19), 0x00A000u);
}

}  // namespace
}  // namespace platform::window::testing
