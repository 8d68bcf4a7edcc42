// Window places, paint and timers in the Win32 shape.
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_icons.h"

#include <cairo.h>

#include <algorithm>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/device_context.h"

namespace platform::win32 {

namespace {

using window::Desktop;
using window::Window;

// Each call looks the desktop up again from the calling thread's machine, so the windows, pointer
// and timers reached depend on the machine the calling thread belongs to.
Desktop& TheDesktop() {
    return ThisMachine().Component<Desktop>();
}

// Sets the thread's last error and hands back the given failure value, so a failing path reports
// both in one return statement.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// A miss in the desktop's window table leaves ERROR_INVALID_WINDOW_HANDLE as the last error, so
// callers only return their own failure value; a rejected null output pointer returns FALSE
// without setting an error.
std::shared_ptr<Window> FindWindow(HWND handle) {
    auto window = TheDesktop().Windows().Find(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

// A window belongs to the thread that runs its message queue; BeginPaint and SetTimer refuse
// windows of other threads by this test.
bool IsOwnedByCaller(const Window& window) {
    return window.queue->Thread() == CurrentThreadId();
}

}  // namespace

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    auto window = FindWindow(handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    // The window's own rectangle supplies only the size and ScreenOrigin the position: a 200x100
    // window with origin (50, 30) gives {50, 30, 250, 130}.
    const POINT origin = TheDesktop().ScreenOrigin(*window);
    const RECT own = window->Rect();
    *rect = RECT{origin.x, origin.y, origin.x + window::Width(own), origin.y + window::Height(own)};
    return TRUE;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
    auto window = FindWindow(handle);
    if (window == nullptr || rect == nullptr) {
        return FALSE;
    }
    const RECT own = window->Rect();
    *rect = RECT{0, 0, window::Width(own), window::Height(own)};
    return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
    auto window = FindWindow(handle);
    if (window == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT origin = TheDesktop().ScreenOrigin(*window);
    // Client and screen points differ only by the window's origin: with origin (50, 30), client
    // (10, 5) becomes screen (60, 35), and ScreenToClient turns it back.
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
    auto window = FindWindow(handle);
    if (window == nullptr || point == nullptr) {
        return FALSE;
    }
    const POINT origin = TheDesktop().ScreenOrigin(*window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // Negative sizes clamp to zero so right and bottom never fall below left and top:
    // MoveWindow(h, 10, 10, -5, 20, ...) places {10, 10, 10, 30}.
    TheDesktop().Place(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)},
                       repaint != FALSE);
    return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // With SWP_NOZORDER the topmost style is left untouched; any insertAfter other than
    // HWND_TOPMOST or HWND_NOTOPMOST changes nothing.
    if ((flags & SWP_NOZORDER) == 0) {
        if (insertAfter == HWND_TOPMOST) {
            window->exStyle |= WS_EX_TOPMOST;
        } else if (insertAfter == HWND_NOTOPMOST) {
            window->exStyle &= ~WS_EX_TOPMOST;
        }
    }
    // Starting from the current rectangle keeps the position under SWP_NOMOVE and the size under
    // SWP_NOSIZE; a move alone carries width and height to the new corner.
    RECT rect = window->Rect();
    if ((flags & SWP_NOMOVE) == 0) {
        rect = RECT{x, y, x + window::Width(rect), y + window::Height(rect)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = rect.left + std::max(cx, 0);
        rect.bottom = rect.top + std::max(cy, 0);
    }
    // Visibility is read before SWP_SHOWWINDOW or SWP_HIDEWINDOW act, so a hidden window shown by
    // this same call is placed without repaint and shown afterwards.
    const bool visible = (window->style.load() & WS_VISIBLE) != 0;
    TheDesktop().Place(window, rect, visible);
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(handle, SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(handle, SW_HIDE);
    }
    return TRUE;
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    TheDesktop().Invalidate(window, rect, erase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND handle, const RECT* rect) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    auto pixels = window::PixelsOf(*window);
    std::lock_guard lock(pixels->mutex);
    // Nothing is invalid, so there is nothing to take away and the call succeeds.
    if (pixels->invalid == nullptr) {
        return TRUE;
    }
    // A null rectangle validates the whole window and also drops a pending background erase.
    if (rect == nullptr) {
        pixels->invalid.reset();
        pixels->eraseNeeded = false;
        return TRUE;
    }
    // Converts the RECT's edges to cairo's corner-and-size form: {10, 20, 50, 60} becomes x 10, y
    // 20, width 40, height 40. Subtracting a part leaves eraseNeeded as it was.
    const cairo_rectangle_int_t part{rect->left, rect->top, rect->right - rect->left,
                                     rect->bottom - rect->top};
    cairo_region_subtract_rectangle(pixels->invalid.get(), &part);
    return TRUE;
}

// The erase argument is ignored; the rectangle is filled even when nothing needs painting, and the
// return value alone says whether there is work.
BOOL GetUpdateRect(HWND handle, LPRECT rect, BOOL) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    auto pixels = window::PixelsOf(*window);
    std::lock_guard lock(pixels->mutex);
    if (rect != nullptr) {
        *rect = pixels->InvalidBounds();
    }
    return pixels->NeedsPaint() ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    auto pixels = window::PixelsOf(*window);
    // The lock is held only to read NeedsPaint and is released before WM_PAINT is sent, so the
    // handler's BeginPaint can take the same mutex. A hidden window is not painted even when
    // invalid.
    bool needsPaint = false;
    {
        std::lock_guard lock(pixels->mutex);
        needsPaint = pixels->NeedsPaint();
    }
    if (needsPaint && (window->style.load() & WS_VISIBLE) != 0) {
        SendMessageA(handle, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    auto window = FindWindow(handle);
    // Only the thread that owns the window may paint; every refusal returns null.
    if (window == nullptr || paint == nullptr || !IsOwnedByCaller(*window)) {
        return nullptr;
    }
    auto pixels = window::PixelsOf(*window);
    // Under one lock the context is made, the paint struct filled, the clip set and the invalid
    // state cleared, so anything invalidated after this point waits for a later WM_PAINT. With no
    // invalid region no clip is set and the whole surface can be drawn.
    auto* dc = [&] {
        std::lock_guard lock(pixels->mutex);
        auto* context = new window::DeviceContext(pixels->surface.get(), pixels, handle);
        *paint = PAINTSTRUCT{};
        paint->rcPaint = pixels->InvalidBounds();
        paint->fErase = pixels->eraseNeeded ? TRUE : FALSE;
        // Drawing during the paint reaches only what was invalid.
        if (pixels->invalid != nullptr) {
            const int count = cairo_region_num_rectangles(pixels->invalid.get());
            for (int i = 0; i < count; ++i) {
                cairo_rectangle_int_t box;
                cairo_region_get_rectangle(pixels->invalid.get(), i, &box);
                cairo_rectangle(context->cr, box.x, box.y, box.width, box.height);
            }
            cairo_clip(context->cr);
        }
        pixels->invalid.reset();
        pixels->eraseNeeded = false;
        return context;
    }();
    paint->hdc = reinterpret_cast<HDC>(dc);
    // WM_ERASEBKGND is sent after the lock is released; a zero reply means the window did not
    // erase, so fErase stays TRUE for the caller to erase.
    if (paint->fErase) {
        paint->fErase =
            SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0
                ? TRUE
                : FALSE;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint == nullptr || paint->hdc == nullptr) {
        return FALSE;
    }
    // Frees the context that BeginPaint allocated and tells the desktop that pixels changed; the
    // window handle is not used.
    delete window::AsContext(paint->hdc);
    TheDesktop().NoteDamage();
    return TRUE;
}

HDC GetDC(HWND handle) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return nullptr;
    }
    auto pixels = window::PixelsOf(*window);
    std::lock_guard lock(pixels->mutex);
    // Unlike BeginPaint there is no ownership check and no clip; each call allocates a new context
    // that ReleaseDC must delete.
    return reinterpret_cast<HDC>(new window::DeviceContext(pixels->surface.get(), pixels, handle));
}

int ReleaseDC(HWND, HDC context) {
    window::DeviceContext* dc = window::AsContext(context);
    if (dc == nullptr || dc->pixels == nullptr) {
        // Returns 0 for a null context or one without pixels, 1 once the context is deleted.
        return 0;
    }
    delete dc;
    TheDesktop().NoteDamage();
    return 1;
}

int ShowCursor(BOOL show) {
    return TheDesktop().Pointer().Show(show != FALSE);
}

BOOL SetCursorPos(int x, int y) {
    TheDesktop().Pointer().MoveTo(POINT{x, y});
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    *point = TheDesktop().Pointer().Position();
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // Stock cursors match by pointer equality with the id and only with a null instance; a
    // module's cursors come from its resources.
    for (LPCSTR stock : {IDC_ARROW, IDC_WAIT, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL}) {
        if (instance == nullptr && name == stock) {
            // A stock cursor's handle is its id, the same for every caller.
            return reinterpret_cast<HCURSOR>(const_cast<char*>(stock));
        }
    }
    if (instance != nullptr) {
        return LoadModuleCursor(instance, name);
    }
    return Fail<HCURSOR>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
}

HCURSOR SetCursor(HCURSOR cursor) {
    return TheDesktop().Pointer().Set(cursor);
}

UINT_PTR SetTimer(HWND handle, UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return 0;
    }
    if (!IsOwnedByCaller(*window)) {
        return Fail<UINT_PTR>(ERROR_ACCESS_DENIED, 0);
    }
    TheDesktop().TimersOf(*window->queue).Set(handle, id, elapseMs, procedure);
    // The timer is stored in the set kept for the window's queue, and the queue is woken so a
    // thread waiting on it sees the new timer.
    window->queue->Wake();
    // Id 0 is stored as 0 but reported as 1, so the caller always gets a nonzero value on success.
    return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND handle, UINT_PTR id) {
    auto window = FindWindow(handle);
    if (window == nullptr) {
        return FALSE;
    }
    // Unlike SetTimer there is no owner check here; the result is whether Kill found a timer for
    // this window and id.
    return TheDesktop().TimersOf(*window->queue).Kill(handle, id) ? TRUE : FALSE;
}

}  // namespace platform::win32
