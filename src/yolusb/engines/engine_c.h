// Engines C and D: the touch engines of raw-scan controllers with product id 0x86.
//
// Engine C (frame layouts 0 and 1) crosses the straight-beam shadows of the two axes and tells
// real touches from ghosts with the long diagonal beams. Engine D (layout 2) carves every
// received beam out of a grid over the touch area and traces what is left. Both hand their
// points to a tracker that keeps each touch in its slot from frame to frame.
#pragma once

#include <cstddef>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

// Frame bytes after the type byte: layouts 0 and 1, and layout 2.
std::size_t EngineCFrameBytes(int nX, int nY);
std::size_t EngineDFrameBytes(int nX, int nY);

// Bring-up, after the head is filled: prepares both engines. False, with every frame then
// ignored, when the geometry does not fit (more than 254 lights on a side, fewer than 2).
bool TouchEngineC_Init(EngineState& state);

void TouchEngineC_PrepareFrame(EngineState& state);
// Returns the frame's point count, also stored as the head's pointCount.
std::uint8_t TouchEngineC_ProcessFrame(EngineState& state);

void TouchEngineD_PrepareFrame(EngineState& state);
std::uint8_t TouchEngineD_ProcessFrame(EngineState& state);

// Trackers: the first n entries of `points` are the frame's points.
std::uint8_t TouchEngineC_Track(EngineState& state, TouchCandidate* points, int n);
std::uint8_t TouchEngineD_Track(EngineState& state, const TouchCandidate* points, int n);

}  // namespace yolusb::engines
