#include "platform/desktop/surface_pool.h"

#include <cairo.h>

#include <algorithm>

namespace platform::window {

namespace {

std::size_t BytesOf(cairo_surface_t* surface) {
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(surface));
}

bool HasSize(cairo_surface_t* surface, int width, int height) {
    return cairo_image_surface_get_width(surface) == width &&
           cairo_image_surface_get_height(surface) == height;
}

// Cleared through cairo, as every other pixel is drawn: its fill writes the bytes as fast as a
// memset, where a memset of a whole window's bitmap is checked byte range by byte range under
// ThreadSanitizer, once for every paint.
void Clear(cairo_surface_t* surface) {
    cairo_t* context = cairo_create(surface);
    cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
    cairo_paint(context);
    cairo_destroy(context);
}

}  // namespace

SurfacePtr SurfacePool::Take(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    SurfacePtr reused;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(free_.begin(), free_.end(), [&](const SurfacePtr& s) {
            return HasSize(s.get(), width, height);
        });
        if (found != free_.end()) {
            reused = std::move(*found);
            free_.erase(found);
            bytes_ -= BytesOf(reused.get());
        }
    }
    if (reused == nullptr) {
        return MakeSurface(width, height);
    }
    Clear(reused.get());
    return reused;
}

void SurfacePool::Give(SurfacePtr surface) {
    if (surface == nullptr || cairo_surface_get_reference_count(surface.get()) != 1 ||
        cairo_surface_get_type(surface.get()) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return;  // still drawn on through a context, or not one of ours: let it go
    }
    const std::size_t bytes = BytesOf(surface.get());
    if (bytes > kMaxBytes) {
        return;
    }
    std::lock_guard lock(mutex_);
    // The oldest go first to make room.
    while (!free_.empty() && (free_.size() >= kMaxSurfaces || bytes_ + bytes > kMaxBytes)) {
        bytes_ -= BytesOf(free_.front().get());
        free_.erase(free_.begin());
    }
    bytes_ += bytes;
    free_.push_back(std::move(surface));
}

}  // namespace platform::window
