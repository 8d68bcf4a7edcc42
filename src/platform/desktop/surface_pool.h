// Memory bitmaps come and go with every double-buffered paint, and a full-screen one is
// megabytes. Fresh pages of that size cost a page fault each on first touch; keeping the last few
// freed surfaces lets the next paint of the same size draw on warm pages instead.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/desktop/window_pixels.h"

namespace platform::window {

class SurfacePool {
  public:
    // A surface of that size, cleared to transparent black as a new one is.
    SurfacePtr Take(int width, int height);
    // Keeps a surface nobody else refers to for a later Take, within the pool's bounds; anything
    // else is released.
    void Give(SurfacePtr surface);

    static constexpr std::size_t kMaxSurfaces = 4;
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  private:
    std::mutex mutex_;
    std::vector<SurfacePtr> free_;
    std::size_t bytes_ = 0;
};

}  // namespace platform::window
