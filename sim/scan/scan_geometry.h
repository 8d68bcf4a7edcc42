// The optical geometry of a raw-scan controller: where its lights sit and how its frames are
// laid out, in the controller's own millimetres.
#pragma once

#include <cstddef>

#include "yol/screen_property.h"

namespace sim::scan {

enum class FrameLayout {
    Standard84,  // one word per light, sixteen fan beams per word, three passes per side
    Model84L,    // straight beams per light, oblique words, corner words
    Model85,     // a byte per light (straight beam on bit 3), then four diagonal sections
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
    // 0x85 layout: the light offset of the diagonal beams, and the physical origin whose bit 1
    // puts the first end of the horizontal side's beams at y = 0 and bit 0 that of the vertical
    // side's at x = 0.
    int group = 0;
    int origin = 2;
};

// Geometry of a 0x84 controller with this screen property block, model letter and firmware
// characters: model 'E' uses its light counts (firmware "22": 6.2 mm vertical pitch), model 'L'
// with firmware "46" the second layout, every other model 75 x 42 lights of 6.35 mm.
ScanGeometry Model84ScanGeometry(const yol::ScreenProperty& screen, char modelLetter,
                                 char firmware0, char firmware1);

// Geometry of a 0x85 controller: its light counts and pitches, diagonal beams `ScanInterval` lights
// apart (20 for model 'S' and 16 for the others when 0), beam ends at the outermost lights.
ScanGeometry Model85ScanGeometry(const yol::ScreenProperty& screen, char modelLetter);

// Bytes of one frame (without the 0x85 type byte); 0 when the geometry has no frame.
std::size_t FrameBytes(const ScanGeometry& geometry);

}  // namespace sim::scan
