// The arithmetic of a drawn slider: its value from a pointer position, stepping toward a tap,
// and where its thumb sits. A track of no width or a slider whose range is a single value keeps
// its thumb at the track's start and its value at the minimum.
#pragma once

#include "platform/window/window_types.h"

namespace controlpanel::skin {

struct SliderGeometry {
    platform::win32::RECT rect{};  // the slider's rectangle
    int min = 0;
    int max = 0;
    int step = 1;
    int value = 0;
    platform::win32::RECT thumb{};  // left: the thumb's horizontal centre; top: its top edge
    int thumbWidth = 0;             // of the thumb image drawn last
    int thumbHeight = 0;
};

// The panel's placement at every refresh: the track from left + 15 to right - 10.
void PlaceThumb(SliderGeometry& slider);
// Follows the pointer: the value from x over the whole rectangle, clamped; the thumb on the
// track narrowed by 5 px at each side.
void DragSlider(SliderGeometry& slider, int x);
// Whether the point lies on the thumb (edges included).
bool HitSliderThumb(const SliderGeometry& slider, platform::win32::POINT point);
// One step toward the point; 1 (and no change) when the point is on the thumb, else the value.
int StepSlider(SliderGeometry& slider, platform::win32::POINT point);

}  // namespace controlpanel::skin
