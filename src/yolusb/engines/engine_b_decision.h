// Engine B's choice of which straight candidates are touches: as they are for one or two, the
// real pair of four by the corners, the diagonal beams or the nearest reference, and the large
// contact of three or more runs on a side.
#pragma once

#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

// Fills the area's chosen candidates, the frame's pair kind and its skip and large-touch marks.
void DecideCandidatesB(EngineState& state);

// Writes the pair (i, 3 - i) whose corner i lies nearest to any reference; false without
// references.
bool ChooseNearestPair(const TouchCandidate* corners, const TouchCandidate* references, int count,
                       std::int32_t* pair);

// Every one of the four candidates lies within g lights of a side.
bool AllCandidatesNearEdge(const EngineStateHead& head, const TouchCandidate* corners);

}  // namespace yolusb::engines
