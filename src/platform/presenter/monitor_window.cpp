/*
 * Shows an offscreen cairo picture in an X11 window pinned to a monitor's place. The constructor
 * creates and maps the window with a fixed size, a close protocol and a cairo surface on it.
 * MoveTo follows a monitor that moved or resized. Show copies the picture onto the window when the
 * mapped flag is set and clears the dirty flag.
 */
#include "platform/presenter/monitor_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

namespace platform::presenter {

namespace {

// The window receives exposure, structure changes, mouse buttons and motion, and key presses and
// releases.
constexpr long kEvents = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                         PointerMotionMask | KeyPressMask | KeyReleaseMask;

// Asks the window manager to keep the window where and as large as the monitor is.
void HoldPlace(Display* display, Window window, const MonitorPlace& place) {
    XSizeHints hints{};
    // Equal minimum and maximum sizes ask the window manager to keep the size fixed.
    hints.flags = PPosition | USPosition | PMinSize | PMaxSize;
    hints.x = place.x;
    hints.y = place.y;
    hints.min_width = hints.max_width = static_cast<int>(place.width);
    hints.min_height = hints.max_height = static_cast<int>(place.height);
    XSetWMNormalHints(display, window, &hints);
}

}  // namespace

MonitorWindow::MonitorWindow(Display* display, unsigned long closeAtom, const MonitorPlace& place,
                             const std::string& title)
    : display_(display), place_(place) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = kEvents;
    window_ = XCreateWindow(display, RootWindow(display, screen), place.x, place.y, place.width,
                            place.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWEventMask, &attributes);
    XStoreName(display, window_, title.c_str());
    Atom close = closeAtom;
    // Registers closeAtom as the window's only window-manager protocol.
    XSetWMProtocols(display, window_, &close, 1);
    HoldPlace(display, window_, place);
    // The picture is drawn offscreen at the monitor's size, and Show copies it onto target_, the
    // cairo surface on the window.
    picture_ = window::MakeSurface(static_cast<int>(place.width), static_cast<int>(place.height));
    target_.reset(cairo_xlib_surface_create(display, window_, DefaultVisual(display, screen),
                                            static_cast<int>(place.width),
                                            static_cast<int>(place.height)));
    // Mapped last, so the window manager sees the size hints from the first map.
    XMapWindow(display, window_);
}

MonitorWindow::~MonitorWindow() {
    // The surface on the window is freed before the window it draws to is destroyed.
    target_.reset();
    XDestroyWindow(display_, window_);
}

void MonitorWindow::MoveTo(const MonitorPlace& place) {
    const bool resized = place.width != place_.width || place.height != place_.height;
    place_ = place;
    HoldPlace(display_, window_, place);
    XMoveResizeWindow(display_, window_, place.x, place.y, place.width, place.height);
    // Only a size change replaces the picture and tells the window surface its new size. A plain
    // move keeps both.
    if (resized) {
        picture_ =
            window::MakeSurface(static_cast<int>(place.width), static_cast<int>(place.height));
        cairo_xlib_surface_set_size(target_.get(), static_cast<int>(place.width),
                                    static_cast<int>(place.height));
    }
    // Marked dirty so the next Show repaints at the new place.
    dirty = true;
}

void MonitorWindow::Show() {
    if (!mapped) {
        return;
    }
    cairo_t* cr = cairo_create(target_.get());
    // SOURCE replaces the window's pixels instead of blending the picture over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture_.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pushes cairo's pending drawing to the X surface before the flag is cleared.
    cairo_surface_flush(target_.get());
    dirty = false;
}

}  // namespace platform::presenter
