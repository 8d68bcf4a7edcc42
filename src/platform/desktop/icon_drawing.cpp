// DrawIcon: an icon's picture painted at its own size onto a device context.
#include <cairo.h>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/icons.h"
#include "platform/desktop/png_memory.h"
#include "platform/desktop/win32_icons.h"

namespace platform::win32 {

// The PNG is decoded on every call and freed afterwards. An icon with no PNG, such as a stock
// cursor's own shape, fails with ERROR_INVALID_PARAMETER.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    window::DeviceContext* context = window::AsContext(dc);
    const auto image = ThisMachine().Component<window::IconTable>().Find(
        reinterpret_cast<std::uintptr_t>(icon));
    if (context == nullptr || image == nullptr || image->png == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cairo_surface_t* picture = window::SurfaceFromPngBytes(image->png->data(), image->png->size());
    // A PNG that does not decode draws nothing, still frees its surface, and returns FALSE.
    const bool decoded = cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS;
    if (decoded) {
        auto lock = context->Lock();
        cairo_save(context->cr);
        cairo_set_source_surface(context->cr, picture, x, y);
        cairo_paint(context->cr);
        cairo_restore(context->cr);
    }
    cairo_surface_destroy(picture);
    if (!decoded) {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    return decoded ? TRUE : FALSE;
}

}  // namespace platform::win32
