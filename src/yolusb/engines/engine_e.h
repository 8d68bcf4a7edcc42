// Engine E: the touch engine of raw-scan controllers with product id 0x87. Every working beam is
// drawn into a coverage image of the touch area; each frame subtracts its blocked beams, keeps
// the pixels that every beam through them marks as shadowed, traces the shadow blobs, drops the
// ghosts that no beam needs, and tracks up to ten contacts into the head's output slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/engines/engine_state.h"

namespace yolusb::engines {

// Bytes of working memory (images and line lists) the engine needs for a frame layout (0..7)
// and light counts; 0 when the light counts are out of reach (fewer than two a side, more
// words than a frame holds).
std::size_t EngineEMemoryBytes(int frameLayout, int nX, int nY);

// Bring-up, after the head, the options of the area (frameLayout, bankOrder, maxContacts,
// activeAreaMode, edges and insets in mm) and its working memory (memory, memoryBytes: zeroed
// when first handed over) are set. False, with every frame then ignored, when the geometry does
// not fit: no pitch, no lights, more words than the frame buffer holds, a touch area narrower
// than a pixel between its margins, a banked layout built for other light counts, or less
// working memory than EngineEMemoryBytes asks.
bool TouchEngineE_Init(EngineState& state);

// The head's frame holds nX + nY light words. Returns the contact count, also stored in the
// head's pointCount.
std::uint8_t TouchEngineE_ProcessFrame(EngineState& state);

// The record whose extents (mm) give the width and height of slot i's contact.
const TouchCandidate& EngineEOutputRecord(const EngineState& state, int slot);

// Image size of a frame layout (0..7).
struct ImageSize {
    int width;
    int height;
};
ImageSize EngineEImageSize(int frameLayout);

}  // namespace yolusb::engines
