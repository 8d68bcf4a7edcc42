// Text on the desktop: the extent measured is the extent drawn, DrawText's formats and line
// breaks, fonts by weight and face, the machine's font families, and 8-bit texts read by the
// machine's code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "platform/desktop/ansi_text.h"
#include "platform/desktop/device_context.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

// The box around the pixels that are not white.
struct Ink {
    // Start values lie outside any canvas, so the first ink pixel replaces them through min and
    // max. An empty box keeps them, so callers check Empty() before reading the bounds.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // right, bottom inclusive
    // Empty() goes by this count, not by the bounds.
    int pixels = 0;
    bool Empty() const { return pixels == 0; }
};

// Scans the half-open area row by row and counts every pixel other than pure white as ink. A
// single dark pixel at (12, 15) gives left = right = 12, top = bottom = 15 and pixels = 1.
Ink InkOf(cairo_surface_t* picture, RECT area) {
    Ink ink;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (PixelAt(picture, x, y) != 0xFFFFFFu) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.pixels;
            }
        }
    }
    return ink;
}

// A white memory bitmap to draw on, with a font selected.
class Canvas {
  public:
    // The bitmap is filled white so that InkOf counts only what a test draws. The transparent
    // background mode keeps text output from painting a box behind its glyphs.
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc_, &all, white);
        DeleteObject(white);
        SetBkMode(dc_, TRANSPARENT);
    }
    // Order matters: the owned font and the bitmap are put out of the DC before they are deleted,
    // and the DC goes last.
    ~Canvas() {
        Use(nullptr);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Selects the font (owned from now on); null goes back to the stock font.
    void Use(HFONT font) {
        // The owned font is put out of the DC before it is deleted, so the DC never holds a
        // deleted object. oldFont_ is the font from before the first Use, and it is put back each
        // time.
        if (font_ != nullptr) {
            SelectObject(dc_, oldFont_);
            DeleteObject(font_);
        }
        font_ = font;
        if (font != nullptr) {
            oldFont_ = SelectObject(dc_, font);
        }
    }
    HDC Dc() const { return dc_; }
    cairo_surface_t* Picture() const { return AsObject(bitmap_)->bitmap.get(); }
    Ink InkIn(RECT area) const { return InkOf(Picture(), area); }
    Ink AllInk() const { return InkIn({0, 0, width_, height_}); }
    // A false answer fails the test, and the size then stays zero.
    SIZE Extent(const std::string& text) const {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size));
        return size;
    }

  private:
    int width_;
    int height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ oldBitmap_;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

