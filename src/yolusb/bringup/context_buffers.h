// The per-device buffers that bring-up allocates once from non-paged pool: the current and
// previous touch-point tables and the two frame buffers (the scan frame of the current transfer
// and the baseline). Nothing on the frame path allocates; a resize happens only at bring-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/ntstatus.h"
#include "yolusb/bringup/frame_buffers.h"
#include "yolusb/engines/engine_state.h"
#include "yolusb/pool/driver_pool.h"

namespace yolusb::bringup {

using platform::kernel::NTSTATUS;

inline constexpr std::uint32_t kPoolTag = pool::kPoolTag;
inline constexpr std::size_t kDefaultFrameBufferBytes = 2048;
// The largest frame buffer bring-up agrees to: far above any real panel, low enough that light
// counts from a broken block cannot ask for an absurd allocation.
inline constexpr std::size_t kMaxFrameBufferBytes = 16384;

// Frees and reallocates (zeroed) both tables and both frame buffers of 2048 bytes; clears the
// busy count and the baseline flag. On any failure everything is freed: STATUS_UNSUCCESSFUL.
NTSTATUS AllocateContextBuffers(FrameBuffers& buffers, engines::EngineStateHead& head);

// Reallocates both frame buffers to `size` bytes (zeroed). A size of 0 or above
// kMaxFrameBufferBytes is refused with STATUS_INVALID_PARAMETER and the buffers stay; a failed
// allocation frees both: STATUS_UNSUCCESSFUL. The engine head follows the buffers.
NTSTATUS ResizeFrameBuffers(FrameBuffers& buffers, engines::EngineStateHead& head,
                            std::size_t size);

// Frees all four (hardware release); the engine head no longer points at them.
void FreeContextBuffers(FrameBuffers& buffers, engines::EngineStateHead& head);

// The private area of the device's engine family (one of the members of
// engines::EngineFamilyAreas), allocated zeroed from non-paged pool the first time the device is
// brought up with that engine and kept across later bring-ups, so that the engine keeps what it
// learned (dead beams, tracks). False when the pool has no room.
template <class Area>
bool EnsureEngineArea(Area*& area);

// Engine E's working memory (its images and line lists) for the area's frame layout and the light
// counts: allocated zeroed when the area holds none of the size engines::EngineEMemoryBytes asks,
// kept while later bring-ups ask the same. Light counts out of the engine's reach allocate
// nothing (the engine refuses them). False when the pool has no room; the area then holds none.
bool EnsureEngineEMemory(engines::EngineEArea& e, int nX, int nY);

// Engine A's grids of the layout the device's model runs (the second layout's, or the standard
// one's): allocated zeroed the first time and kept across later bring-ups; the other layout's
// grids, which a device may hold from an earlier bring-up, are freed. False when the pool has
// no room.
bool EnsureEngineALayoutGrids(engines::EngineAArea& a, bool runsLayoutL);

// Frees every family area, engine E's working memory and engine A's layout grids with
// their own: the device goes away.
void FreeEngineAreas(engines::EngineFamilyAreas& areas);

}  // namespace yolusb::bringup
