// Engine A: the touch engine of raw-scan controllers with product id 0x84. Each received beam is
// carved out of an occupancy grid; what stays occupied is the fingers' shadow, which is cleaned,
// traced into blobs, filtered and tracked over frames in twenty slots.
//
// Standard layout: 2 x (nX + nY) bytes per frame, one 16-bit word per light, sixteen fan beams per
// word. Second layout (model 'L'): (nX + nY + 736) words, straight beams per light, oblique beams
// and corner beams.
#pragma once

#include <cstddef>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

// Expected frame length in bytes for the head's geometry and layout flag; 0 when the geometry
// does not fit.
std::size_t EngineAFrameBytes(const EngineStateHead& head);

// Initialisation after bring-up filled the head. Returns false, and leaves the engine ignoring
// every frame, when the head's geometry or buffers do not fit the engine's tables.
bool TouchEngineA_Init(EngineState& state);
bool TouchEngineA_InitL(EngineState& state);

// One frame from head.frame; leaves outState/outX/outY of the twenty slots and the per-slot
// contact size (EngineAArea::size).
void TouchEngineA_ProcessFrame(EngineState& state);
void TouchEngineA_ProcessFrameL(EngineState& state);

// Shared by both layouts.
void TrackTouchesA(EngineState& state, int candidateCount);

}  // namespace yolusb::engines
