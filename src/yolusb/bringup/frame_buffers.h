// The per-device buffers of the frame path, which bring-up allocates once from non-paged pool (see
// context_buffers.h) and hardware release frees: the current and previous touch-point tables and
// the two frame buffers (the scan frame of the current transfer and the baseline).
#pragma once

#include <cstdint>

#include "yol/touch_point.h"

namespace yolusb::bringup {

struct FrameBuffers {
    yol::TouchPoint* currentTable;   // kMaxTouchPoints entries
    yol::TouchPoint* previousTable;  // kMaxTouchPoints entries
    std::uint8_t* frameBuffer;
    std::uint8_t* baselineBuffer;
    std::uint32_t frameBufferSize;  // bytes behind each of the two frame buffers
    std::uint8_t baselineCaptured;
    // Frames being processed, which the buffers must outlive; interlocked only (aligned for it).
    volatile std::int32_t busy;
};

}  // namespace yolusb::bringup
