// The optical geometry of a raw-scan controller: where its lights sit and how its frames are
// laid out, in the controller's own millimetres.
#pragma once

#include <cstddef>

#include "yol/screen_property.h"

namespace sim::scan {

enum class FrameLayout {
    Standard84,  // one word per light, sixteen fan beams per word, three passes per side
    Model84L,    // straight beams per light, oblique words, corner words
};

struct ScanGeometry {
    FrameLayout layout = FrameLayout::Standard84;
    int lightsX = 0;       // lights along the horizontal sides
    int lightsY = 0;       // lights along the vertical sides
    double pitchX = 6.35;  // mm
    double pitchY = 6.35;
    // Standard layout: distance from the first/last light to the emitter and receiver rows of
    // the other side (the non-sensing strips). The second layout has its beam ends at the
    // outermost lights.
    double marginX = 30.0;
    double marginY = 26.0;
};

// Geometry of a 0x84 controller with this screen property block, model letter and firmware
// characters: model 'E' uses its light counts (firmware "22": 6.2 mm vertical pitch), model 'L'
// with firmware "46" the second layout, every other model 75 x 42 lights of 6.35 mm.
ScanGeometry Model84ScanGeometry(const yol::ScreenProperty& screen, char modelLetter,
                                 char firmware0, char firmware1);

// Bytes of one frame; 0 when the geometry has no frame.
std::size_t FrameBytes(const ScanGeometry& geometry);

}  // namespace sim::scan
