// A scene of touches for the scan-frame synthesiser: discs in millimetres that move in straight
// lines while they are down. Coordinates are measured from the first light of each side: x from
// horizontal light 0, y from vertical light 0.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace sim::scan {

struct TouchDisc {
    double xMm = 0;  // centre at downMs
    double yMm = 0;
    double radiusMm = 5;
    double vxMmPerS = 0;
    double vyMmPerS = 0;
    std::uint32_t downMs = 0;                                        // first moment down
    std::uint32_t upMs = std::numeric_limits<std::uint32_t>::max();  // lifted from here on
};

struct DiscAt {
    double xMm;
    double yMm;
    double radiusMm;
};

struct Scene {
    std::vector<TouchDisc> touches;

    // Discs down at `timeMs`, at their positions then.
    std::vector<DiscAt> At(std::uint32_t timeMs) const;
};

}  // namespace sim::scan
