/*
 * Holds the stock objects every new context starts with and converts handles to the objects behind
 * them: an HGDIOBJ is a GdiObject pointer, an HDC a DeviceContext pointer, and a brush handle
 * either a GdiObject pointer or a system-colour index plus one. A DeviceContext owns one cairo
 * context, which Retarget swaps when a bitmap is selected, and Lock guards drawing on a window's
 * shared pixels.
 */
#include "platform/desktop/device_context.h"

#include <cairo.h>

#include <array>

#include "platform/desktop/font_catalogue.h"

namespace platform::window {

namespace {

// Marked stock so that DeleteObject leaves it in place.
GdiObject MakeStock(GdiObject::Kind kind, win32::COLORREF color, bool hollow) {
    GdiObject object;
    object.kind = kind;
    object.stock = true;
    object.color = color;
    object.hollow = hollow;
    return object;
}

GdiObject MakeStockFont() {
    GdiObject font = MakeStock(GdiObject::Kind::Font, 0, false);
    font.face = kDefaultFace;
    font.height = -13;
    return font;
}

// The defaults every new context starts with; never changed.
struct StockObjects {
    GdiObject blackPen = MakeStock(GdiObject::Kind::Pen, win32::RGB(0, 0, 0), false);
    GdiObject whiteBrush = MakeStock(GdiObject::Kind::Brush, win32::RGB(255, 255, 255), false);
    GdiObject systemFont = MakeStockFont();
    // A memory context's bitmap before another is selected (its own 1 x 1 surface).
    GdiObject defaultBitmap = MakeStock(GdiObject::Kind::Bitmap, 0, false);
};

// A function-local static is built once on first use, so the stock objects' addresses stay valid
// for every context for the rest of the program.
StockObjects& Stock() {
    static StockObjects objects;
    return objects;
}

// System colours by index, as a light theme shows them.
constexpr std::array<win32::COLORREF, 31> kSystemColors = {
    win32::RGB(200, 200, 200), win32::RGB(0, 0, 0),       win32::RGB(153, 180, 209),
    win32::RGB(191, 205, 219), win32::RGB(240, 240, 240), win32::RGB(255, 255, 255),
    win32::RGB(100, 100, 100), win32::RGB(0, 0, 0),       win32::RGB(0, 0, 0),
    win32::RGB(0, 0, 0),       win32::RGB(180, 180, 180), win32::RGB(244, 247, 252),
    win32::RGB(171, 171, 171), win32::RGB(0, 120, 215),   win32::RGB(255, 255, 255),
    win32::RGB(240, 240, 240), win32::RGB(160, 160, 160), win32::RGB(109, 109, 109),
    win32::RGB(0, 0, 0),       win32::RGB(0, 0, 0),       win32::RGB(255, 255, 255),
    win32::RGB(105, 105, 105), win32::RGB(227, 227, 227), win32::RGB(0, 0, 0),
    win32::RGB(255, 255, 225), win32::RGB(0, 0, 0),       win32::RGB(0, 102, 204),
    win32::RGB(185, 209, 234), win32::RGB(215, 228, 242), win32::RGB(0, 120, 215),
    win32::RGB(240, 240, 240)};

}  // namespace

GdiObject* DefaultBitmap() {
    return &Stock().defaultBitmap;
}

GdiObject* AsObject(win32::HGDIOBJ handle) {
    return static_cast<GdiObject*>(handle);
}

win32::HGDIOBJ AsHandle(GdiObject* object) {
    return object;
}

std::optional<win32::COLORREF> BrushColor(win32::HBRUSH brush) {
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value == 0) {
        return std::nullopt;
    }
    // Values 1 to 31 pick kSystemColors[value - 1]: a brush of 6 gives entry 5, RGB(255, 255,
    // 255).
    if (value <= kSystemColors.size()) {
        return kSystemColors[value - 1];
    }
    // Any larger value is taken as a GdiObject; pens, fonts, bitmaps and hollow brushes give no
    // colour, so fills with them draw nothing.
    const GdiObject* object = reinterpret_cast<const GdiObject*>(brush);
    if (object->kind != GdiObject::Kind::Brush || object->hollow) {
        return std::nullopt;
    }
    return object->color;
}

// Starts with the stock pen, brush and font; bitmap stays null unless CreateCompatibleDC sets it.
DeviceContext::DeviceContext(cairo_surface_t* target, std::shared_ptr<WindowPixels> pixels,
                             HWND window)
    : cr(cairo_create(target)),
      pixels(std::move(pixels)),
      window(window),
      pen(&Stock().blackPen),
      brush(&Stock().whiteBrush),
      font(&Stock().systemFont) {}

DeviceContext::~DeviceContext() {
    cairo_destroy(cr);
}

// A new cairo context has none of the old clip or saved states, so ownClip is cleared; otherwise
// SelectClipRgn would restore a save that no longer exists.
void DeviceContext::Retarget(cairo_surface_t* target) {
    cairo_destroy(cr);
    cr = cairo_create(target);
    ownClip = false;
}

// A memory context has no pixels, so it gets an empty lock that holds nothing.
std::unique_lock<std::mutex> DeviceContext::Lock() {
    return pixels != nullptr ? std::unique_lock(pixels->mutex) : std::unique_lock<std::mutex>();
}

DeviceContext* AsContext(win32::HDC handle) {
    return reinterpret_cast<DeviceContext*>(handle);
}

}  // namespace platform::window
