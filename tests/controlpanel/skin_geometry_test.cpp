// Caption wrapping (words, over-long words, double-byte characters, line feeds) and slider
// arithmetic (drag, step, thumb placement, degenerate tracks).
#include <gtest/gtest.h>

#include <string>

#include "controlpanel/skin/slider_geometry.h"
#include "controlpanel/skin/text_wrap.h"

namespace controlpanel::skin {
namespace {

// Every byte 7 px wide, so a double-byte character is 14 px.
int Measure(std::string_view line) {
    return static_cast<int>(line.size()) * 7;
}

constexpr int kEightBytes = 5 + 8 * 7;

TEST(TextWrap, WordsMoveWholeAndLongWordsBreakInside) {
    struct Case {
        const char* text;
        int width;
        const char* wrapped;
    };
    for (const Case& c : {
             Case{"hello world", kEightBytes, "hello \r\nworld"},
             Case{"short", kEightBytes, "short"},
             Case{"abcdefghijkl", kEightBytes, "abcdefgh\r\nijkl"},
             Case{"go abcdefghijklmnopq", kEightBytes, "go \r\nabcdefgh\r\nijklmnop\r\nq"},
             Case{"a,b,c,d,e,f", kEightBytes, "a,b,c,d,\r\ne,f"},
             Case{"ab 12:3456", kEightBytes, "ab \r\n12:3456"},
             Case{"one\ntwo three", kEightBytes, "one\ntwo \r\nthree"},
             Case{"abc", 0, "a\r\nb\r\nc"},
             // Long lines: a line is found by measuring a few lengths, not every byte.
             Case{"the quick brown fox jumps over the lazy dog, then sleeps in the warm afternoon "
                  "sun",
                  5 + 20 * 7,
                  "the quick brown fox \r\njumps over the lazy \r\ndog, then sleeps in \r\nthe "
                  "warm afternoon \r\nsun"},
             Case{"the quick brown fox jumps over the lazy dog, then sleeps in the warm afternoon "
                  "sun",
                  5 + 37 * 7,
                  "the quick brown fox jumps over the \r\nlazy dog, then sleeps in the warm "
                  "\r\nafternoon sun"},
         }) {
        EXPECT_EQ(WrapText(c.text, c.width, Measure), c.wrapped) << c.text;
    }
}

TEST(TextWrap, DoubleByteCharactersAreNeverSplit) {
    // Five double-byte characters (ten bytes) in a box of eight bytes: four, then one.
    const std::string text = "\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\xC4\xE3";
    EXPECT_EQ(WrapText(text, kEightBytes, Measure), "\xC4\xE3\xBA\xC3\xCA\xC0\xBD\xE7\r\n\xC4\xE3");
    // After an odd single byte the character still stays whole.
    EXPECT_EQ(WrapText("a" + text, kEightBytes, Measure),
              "a\xC4\xE3\xBA\xC3\xCA\xC0\r\n\xBD\xE7\xC4\xE3");
    // A line of single bytes ends before a character that would overflow it.
    EXPECT_EQ(WrapText("abcdefg\xC4\xE3", kEightBytes, Measure), "abcdefg\r\n\xC4\xE3");
    // A box narrower than one character: one character a line.
    EXPECT_EQ(WrapText("\xC4\xE3\xBA\xC3", 10, Measure), "\xC4\xE3\r\n\xBA\xC3");
}

SliderGeometry Slider(int left, int right, int min, int max, int step) {
    SliderGeometry slider;
    slider.rect = {left, 10, right, 30};
    slider.min = min;
    slider.max = max;
    slider.step = step;
    slider.value = min;
    slider.thumbWidth = 20;
    slider.thumbHeight = 20;
    return slider;
}

TEST(Sliders, ADragFollowsThePointerAndEndsAtTheTracksEnds) {
    auto slider = Slider(100, 310, 0, 1000, 100);
    DragSlider(slider, 205);
    EXPECT_EQ(slider.value, 500);
    EXPECT_EQ(slider.thumb.left, 105 + 100);
    DragSlider(slider, 50);
    EXPECT_EQ(slider.value, 0);
    EXPECT_EQ(slider.thumb.left, 105);
    DragSlider(slider, 900);
    EXPECT_EQ(slider.value, 1000);
    EXPECT_EQ(slider.thumb.left, 305);
}

TEST(Sliders, ATapStepsTowardThePointUnlessItIsOnTheThumb) {
    auto slider = Slider(100, 310, 50, 7000, 50);
    slider.value = 100;
    PlaceThumb(slider);
    const int thumb = slider.thumb.left;
    EXPECT_EQ(StepSlider(slider, {thumb, 20}), 1);
    EXPECT_EQ(slider.value, 100);
    EXPECT_EQ(StepSlider(slider, {thumb + 40, 20}), 150);
    EXPECT_EQ(StepSlider(slider, {thumb - 40, 20}), 100);
    slider.value = 50;
    EXPECT_EQ(StepSlider(slider, {0, 20}), 50);  // clamped at the minimum
    EXPECT_TRUE(HitSliderThumb(slider, {thumb - 5, 30}));
    EXPECT_FALSE(HitSliderThumb(slider, {thumb - 6, 30}));
}

TEST(Sliders, NoTrackOrNoRangeLeavesTheThumbAtTheStart) {
    for (auto slider :
         {Slider(100, 100, 0, 12, 1), Slider(100, 110, 0, 12, 1), Slider(100, 300, 5, 5, 1)}) {
        slider.value = 9;
        PlaceThumb(slider);
        EXPECT_EQ(slider.thumb.left, slider.rect.left + 15);
        DragSlider(slider, 250);
        EXPECT_GE(slider.value, slider.min);
        EXPECT_LE(slider.value, std::max(slider.min, slider.max));
    }
}

}  // namespace
}  // namespace controlpanel::skin
