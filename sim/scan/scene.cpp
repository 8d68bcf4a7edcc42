#include "scan/scene.h"

namespace sim::scan {

std::vector<DiscAt> Scene::At(std::uint32_t timeMs) const {
    std::vector<DiscAt> discs;
    for (const TouchDisc& t : touches) {
        if (timeMs < t.downMs || timeMs >= t.upMs) {
            continue;
        }
        const double seconds = (timeMs - t.downMs) / 1000.0;
        discs.push_back(
            DiscAt{t.xMm + t.vxMmPerS * seconds, t.yMm + t.vyMmPerS * seconds, t.radiusMm});
    }
    return discs;
}

}  // namespace sim::scan
