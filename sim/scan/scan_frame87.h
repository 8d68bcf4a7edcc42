// Scan frames of a raw-scan controller with product id 0x87: nX + nY little-endian 16-bit light
// words, the lights of the horizontal sides first. Word i reports up to sixteen beams of emitter
// i, slot j on bit 15 - j, set when its receiver saw the light. Which receiver a slot reaches
// depends on the frame layout and, for the banked builds, on the bank order; a banked layout-2
// controller sends its words in light order with each word's bits in its own alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/scan_frame.h"
#include "scan/scene.h"
#include "yol/screen_property.h"

namespace sim::scan {

struct Geometry87 {
    int lightsX = 0;
    int lightsY = 0;
    double pitchX = 6.35;  // mm
    double pitchY = 6.35;
    // Distance from the first and last light of each side to the opposite sides' lights (mm):
    // the horizontal sides' lights lie `edgeTop` above vertical light 0 and `edgeBottom` below
    // the last, the vertical sides' `edgeLeft` left of horizontal light 0 and `edgeRight` right
    // of the last.
    double edgeLeft = 0;
    double edgeRight = 0;
    double edgeTop = 0;
    double edgeBottom = 0;
    int frameLayout = 2;  // 0..7
    int bankOrder = 0;    // 0 straight, 1 three interleaved banks
    // Bit 1 puts the horizontal sides' emitters on the top side, bit 0 the vertical sides' on
    // the left (else bottom and right).
    int origin = 2;
};

struct Frame87Options {
    // Beams (word, slot) that never arrive: dark in every frame, the first one included.
    std::vector<std::pair<int, int>> deadBeams;
    // Straight-order slots whose receiver lies beyond the lights are sent lit instead of dark.
    bool absentSlotsLit = false;
};

// The geometry a 0x87 controller with this screen property block and firmware characters uses:
// its frame layout and bank order from `Customized` when the left, right and top invalid
// intervals are set, else from the firmware preset, with the edge distances that go with them.
Geometry87 Model87Geometry(const yol::ScreenProperty& screen, char firmware0, char firmware1);

// 2 x (nX + nY); 0 without lights.
std::size_t Frame87Bytes(const Geometry87& geometry);

// Every beam of the layout, with the word and bit of the frame that reports it (as sent).
void ForEachBeam87(const Geometry87& geometry, const std::function<void(const Beam&)>& visit);

// The frame of the discs down in `scene` at `timeMs` into `out` (resized).
void WriteFrame87(const Geometry87& geometry, const Scene& scene, std::uint32_t timeMs,
                  std::vector<std::uint8_t>& out, const Frame87Options& options = {});

}  // namespace sim::scan
