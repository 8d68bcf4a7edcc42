// GDI drawing objects and drawing calls on cairo.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/win32_desktop.h"

namespace platform::win32 {

namespace {

using window::AsContext;
using window::AsHandle;
using window::AsObject;
using window::DeviceContext;
using window::GdiObject;

// COLORREF bytes run 0 to 255 and cairo takes 0.0 to 1.0, so 120 becomes about 0.47.
void SetColor(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

// The machine's pool of memory bitmaps; none on a thread bound to no machine.
window::SurfacePool* BitmapPool() {
    Machine* machine = TryThisMachine();
    return machine != nullptr ? &machine->Component<window::Desktop>().Bitmaps() : nullptr;
}

GdiObject* NewObject(GdiObject::Kind kind) {
    auto* object = new GdiObject;
    object->kind = kind;
    return object;
}

// Fills the inside with the brush and strokes the outline with the pen along the rectangle's
// inner edge, as GDI covers left..right-1.
template <class Path>
BOOL DrawShape(HDC handle, int left, int top, int right, int bottom, Path path) {
    DeviceContext* dc = AsContext(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    auto lock = dc->Lock();
    // The brush fills the full rectangle; for a 1-pixel pen on (0, 0, 10, 10) the fill covers
    // 0..10 and the stroke is traced at 0.5..9.5, so the outline lands on pixels 0 to 9 and stays
    // within left..right-1.
    if (!dc->brush->hollow) {
        path(dc->cr, left, top, right - left, bottom - top);
        SetColor(dc->cr, dc->brush->color);
        cairo_fill(dc->cr);
    }
    if (!dc->pen->hollow) {
        // Moving half the width inwards keeps the whole stroke inside: a 3-pixel pen is traced at
        // 1.5..8.5 and covers 0..10.
        const double inset = dc->pen->width / 2.0;
        path(dc->cr, left + inset, top + inset, right - left - 2 * inset, bottom - top - 2 * inset);
        SetColor(dc->cr, dc->pen->color);
        cairo_set_line_width(dc->cr, dc->pen->width);
        cairo_stroke(dc->cr);
    }
    return TRUE;
}

void RectanglePath(cairo_t* cr, double x, double y, double width, double height) {
    cairo_rectangle(cr, x, y, width, height);
}

// An empty box adds no path, so the fill and stroke that follow draw nothing.
void EllipsePath(cairo_t* cr, double x, double y, double width, double height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // The unit circle is scaled to the box and the transform restored before the stroke, so the
    // pen width is not stretched with the ellipse.
    cairo_save(cr);
    cairo_translate(cr, x + width / 2, y + height / 2);
    cairo_scale(cr, width / 2, height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
    GdiObject* brush = NewObject(GdiObject::Kind::Brush);
    brush->color = color;
    return reinterpret_cast<HBRUSH>(brush);
}

// Any style but PS_NULL draws solid, and widths below 1 become 1.
HPEN CreatePen(int style, int width, COLORREF color) {
    GdiObject* pen = NewObject(GdiObject::Kind::Pen);
    pen->hollow = style == PS_NULL;
    pen->width = std::max(width, 1);
    pen->color = color;
    return reinterpret_cast<HPEN>(pen);
}

int FrameRect(HDC context, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top) {
        return 0;
    }
    // Four one-pixel strips: for (0, 0, 4, 3) they are (0, 0, 4, 1), (0, 2, 4, 3), (0, 0, 1, 3)
    // and (3, 0, 4, 3); the corners are filled twice with the same colour.
    const RECT sides[] = {{rect->left, rect->top, rect->right, rect->top + 1},
                          {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                          {rect->left, rect->top, rect->left + 1, rect->bottom},
                          {rect->right - 1, rect->top, rect->right, rect->bottom}};
    for (const RECT& side : sides) {
        if (FillRect(context, &side, brush) == 0) {
            return 0;
        }
    }
    return 1;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    // Sizes outside 1 to 32767 fail with ERROR_INVALID_PARAMETER and create no object.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObject* bitmap = NewObject(GdiObject::Kind::Bitmap);
    window::SurfacePool* pool = BitmapPool();
    // A surface is taken from the machine's pool when there is one; off a machine a new surface is
    // made.
    bitmap->bitmap =
        pool != nullptr ? pool->Take(width, height) : window::MakeSurface(width, height);
    return reinterpret_cast<HBITMAP>(bitmap);
}

// Returns the object the slot held before, so a caller can select it back.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    DeviceContext* dc = AsContext(handle);
    GdiObject* selected = AsObject(object);
    if (dc == nullptr || selected == nullptr) {
        return nullptr;
    }
    GdiObject** slot = nullptr;
    switch (selected->kind) {
        case GdiObject::Kind::Pen:
            slot = &dc->pen;
            break;
        case GdiObject::Kind::Brush:
            slot = &dc->brush;
            break;
        case GdiObject::Kind::Font:
            slot = &dc->font;
            break;
        case GdiObject::Kind::Bitmap:
            // A window's context keeps drawing on its pixels, so a bitmap is refused and nothing
            // changes.
            if (dc->pixels != nullptr) {
                return nullptr;  // bitmaps go into memory contexts only
            }
            // Selecting the stock default bitmap, whose surface is null, points the context back
            // at its own 1 x 1 surface; Retarget also drops any clip.
            dc->Retarget(selected->bitmap != nullptr ? selected->bitmap.get()
                                                     : dc->memoryDefault.get());
            slot = &dc->bitmap;
            break;
    }
    GdiObject* previous = *slot;
    *slot = selected;
    return AsHandle(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiObject* deleted = AsObject(object);
    if (deleted == nullptr) {
        return FALSE;
    }
    // Stock objects are left alone, yet the call still reports success.
    if (!deleted->stock) {
        if (deleted->bitmap != nullptr) {
            // A bitmap's surface goes back to the pool for CreateCompatibleBitmap to reuse; off a
            // machine it goes with the object.
            if (window::SurfacePool* pool = BitmapPool()) {
                pool->Give(std::move(deleted->bitmap));
            }
        }
        delete deleted;
    }
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    // memoryDefault keeps the 1 x 1 surface alive while cr draws on it; null pixels make this a
    // memory context, so Lock takes nothing and SelectObject accepts bitmaps.
    window::SurfacePtr surface = window::MakeSurface(1, 1);
    auto* dc = new DeviceContext(surface.get(), nullptr, nullptr);
    dc->memoryDefault = std::move(surface);
    dc->bitmap = window::DefaultBitmap();
    return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC handle) {
    DeviceContext* dc = AsContext(handle);
    // Only memory contexts are deleted here; a window's context gets FALSE.
    if (dc == nullptr || dc->pixels != nullptr) {
        return FALSE;
    }
    delete dc;
    return TRUE;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    DeviceContext* dc = AsContext(handle);
    // std::exchange stores the new colour and returns the old one; a null context gives 0.
    return dc != nullptr ? std::exchange(dc->textColor, color) : 0;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    DeviceContext* dc = AsContext(handle);
    return dc != nullptr ? std::exchange(dc->backColor, color) : 0;
}

int SetBkMode(HDC handle, int mode) {
    DeviceContext* dc = AsContext(handle);
    return dc != nullptr ? std::exchange(dc->backMode, mode) : 0;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    DeviceContext* dc = AsContext(handle);
    // The brush passed in, not the one selected, picks the colour; a system-colour index plus one
    // works as well as a created brush.
    const auto color = window::BrushColor(brush);
    if (dc == nullptr || rect == nullptr || !color) {
        return 0;
    }
    auto lock = dc->Lock();
    cairo_rectangle(dc->cr, rect->left, rect->top, rect->right - rect->left,
                    rect->bottom - rect->top);
    SetColor(dc->cr, *color);
    cairo_fill(dc->cr);
    return 1;
}

BOOL Rectangle(HDC context, int left, int top, int right, int bottom) {
    return DrawShape(context, left, top, right, bottom, RectanglePath);
}

BOOL Ellipse(HDC context, int left, int top, int right, int bottom) {
    return DrawShape(context, left, top, right, bottom, EllipsePath);
}

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
    DeviceContext* dc = AsContext(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = dc->position;
    }
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
    DeviceContext* dc = AsContext(handle);
    if (dc == nullptr) {
        return FALSE;
    }
    // A hollow pen skips the drawing, but the position still moves to the end point so the next
    // LineTo starts there.
    if (!dc->pen->hollow) {
        auto lock = dc->Lock();
        // Pixel centres, so a one-pixel pen covers whole pixels.
        cairo_move_to(dc->cr, dc->position.x + 0.5, dc->position.y + 0.5);
        cairo_line_to(dc->cr, x + 0.5, y + 0.5);
        SetColor(dc->cr, dc->pen->color);
        cairo_set_line_width(dc->cr, dc->pen->width);
        cairo_stroke(dc->cr);
    }
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD operation) {
    DeviceContext* to = AsContext(target);
    DeviceContext* from = AsContext(source);
    // Only SRCCOPY is done, and copying a context onto itself is refused.
    if (to == nullptr || from == nullptr || operation != SRCCOPY || to == from) {
        return FALSE;
    }
    auto lock = to->Lock();
    std::unique_lock<std::mutex> sourceLock;
    // Two contexts on one window share one mutex, and a second lock on it would deadlock; two
    // memory contexts both get empty locks.
    if (from->pixels != to->pixels) {
        sourceLock = from->Lock();
    }
    cairo_save(to->cr);
    // The source surface is offset so that source point (sourceX, sourceY) lands at (x, y): x = 10
    // and sourceX = 4 put the surface origin at 6.
    cairo_set_source_surface(to->cr, cairo_get_target(from->cr), x - sourceX, y - sourceY);
    // SOURCE replaces the target pixels instead of blending over them; the save and restore keep
    // this operator and source from reaching later drawing.
    cairo_set_operator(to->cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(to->cr, x, y, width, height);
    cairo_fill(to->cr);
    cairo_restore(to->cr);
    return TRUE;
}

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    DeviceContext* dc = AsContext(handle);
    if (dc == nullptr) {
        return ERROR;
    }
    auto lock = dc->Lock();
    // Only the first narrowing saves, so one SelectClipRgn(handle, nullptr) undoes all of them at
    // once.
    if (!dc->ownClip) {
        cairo_save(dc->cr);  // so that SelectClipRgn can take the narrowing away again
        dc->ownClip = true;
    }
    cairo_new_path(dc->cr);
    // A reversed rectangle is clamped to zero size, which clips everything away and gives
    // NULLREGION.
    cairo_rectangle(dc->cr, left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    cairo_clip(dc->cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(dc->cr, &x1, &y1, &x2, &y2);
    // The clip stays a rectangle, so any area gives SIMPLEREGION; the extents already include
    // whatever clip the context had before, such as a paint's region.
    return x2 > x1 && y2 > y1 ? SIMPLEREGION : NULLREGION;
}

int SelectClipRgn(HDC handle, HRGN region) {
    DeviceContext* dc = AsContext(handle);
    // Only a null region is taken, which removes the narrowing; any real region gives ERROR.
    if (dc == nullptr || region != nullptr) {
        return ERROR;
    }
    auto lock = dc->Lock();
    // Restoring pops the state IntersectClipRect saved, bringing back the clip from before the
    // first narrowing.
    if (dc->ownClip) {
        cairo_restore(dc->cr);
        dc->ownClip = false;
    }
    return SIMPLEREGION;
}

}  // namespace platform::win32
