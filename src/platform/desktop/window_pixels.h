// A window's own pixels and the part of it that needs painting. The surface follows the window's
// size; the invalid region is in client coordinates.
#pragma once

#include <memory>
#include <mutex>

#include "platform/window/window_manager.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace platform::window {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const;
};
struct RegionRelease {
    void operator()(cairo_region_t* region) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using RegionPtr = std::unique_ptr<cairo_region_t, RegionRelease>;

// An ARGB surface of the given size (at least 1 x 1 so drawing on an empty window is harmless).
SurfacePtr MakeSurface(int width, int height);

struct WindowPixels {
    std::mutex mutex;
    SurfacePtr surface;
    RegionPtr invalid;
    bool eraseNeeded = false;

    // Resizes the surface to the window's size, keeping what fits of the old pixels.
    void FitTo(int width, int height);
    void Invalidate(const win32::RECT* area, bool erase, int width, int height);
    bool NeedsPaint();
    // Takes the invalid region's bounding box and clears it; the region itself stays for drawing
    // until the paint ends (EndPaint calls Validate).
    win32::RECT InvalidBounds();
};

// The window's pixels, made on first use at its current size.
std::shared_ptr<WindowPixels> PixelsOf(Window& window);

inline int Width(const win32::RECT& rect) {
    return rect.right - rect.left;
}
inline int Height(const win32::RECT& rect) {
    return rect.bottom - rect.top;
}

}  // namespace platform::window
