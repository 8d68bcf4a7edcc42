// The pictures of windows and monitors, composed from the windows' own pixels.
#include <cairo.h>

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/desktop/control_drawing.h"
#include "platform/desktop/desktop.h"
#include "platform/display/display_devices.h"

namespace platform::window {

namespace {

bool IsVisible(const Window& window) {
    return (window.style.load() & win32::WS_VISIBLE) != 0;
}

// Draws the window at (x, y) of the picture, then its visible children over it.
void Compose(WindowManager& manager, cairo_t* cr, Window& window, double x, double y) {
    // The window's own pixels are painted under their lock, clipped to the window's size, with (x,
    // y) as its top-left in the picture.
    auto pixels = PixelsOf(window);
    {
        std::lock_guard lock(pixels->mutex);
        cairo_save(cr);
        cairo_set_source_surface(cr, pixels->surface.get(), x, y);
        const win32::RECT rect = window.Rect();
        cairo_rectangle(cr, x, y, Width(rect), Height(rect));
        cairo_clip(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    if ((window.style.load() & win32::WS_MINIMIZE) != 0) {
        return;  // its children are hidden with it
    }
    // Children are placed by their rectangles relative to this window's origin and clipped to its
    // bounds, each composing its own children in turn. An invisible child is skipped along with
    // everything under it.
    const win32::RECT outer = window.Rect();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, Width(outer), Height(outer));
    cairo_clip(cr);
    for (const auto& child : manager.ChildWindows(window.handle)) {
        if (IsVisible(*child)) {
            const win32::RECT rect = child->Rect();
            Compose(manager, cr, *child, x + rect.left, y + rect.top);
        }
    }
    cairo_restore(cr);
}

}  // namespace

// Null for an unknown, detached or zero-sized display, or when drawing fails; otherwise a new
// surface the size of the display.
SurfacePtr Desktop::MonitorPicture(std::size_t monitor) {
    const auto adapter = machine_.Component<DisplayDevices>().At(monitor);
    if (!adapter || !adapter->attached || adapter->width == 0 || adapter->height == 0) {
        return nullptr;
    }
    SurfacePtr picture =
        MakeSurface(static_cast<int>(adapter->width), static_cast<int>(adapter->height));
    return DrawMonitor(monitor, picture.get()) ? std::move(picture) : nullptr;
}

bool Desktop::DrawMonitor(std::size_t monitor, cairo_surface_t* target) {
    const auto adapter = machine_.Component<DisplayDevices>().At(monitor);
    // The target must already be exactly the display's size, or nothing is drawn.
    if (!adapter || !adapter->attached || adapter->width == 0 || adapter->height == 0 ||
        target == nullptr ||
        cairo_image_surface_get_width(target) != static_cast<int>(adapter->width) ||
        cairo_image_surface_get_height(target) != static_cast<int>(adapter->height)) {
        return false;
    }
    cairo_t* cr = cairo_create(target);
    SetCairoColor(cr, kDesktopColor);
    cairo_paint(cr);
    auto windows = windows_.TopLevelWindows();
    // Topmost windows stay above the rest; creation order otherwise.
    std::stable_partition(windows.begin(), windows.end(), [](const auto& window) {
        return (window->exStyle.load() & win32::WS_EX_TOPMOST) == 0;
    });
    // Window rectangles are in desktop coordinates, so the monitor's origin is subtracted: a
    // window at (1930, 10) on a monitor at x 1920 is drawn at (10, 10), and any part off this
    // monitor falls outside the surface.
    for (const auto& window : windows) {
        if (IsVisible(*window)) {
            const win32::RECT rect = window->Rect();
            Compose(windows_, cr, *window, rect.left - adapter->x, rect.top - adapter->y);
        }
    }
    cairo_destroy(cr);
    // Flushing completes cairo's pending drawing, so direct reads of the target's pixels see it.
    cairo_surface_flush(target);
    return true;
}

// Composes one window and its visible children at the window's own size, whether or not the window
// itself is visible; null for an unknown handle.
SurfacePtr Desktop::WindowPicture(HWND handle) {
    auto window = windows_.Find(handle);
    if (window == nullptr) {
        return nullptr;
    }
    const win32::RECT rect = window->Rect();
    SurfacePtr picture = MakeSurface(Width(rect), Height(rect));
    cairo_t* cr = cairo_create(picture.get());
    Compose(windows_, cr, *window, 0, 0);
    cairo_destroy(cr);
    return picture;
}

// False for a null picture or when cairo fails to write the file.
bool Desktop::SavePng(cairo_surface_t* picture, const std::filesystem::path& path) {
    return picture != nullptr &&
           cairo_surface_write_to_png(picture, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform::window