// The tests show that a positive height fixes the cell height and a negative one the character
// height. An empty face leaves the choice of face to the machine.
HFONT Font(int height, int weight = FW_NORMAL, const char* face = "") {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

class Text : public yol::testing::MachineTest {
  protected:
    explicit Text(MachineOptions options = {}) : MachineTest(std::move(options)) {}
};

TEST_F(Text, TheMeasuredExtentIsTheDrawnOne) {
    for (const char* text : {"Touch panel", "W", "iiii", "Settings: 100%"}) {
        Canvas canvas(300, 60);
        canvas.Use(Font(-20));
        // Three measures must agree for each text: the extent, DT_CALCRECT's box, and the ink of
        // the real draw.
        const SIZE size = canvas.Extent(text);
        RECT box{10, 10, 290, 50};
        RECT calc = box;
        // DT_CALCRECT keeps calc's left and top and moves its right and bottom to fit the text.
        DrawTextA(canvas.Dc(), text, -1, &calc, DT_CALCRECT);
        EXPECT_EQ(calc.right - calc.left, size.cx) << text;
        EXPECT_EQ(calc.bottom - calc.top, size.cy) << text;
        EXPECT_TRUE(canvas.AllInk().Empty()) << "DT_CALCRECT draws nothing";

        // Without DT_CALCRECT the answer is the height of the drawn text, here one line.
        EXPECT_EQ(DrawTextA(canvas.Dc(), text, -1, &box, 0), size.cy);
        const Ink ink = canvas.AllInk();
        // Glyphs sit inside their advance but for a pixel of antialiasing.
        EXPECT_GE(ink.left, 10 - 1) << text;
        EXPECT_LE(ink.right, 10 + size.cx) << text;
        // The right ink edge must fall within the last 4 pixels of the advance, so a text that
        // draws narrower than it measures fails.
        EXPECT_GE(ink.right, 10 + size.cx - 4) << text;
        EXPECT_GE(ink.top, 10) << text;
        EXPECT_LT(ink.bottom, 10 + size.cy) << text;
    }
}

TEST_F(Text, CellHeightsAndCharacterHeightsAndTheEmptyFace) {
    Canvas canvas(10, 10);
    canvas.Use(Font(16));
    EXPECT_EQ(canvas.Extent("Ag").cy, 16) << "a positive height is the cell's";
    const SIZE defaultFace = canvas.Extent("Default face");
    canvas.Use(Font(16, FW_NORMAL, "Liberation Sans"));
    const SIZE named = canvas.Extent("Default face");
    // For this text the empty face measures exactly like Liberation Sans.
    EXPECT_EQ(defaultFace.cx, named.cx);
    canvas.Use(Font(-16));
    EXPECT_GT(canvas.Extent("Ag").cy, 16) << "a negative height is the characters'";
    SIZE size{};
    // A count of -1 is not read as a terminated string here, so the call fails. A null text with
    // count 0 succeeds with a zero width.
    EXPECT_FALSE(GetTextExtentPoint32A(canvas.Dc(), "x", -1, &size));
    EXPECT_TRUE(GetTextExtentPoint32A(canvas.Dc(), nullptr, 0, &size));
    EXPECT_EQ(size.cx, 0);
}

TEST_F(Text, BoldIsWiderAndDarkerThanNormal) {
    Canvas normal(200, 40);
    Canvas bold(200, 40);
    normal.Use(Font(-18, FW_NORMAL));
    // Spelt out as a CreateFontA call; the same height and weight are built again below through a
    // LOGFONT.
    bold.Use(CreateFontA(-18, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, ""));
    EXPECT_GT(bold.Extent("Calibration").cx, normal.Extent("Calibration").cx);
    RECT box{0, 0, 200, 40};
    DrawTextA(normal.Dc(), "Calibration", -1, &box, 0);
    DrawTextA(bold.Dc(), "Calibration", -1, &box, 0);
    // Integer arithmetic: 400 normal pixels give 500, so bold needs more than a quarter more ink.
    EXPECT_GT(bold.AllInk().pixels, normal.AllInk().pixels * 5 / 4);

    const LONG boldWidth = bold.Extent("Calibration").cx;
    LOGFONTA described{};
    described.lfHeight = -18;
    described.lfWeight = FW_BOLD;
    // Use deletes the first bold font. A LOGFONT with only height and weight set must give a font
    // of the same width.
    bold.Use(CreateFontIndirectA(&described));
    EXPECT_EQ(bold.Extent("Calibration").cx, boldWidth);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

TEST_F(Text, LinesBreakAtEveryKindOfLineEnd) {
    Canvas canvas(200, 120);
    canvas.Use(Font(16));
    const LONG widest = canvas.Extent("Second, longer").cx;
    for (const char* text : {"One\r\nSecond, longer\nThree", "One\nSecond, longer\rThree"}) {
        // calc starts 1 pixel wide. DT_CALCRECT keeps its top-left at (5, 5), sets right to 5 +
        // the widest line, and sets bottom to 5 + 48.
        RECT calc{5, 5, 6, 6};
        // The texts mix "\r\n", "\n" and a lone "\r". Each ends a line, so three lines of 16 give
        // 48.
        EXPECT_EQ(DrawTextA(canvas.Dc(), text, -1, &calc, DT_CALCRECT), 48) << text;
        EXPECT_EQ(calc.right, 5 + widest) << text;
        EXPECT_EQ(calc.bottom, 5 + 48) << text;
    }
    RECT box{0, 0, 200, 120};
    EXPECT_EQ(DrawTextA(canvas.Dc(), "One\r\nSecond, longer\nThree", -1, &box, DT_CENTER), 48);
    // Three bands of ink, each line centred on its own.
    for (int line = 0; line < 3; ++line) {
        // Line n's band is rows 16n to 16n + 15. Its ink midpoint must lie within 3 pixels of x =
        // 100, the middle of the 200-wide box.
        const Ink ink = canvas.InkIn({0, line * 16, 200, line * 16 + 16});
        ASSERT_FALSE(ink.Empty()) << line;
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, 3.0) << line;
    }
    EXPECT_TRUE(canvas.InkIn({0, 48, 200, 120}).Empty());

    // A single line keeps its line ends out of the text.
    RECT single{0, 0, 200, 120};
    DrawTextA(canvas.Dc(), "One\r\nTwo", -1, &single, DT_SINGLELINE | DT_CALCRECT);
    // The dropped line ends add no width: the box equals "OneTwo" alone and is one line high.
    EXPECT_EQ(single.right, canvas.Extent("OneTwo").cx);
    EXPECT_EQ(single.bottom, 16);
}

TEST_F(Text, VerticallyCentredSingleLinesAndClipping) {
    Canvas canvas(200, 100);
    canvas.Use(Font(16));
    // The box is 60 high and the text 16, so the centred top is 20 + (60 - 16) / 2 = 42 and the
    // bottom 58. The answer is then 58 - 20 = 38.
    RECT box{0, 20, 200, 80};
    // The return value runs from the box's top to the text's bottom.
    EXPECT_EQ(DrawTextA(canvas.Dc(), "Centre", -1, &box, DT_VCENTER | DT_SINGLELINE), 22 + 16);
    const Ink ink = canvas.AllInk();
    EXPECT_GE(ink.top, 42);
    EXPECT_LT(ink.bottom, 58);
    // Without DT_CENTER the text starts at the box's left edge.
    EXPECT_LE(ink.left, 1);

    // Text outside its box is cut unless DT_NOCLIP.
    Canvas clipped(200, 60);
    clipped.Use(Font(16));
    RECT narrow{0, 0, 20, 60};
    DrawTextA(clipped.Dc(), "Wide words", -1, &narrow, 0);
    EXPECT_TRUE(clipped.InkIn({20, 0, 200, 60}).Empty());
    DrawTextA(clipped.Dc(), "Wide words", -1, &narrow, DT_NOCLIP);
    EXPECT_FALSE(clipped.InkIn({20, 0, 200, 60}).Empty());
}

// Filled by Collect through the LPARAM of EnumFontFamiliesExA. faces and charSets stay in step,
// one entry per callback.
struct Listed {
    std::vector<std::string> faces;
    std::vector<int> charSets;
    int stopAfter = 0;  // 0: never
};

int Collect(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM parameter) {
    auto* listed = reinterpret_cast<Listed*>(parameter);
    // Every listed face is expected to be TrueType.
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    listed->faces.emplace_back(font->lfFaceName);
    listed->charSets.push_back(font->lfCharSet);
    // Returns 0 to stop the enumeration once stopAfter faces are held, and 1 to go on.
    return listed->stopAfter != 0 && static_cast<int>(listed->faces.size()) >= listed->stopAfter
               ? 0
               : 1;
}

Listed Enumerate(const char* face, BYTE charSet, int stopAfter = 0) {
    Listed listed;
    listed.stopAfter = stopAfter;
    LOGFONTA wanted{};
    wanted.lfCharSet = charSet;
    // snprintf cuts the face to fit lfFaceName and always terminates it.
    std::snprintf(wanted.lfFaceName, sizeof wanted.lfFaceName, "%s", face);
    const HDC dc = CreateCompatibleDC(nullptr);
    const int answer =
        EnumFontFamiliesExA(dc, &wanted, &Collect, reinterpret_cast<LPARAM>(&listed), 0);
    DeleteDC(dc);
    // EnumFontFamiliesExA answers with the callback's last return. 0 is expected once a stop was
    // asked and a face came in. With no face listed the callback never runs, and 1 is expected.
    EXPECT_EQ(answer, stopAfter != 0 && !listed.faces.empty() ? 0 : 1);
    return listed;
}

TEST_F(Text, FontFamiliesAreListedByNameAndCharacterSet) {
    const Listed all = Enumerate("", DEFAULT_CHARSET);
    // Families come sorted by name, each listed once.
    EXPECT_TRUE(std::is_sorted(all.faces.begin(), all.faces.end()));
    EXPECT_EQ(std::count(all.faces.begin(), all.faces.end(), "Liberation Sans"), 1);

    // A face looked for without regard to case; a face the machine lacks calls nothing.
    const Listed named = Enumerate("liberation SANS", DEFAULT_CHARSET);
    // Matching ignores case, yet the face comes back spelt as the machine has it.
    ASSERT_EQ(named.faces.size(), 1u);
    EXPECT_EQ(named.faces[0], "Liberation Sans");
    EXPECT_EQ(named.charSets[0], ANSI_CHARSET);
    EXPECT_TRUE(Enumerate("Arial", DEFAULT_CHARSET).faces.empty());

    // Chinese families only for GB2312; the Latin-only ones are left out.
    const Listed chinese = Enumerate("", GB2312_CHARSET);
    ASSERT_FALSE(chinese.faces.empty()) << "the machine has a font for simplified Chinese";
    EXPECT_EQ(std::count(chinese.faces.begin(), chinese.faces.end(), "Liberation Sans"), 0);
    EXPECT_EQ(chinese.charSets[0], GB2312_CHARSET);

    EXPECT_EQ(Enumerate("", DEFAULT_CHARSET, 2).faces.size(), 2u) << "a 0 answer stops";
}

TEST(AnsiText, BytesReadByTheCodePage) {
    struct Case {
        const char* bytes;
        unsigned codePage;
        std::u32string expected;
    };
    // In 1252 each byte is one character, so four bytes give four characters; 936 pairs a lead
    // byte with its trail and gives two. Bytes that cannot be read become '?': a lead at the end,
    // a lead whose next byte is no trail (that "0" is then read on its own), and 0xFF. 0x81 0x7F
    // gives '?' and keeps the 0x7F.
    const std::vector<Case> cases = {
        {"Plain", 1252, U"Plain"},
        {"\x80 \xE9\xFC \x81\x9F", 1252, U"\u20AC \u00E9\u00FC \u0081\u0178"},
        {"\xD6\xD0\xCE\xC4", 936, U"\u4E2D\u6587"},               // two characters
        {"\xD6\xD0\xCE\xC4", 1252, U"\u00D6\u00D0\u00CE\u00C4"},  // four in 1252
        {"AB\xD6", 936, U"AB?"},                                  // a lone lead at the end
        {"\xD6"
         "0\xFF\x80",
         936, U"?0?\u20AC"},  // lead, bad trail, 0xFF
        {"\x81\x7F", 936, U"?\x7F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAnsi(c.bytes, c.codePage), c.expected) << c.bytes;
    }
}

class ChineseText : public Text {
  protected:
    // Builds the options handed to Text's constructor, so the machine starts with code page 936
    // and this language id.
    ChineseText() : Text(Options()) {}
    static MachineOptions Options() {
        MachineOptions options;
        options.codePage = 936;
        options.languageId = 0x0804;
        return options;
    }
};

TEST_F(ChineseText, DoubleByteTextDrawsAndMeasuresAsItsCharacters) {
    EXPECT_EQ(GetACP(), 936u);
    Canvas canvas(200, 40);
    canvas.Use(Font(16));
    const std::string chinese = "\xD6\xD0\xCE\xC4";  // two ideographs
    const SIZE size = canvas.Extent(chinese);
    // Ideographs are about as wide as the font is high.
    EXPECT_NEAR(size.cx, 2 * 16, 8);
    // A lone lead byte at the end is measured as '?', just as DecodeAnsi reads it.
    EXPECT_EQ(canvas.Extent("AB\xD6").cx, canvas.Extent("AB?").cx);
    RECT box{0, 0, 200, 40};
    DrawTextA(canvas.Dc(), chinese.c_str(), -1, &box, 0);
    const Ink ink = canvas.AllInk();
    // Pixel count and right edge check that real glyphs were drawn within the measured advance.
    EXPECT_GT(ink.pixels, 60);
    EXPECT_LE(ink.right, size.cx);
}

TEST_F(ChineseText, ALinesBoldAndChinesePictureLooksLikeItsReference) {
    Canvas canvas(220, 90);
    canvas.Use(Font(16, FW_BOLD));
    SetTextColor(canvas.Dc(), RGB(0, 0, 128));
    RECT box{4, 4, 216, 86};
    DrawTextA(canvas.Dc(), "Touch \xB4\xA5\xC3\xFE\xC6\xC1\r\nSecond line\nCafe \xD6\xD0\xCE\xC4",
              -1, &box, DT_CENTER);
    // Use deletes the bold font. The last line goes into the bottom band in a normal 15-high font,
    // centred vertically there.
    canvas.Use(Font(15));
    RECT bottom{4, 64, 216, 86};
    DrawTextA(canvas.Dc(), "Normal 15 \xC9\xE8\xD6\xC3", -1, &bottom, DT_VCENTER | DT_SINGLELINE);
    ExpectLooksLikeReference(canvas.Picture(), "text_lines_bold_chinese");
}

}  // namespace
}  // namespace platform::window::testing
