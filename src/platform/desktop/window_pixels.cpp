/*
 * Backs each window with a cairo ARGB image surface and a cairo region of the client area still to
 * paint, both held by unique pointers that call the matching cairo destroy function. PixelsOf
 * makes the pair on first use at the window's size. After that, FitTo follows resizes, Invalidate
 * adds areas, and NeedsPaint and InvalidBounds read the region back.
 */
#include "platform/desktop/window_pixels.h"

#include <cairo.h>

#include <algorithm>

namespace platform::window {

void SurfaceRelease::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}

void RegionRelease::operator()(cairo_region_t* region) const {
    cairo_region_destroy(region);
}

SurfacePtr MakeSurface(int width, int height) {
    // Sizes below 1 become 1, so a 0 x 0 window gets a 1 x 1 surface.
    return SurfacePtr(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1)));
}

void WindowPixels::FitTo(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // An unchanged size keeps the existing surface and its pixels.
    if (surface != nullptr && cairo_image_surface_get_width(surface.get()) == width &&
        cairo_image_surface_get_height(surface.get()) == height) {
        return;
    }
    SurfacePtr resized = MakeSurface(width, height);
    if (surface != nullptr) {
        cairo_t* cr = cairo_create(resized.get());
        // The old pixels are painted at the origin, so shrinking keeps their top-left part and
        // growing keeps all of them.
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    surface = std::move(resized);
}

void WindowPixels::Invalidate(const win32::RECT* area, bool erase, int width, int height) {
    const cairo_rectangle_int_t whole{0, 0, std::max(width, 0), std::max(height, 0)};
    cairo_rectangle_int_t part = whole;
    if (area != nullptr) {
        // Negative extents become 0, and the area is then clipped to the client size: with a 100 x
        // 50 client, the area {90, 40, 120, 70} leaves 10 x 10 at (90, 40).
        part = {area->left, area->top, std::max(area->right - area->left, 0),
                std::max(area->bottom - area->top, 0)};
    }
    RegionPtr added(cairo_region_create_rectangle(&part));
    RegionPtr bounds(cairo_region_create_rectangle(&whole));
    cairo_region_intersect(added.get(), bounds.get());
    // An area wholly outside the client adds nothing and leaves eraseNeeded as it was.
    if (cairo_region_is_empty(added.get())) {
        return;
    }
    if (invalid == nullptr) {
        invalid = std::move(added);
    } else {
        cairo_region_union(invalid.get(), added.get());
    }
    eraseNeeded = eraseNeeded || erase;
}

bool WindowPixels::NeedsPaint() {
    return invalid != nullptr && !cairo_region_is_empty(invalid.get());
}

win32::RECT WindowPixels::InvalidBounds() {
    if (!NeedsPaint()) {
        return {};
    }
    cairo_rectangle_int_t box;
    cairo_region_get_extents(invalid.get(), &box);
    // The region's extents become a RECT whose right and bottom edges are exclusive; the region
    // itself is left unchanged.
    return {box.x, box.y, box.x + box.width, box.y + box.height};
}

std::shared_ptr<WindowPixels> PixelsOf(Window& window) {
    // Holding the window's geometryMutex makes creation and the first fit happen once, even when
    // several threads ask at the same time.
    std::lock_guard lock(window.geometryMutex);
    if (window.pixels == nullptr) {
        window.pixels = std::make_shared<WindowPixels>();
        window.pixels->FitTo(Width(window.rect), Height(window.rect));
    }
    return window.pixels;
}

}  // namespace platform::window
