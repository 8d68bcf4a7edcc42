// Engines B and F: the touch engines of raw-scan controllers with product id 0x85. Each frame is
// compared with a baseline frame of received beams; the runs of blocked straight beams along each
// side are the fingers' shadows, and the quads where horizontal and vertical runs cross are the
// touch candidates. Engine B (two touches) tells real pairs from ghosts with the diagonal beams,
// the corners and the history; engine F (one touch) follows the candidate nearest its prediction.
//
// Frame, after the type byte: nX + nY straight bytes (bit value 8: the straight beam of that light
// arrived), then four diagonal sections, (n - g - 1) / 8 + 1 bytes each, bit i mod 8 of byte i / 8
// for diagonal beam i: sections 1 and 2 of the horizontal side, 3 and 4 of the vertical side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

// Frame length in bytes for the head's geometry; 0 when the geometry has no such frame.
std::size_t Model85FrameBytes(const EngineStateHead& head);

// Initialisation after bring-up filled the head and the area's scan method and margins (mm, as
// engine B's copies of the invalid intervals). Returns false, and leaves the engine ignoring
// every frame, when the geometry cannot carry diagonal beams or the scales would not be finite.
bool TouchEngineB_Init(EngineState& state);
bool TouchEngineF_Init(EngineState& state);

// One frame from head.frame against head.baseline; leaves outState/outX/outY of slots 0 and 1
// (engine F: slot 0) and the smoothed positions in light units.
void TouchEngineB_ProcessFrame(EngineState& state);
void TouchEngineF_ProcessFrame(EngineState& state);

// Smoothed position of a slot in light units, for the touch-point table.
BeamPoint EngineBShownPosition(const EngineState& state, int slot);
BeamPoint EngineFShownPosition(const EngineState& state);

// The margins, in light units, that the engine's output scale adds on each side of the lights:
// an output x is (position + margin) x scaleX. Zero before the engine is ready.
BeamPoint EngineBOutputMargin(const EngineState& state);
BeamPoint EngineFOutputMargin(const EngineState& state);

int TrackTouchesB(EngineState& state, int candidateCount);
void SmoothTouchesB(EngineState& state);
void TrackTouchF(EngineState& state, int candidateCount);

}  // namespace yolusb::engines
