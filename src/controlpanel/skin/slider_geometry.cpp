/*
 * Maps between a slider's value and the place of its thumb. PlaceThumb positions the thumb for the
 * current value. DragSlider sets the value from a mouse x and then positions the thumb.
 * HitSliderThumb tests a point against the thumb with 5 px trimmed from each side. StepSlider
 * moves the value one step toward a click off the thumb.
 */
#include "controlpanel/skin/slider_geometry.h"

#include <algorithm>

namespace controlpanel::skin {

namespace {

int Clamp(const SliderGeometry& slider, int value) {
    // The upper bound is never below min, so when max is less than min every value clamps to min.
    return std::clamp(value, slider.min, std::max(slider.min, slider.max));
}

// The thumb's left edge on a track for a value; the track's start when it cannot be divided.
int ThumbLeft(const SliderGeometry& slider, int trackLeft, int trackRight) {
    const int range = slider.max - slider.min;
    const int width = trackRight - trackLeft;
    if (range <= 0 || width <= 0) {
        return trackLeft;
    }
    // Example: with min 0, max 100, value 50 and a track from 20 to 220, the thumb's left is 20 +
    // 200/100 × 50 = 120.
    return trackLeft + static_cast<int>(static_cast<double>(width) / range *
                                        (Clamp(slider, slider.value) - slider.min));
}

}  // namespace

void PlaceThumb(SliderGeometry& slider) {
    // Here the track runs from 15 px inside the left edge to 10 px inside the right edge.
    slider.thumb.left = ThumbLeft(slider, slider.rect.left + 15, slider.rect.right - 10);
    slider.thumb.top = slider.rect.top;
}

void DragSlider(SliderGeometry& slider, int x) {
    const int width = slider.rect.right - slider.rect.left;
    int value = slider.min;
    if (width > 0) {
        // Example: with a rect from 0 to 200, min 0, max 10 and x 150, the value is 0 + 0.75 × 10
        // = 7.
        value = slider.min + static_cast<int>(static_cast<double>(x - slider.rect.left) / width *
                                              (slider.max - slider.min));
    }
    slider.value = Clamp(slider, value);
    slider.thumb.left = ThumbLeft(slider, slider.rect.left + 5, slider.rect.right - 5);
    slider.thumb.top = slider.rect.top;
}

bool HitSliderThumb(const SliderGeometry& slider, platform::win32::POINT point) {
    const int left = slider.thumb.left - slider.thumbWidth / 2 + 5;
    const int right = slider.thumb.left - slider.thumbWidth / 2 + slider.thumbWidth - 5;
    return point.x >= left && point.x <= right && point.y >= slider.thumb.top &&
           point.y <= slider.thumb.top + slider.thumbHeight;
}

int StepSlider(SliderGeometry& slider, platform::win32::POINT point) {
    if (HitSliderThumb(slider, point)) {
        // A click on the thumb leaves the value as it is and yields 1. Otherwise the value after
        // the step is returned.
        return 1;
    }
    const int left = slider.thumb.left - slider.thumbWidth / 2 + 5;
    slider.value =
        Clamp(slider, point.x < left ? slider.value - slider.step : slider.value + slider.step);
    return slider.value;
}

}  // namespace controlpanel::skin
