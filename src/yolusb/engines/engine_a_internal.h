// Stages that both frame layouts of engine A share.
#pragma once

#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines::detail {

// Inline: both layouts read every frame word through it.
inline std::uint16_t LoadWord(const std::uint8_t* bytes, int index) {
    return static_cast<std::uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}
void StoreWord(std::uint8_t* bytes, int index, std::uint16_t value);

// Grid coordinate of a position in light units: truncated toward zero, then kept within
// 0..cells-1 (negatives and NaN give 0). Inline: both layouts call it per beam, per frame.
inline int GridCell(double value, int cells) {
    if (!(value > 0)) {
        return 0;
    }
    if (value >= cells) {
        return cells - 1;
    }
    return static_cast<int>(value);
}

// Standard layout: writes the mask of existing beams per frame word into the baseline.
void BuildMaskTableA(EngineState& state);
// Standard layout: sets up the incremental carve once the geometry and mask table are known.
void PrepareCoverA(EngineState& state);
// Standard layout: leaves in the inner image every cell no received beam covers (corner blocks
// not yet cleared). Returns false, touching nothing, when no beam changed since the last frame.
bool CarveStandardLayout(EngineState& state);

// Clears tracking, writes the constants and both bit-mask tables.
void ResetEngineA(EngineState& state);
// Validates the head's geometry common to both layouts; writes scaleX and scaleY.
bool ValidateHeadA(EngineStateHead& head, std::size_t frameBytes);

// Turns the sorted blobs into candidates: the first always, further ones with an area of at
// least `minArea` up to ten. Positions map the blob's centre over width x height cells onto the
// light range. Returns the number accepted.
int AcceptBlobs(EngineState& state, int minArea, int width, int height);
// Removes a smaller candidate near a larger one when it lies in the edge band (standard layout).
int RemoveNearEdgeArtefacts(EngineState& state, int count);
// Removes a smaller candidate within 3.5 lights of a larger one anywhere (second layout).
int RemoveNearArtefactsL(EngineState& state, int count);
// Removes a candidate with one neighbour beside it and another above or below it.
int RemoveCrossArtefacts(EngineState& state, int count, bool fixedWindows, double a, double b);

}  // namespace yolusb::engines::detail
