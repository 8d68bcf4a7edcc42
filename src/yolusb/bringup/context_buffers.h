// The per-device buffers that bring-up allocates once: the current and previous touch-point
// tables and the two frame buffers (the scan frame of the current transfer and the baseline).
// Nothing on the frame path allocates; a resize happens only at bring-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/kernel/ntstatus.h"
#include "yol/touch_point.h"

namespace yolusb::bringup {

using platform::kernel::NTSTATUS;

inline constexpr std::size_t kDefaultFrameBufferBytes = 2048;
// The largest frame buffer bring-up agrees to: far above any real panel, low enough that light
// counts from a broken block cannot ask for an absurd allocation.
inline constexpr std::size_t kMaxFrameBufferBytes = 16384;

struct ContextBuffers {
    std::unique_ptr<yol::TouchPoint[]> currentTable;   // kMaxTouchPoints entries
    std::unique_ptr<yol::TouchPoint[]> previousTable;  // kMaxTouchPoints entries
    std::unique_ptr<std::uint8_t[]> frame;
    std::unique_ptr<std::uint8_t[]> baseline;
    std::size_t frameBytes = 0;  // size of each of the two frame buffers
    std::int32_t busy = 0;       // frames being processed
    std::uint8_t baselineCaptured = 0;
};

// Frees and reallocates (zeroed) both tables and both frame buffers of 2048 bytes; clears the
// busy count and the baseline flag. On any failure everything is freed: STATUS_UNSUCCESSFUL.
NTSTATUS AllocateContextBuffers(ContextBuffers& buffers);

// Reallocates both frame buffers to `size` bytes (zeroed). A size of 0 or above
// kMaxFrameBufferBytes is refused with STATUS_INVALID_PARAMETER and the buffers stay; a failed
// allocation frees both: STATUS_UNSUCCESSFUL.
NTSTATUS ResizeFrameBuffers(ContextBuffers& buffers, std::size_t size);

// Frees all four (hardware release).
void FreeContextBuffers(ContextBuffers& buffers);

}  // namespace yolusb::bringup
