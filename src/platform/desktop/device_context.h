// Device contexts and the drawing objects selected into them. A window's context draws on the
// window's pixels (clipped to the invalid region during a paint); a memory context draws on the
// bitmap selected into it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/desktop/desktop_types.h"
#include "platform/desktop/window_pixels.h"

typedef struct _cairo cairo_t;

namespace platform::window {

struct GdiObject {
    enum class Kind { Pen, Brush, Font, Bitmap };
    Kind kind = Kind::Brush;
    bool stock = false;   // never deleted
    bool hollow = false;  // a null pen or brush draws nothing
    win32::COLORREF color = 0;
    int width = 1;
    std::string face;
    int height = 0;
    int weight = win32::FW_NORMAL;
    SurfacePtr bitmap;
};

GdiObject* AsObject(win32::HGDIOBJ handle);
// The stock bitmap a memory context starts with; selecting it back lets the context's bitmap go.
GdiObject* DefaultBitmap();
win32::HGDIOBJ AsHandle(GdiObject* object);
// A brush handle: a GdiObject, or a system colour index plus one as window classes give it.
std::optional<win32::COLORREF> BrushColor(win32::HBRUSH brush);

struct DeviceContext {
    DeviceContext(cairo_surface_t* target, std::shared_ptr<WindowPixels> pixels, HWND window);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Points drawing at another surface (a bitmap selected into a memory context).
    void Retarget(cairo_surface_t* target);
    // Held while drawing on a window's pixels, which the desktop reads from other threads.
    std::unique_lock<std::mutex> Lock();

    cairo_t* cr = nullptr;
    std::shared_ptr<WindowPixels> pixels;  // null for a memory context
    SurfacePtr memoryDefault;              // a memory context's 1 x 1 surface before a bitmap
    HWND window = nullptr;
    GdiObject* pen;
    GdiObject* brush;
    GdiObject* font;
    GdiObject* bitmap = nullptr;
    win32::COLORREF textColor = 0;
    win32::COLORREF backColor = win32::RGB(255, 255, 255);
    int backMode = win32::OPAQUE;
    win32::POINT position{0, 0};
    bool ownClip = false;  // IntersectClipRect saved the drawing state to narrow the clip
};

DeviceContext* AsContext(win32::HDC handle);

}  // namespace platform::window
