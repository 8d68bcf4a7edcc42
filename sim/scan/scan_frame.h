// Scan-frame synthesis: which beams of a controller a scene blocks, and the frame bytes that
// the controller sends for it. A beam is blocked when its segment, from emitter to receiver,
// passes through a touch disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "scan/scan_geometry.h"
#include "scan/scene.h"

namespace sim::scan {

// One beam of the frame: the bit (0..15) of a word that reports it, and its segment in mm.
struct Beam {
    int word;
    int bit;
    double x0;
    double y0;
    double x1;
    double y1;
};

// Calls `visit` for every beam that the layout defines, in frame word order.
void ForEachBeam(const ScanGeometry& geometry, const std::function<void(const Beam&)>& visit);

bool BeamBlocked(const Beam& beam, std::span<const DiscAt> discs);

struct FrameOptions {
    // Bits that stand for no beam are sent as 0 unless this is set; a controller that sends
    // them as 1 checks that the engine ignores them.
    bool absentBitsSet = false;
};

// Beams, as (word, bit), that never arrive: in the baseline as in every frame.
using DeadBeams = std::span<const std::pair<int, int>>;

// Where the 0x85 layout reports a beam, as (word, bit) for DeadBeams: the straight
// beam of a light of side 0 (horizontal) or 1, and diagonal beam i of section 1..4.
std::pair<int, int> Model85StraightBeam(const ScanGeometry& geometry, int side, int light);
std::pair<int, int> Model85DiagonalBeam(const ScanGeometry& geometry, int section, int i);

// The 0x85 layout's beams, for ForEachBeam.
void Model85Beams(const ScanGeometry& geometry, const std::function<void(const Beam&)>& visit);

// Writes the frame of `scene` at `timeMs` into `out`; false when `out` is shorter than
// FrameBytes(geometry) or the geometry has no frame.
bool WriteScanFrame(const ScanGeometry& geometry, const Scene& scene, std::uint32_t timeMs,
                    std::span<std::uint8_t> out, const FrameOptions& options = {},
                    DeadBeams deadBeams = {});

// The frame bytes of `scene` at `timeMs`.
std::vector<std::uint8_t> ScanFrameAt(const ScanGeometry& geometry, const Scene& scene,
                                      std::uint32_t timeMs, const FrameOptions& options = {});

}  // namespace sim::scan
