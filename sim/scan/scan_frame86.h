// Scan frames of a raw-scan controller with product id 0x86. Every transfer starts with a type
// byte: 0xFE for the baseline frame (sent while the scan data type is 0), else the frame layout
// plus one. Layouts 0 and 1 carry five beams per light (to the opposite lights i - 2 .. i + 2)
// and four arrays of long diagonals; layout 2 carries, per light, which opposite lights of a
// window of 40 received its light. A set bit is a received beam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scan/scan_frame.h"
#include "scan/scene.h"

namespace sim::scan {

inline constexpr std::uint8_t kBaselineType86 = 0xFE;

struct Geometry86 {
    int lightsX = 0;
    int lightsY = 0;
    double pitchX = 6.35;  // mm
    double pitchY = 6.35;
    int diagonalStep = 8;  // lights between the two ends of a long diagonal
};

// A bit of the frame after the type byte.
struct FrameBit {
    std::size_t byte;
    int bit;  // 0 = least significant
};

struct Frame86Options {
    // Beams that never arrive (broken emitters or receivers): clear in every frame, the
    // baseline included.
    std::vector<FrameBit> deadBits;
};

// Transfer bytes, type byte included: layouts 0 and 1 send the length bring-up expects
// (nX + nY + (2 nX - 2) / 8 + (2 nY - 2) / 8 after the type byte), layout 2 five bytes per light.
// 0 for a layout other than 0..2 or a geometry without lights.
std::size_t Transfer86Bytes(const Geometry86& geometry, int layout);

// Every beam the layout defines, with the frame bit that reports it.
void ForEachBeam86(const Geometry86& geometry, int layout,
                   const std::function<void(const Beam&)>& visit);

// The transfer of `scene` at `timeMs` in this layout into `out` (resized).
void WriteTransfer86(const Geometry86& geometry, int layout, const Scene& scene,
                     std::uint32_t timeMs, std::vector<std::uint8_t>& out,
                     const Frame86Options& options = {});

// The baseline transfer (type 0xFE): nothing touching, in the frame layout of `layout`.
void WriteBaseline86(const Geometry86& geometry, int layout, std::vector<std::uint8_t>& out,
                     const Frame86Options& options = {});

}  // namespace sim::scan
