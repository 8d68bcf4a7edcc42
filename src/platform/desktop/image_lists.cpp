// Image lists: images of one size kept as ARGB surfaces, a colour-key mask turned into
// transparency when they are added, drawn over what is there.
#include <cairo.h>

#include <vector>

#include "platform/core/win32_base.h"
#include "platform/desktop/control_drawing.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/win32_controls.h"

namespace platform::window {

namespace {

// Upper bound for either side of an image, checked by ImageList_Create, so one image holds at most
// 4096 × 4096 pixels.
constexpr int kMaxImageSide = 4096;

// The object behind an HIMAGELIST: every surface in images is made by AddImages with
// MakeSurface(width, height), so all share the list's size.
struct ImageList {
    int width = 0;
    int height = 0;
    std::vector<SurfacePtr> images;
};

// A handle is the ImageList pointer itself, cast back; nothing checks that it came from
// ImageList_Create.
ImageList* AsList(win32::HIMAGELIST list) {
    return reinterpret_cast<ImageList*>(list);
}

// Cuts the bitmap into images of the list's width; `key` pixels become transparent.
int AddImages(ImageList& list, win32::HBITMAP bitmap, std::optional<win32::COLORREF> key) {
    // Anything that is not a bitmap object holding a surface yields -1 and adds nothing.
    const GdiObject* source = AsObject(bitmap);
    if (source == nullptr || source->kind != GdiObject::Kind::Bitmap || source->bitmap == nullptr) {
        return -1;
    }
    cairo_surface_t* pixels = source->bitmap.get();
    // Flushing first makes any pending cairo drawing part of the bytes read directly below.
    cairo_surface_flush(pixels);
    const int sourceWidth = cairo_image_surface_get_width(pixels);
    const int sourceHeight = cairo_image_surface_get_height(pixels);
    const int sourceStride = cairo_image_surface_get_stride(pixels);
    const unsigned char* sourceData = cairo_image_surface_get_data(pixels);
    // Only whole images are cut and leftover columns are dropped: a bitmap 100 wide with a list
    // width of 32 gives 3 images and ignores 4 columns, while one narrower than 32 gives 0 and
    // returns -1.
    const int count = sourceWidth / list.width;
    if (count == 0 || sourceData == nullptr) {
        return -1;
    }
    // The key is packed as 0x00RRGGBB to match the low 24 bits of a cairo ARGB32 pixel word, so
    // RGB(255, 0, 255) becomes 0xFF00FF.
    const std::uint32_t keyRgb = key ? (std::uint32_t{win32::GetRValue(*key)} << 16) |
                                           (std::uint32_t{win32::GetGValue(*key)} << 8) |
                                           win32::GetBValue(*key)
                                     : 0;
    // The index of the first added image is returned, so the caller knows where the new run starts
    // in the list.
    const int first = static_cast<int>(list.images.size());
    for (int image = 0; image < count; ++image) {
        SurfacePtr cut = MakeSurface(list.width, list.height);
        cairo_surface_flush(cut.get());
        unsigned char* data = cairo_image_surface_get_data(cut.get());
        const int stride = cairo_image_surface_get_stride(cut.get());
        for (int y = 0; y < list.height; ++y) {
            auto* target = reinterpret_cast<std::uint32_t*>(data + y * stride);
            for (int x = 0; x < list.width; ++x) {
                // Rows below the source bitmap's height come out fully transparent, so a bitmap
                // shorter than the list still adds images.
                if (y >= sourceHeight) {
                    target[x] = 0;
                    continue;
                }
                // Image n's column x sits at word n × width + x in each source row; with width 16,
                // image 2, x 3 that is word 35.
                const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(
                    sourceData + y * sourceStride)[image * list.width + x];
                const bool transparent = key && (pixel & 0xFFFFFFu) == keyRgb;
                // Pixels not matching the key are forced opaque by setting alpha to 0xFF; key
                // pixels become 0, transparent in cairo's premultiplied format.
                target[x] = transparent ? 0u : (pixel | 0xFF000000u);
            }
        }
        // Marking the surface dirty makes cairo take up the bytes written directly.
        cairo_surface_mark_dirty(cut.get());
        list.images.push_back(std::move(cut));
    }
    return first;
}

}  // namespace

}  // namespace platform::window

namespace platform::win32 {

using window::AsList;
using window::ImageList;

// The flags and growth arguments are ignored; only the image size is kept.
HIMAGELIST ImageList_Create(int width, int height, UINT, int, int) {
    if (width <= 0 || height <= 0 || width > window::kMaxImageSide ||
        height > window::kMaxImageSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The list lives until ImageList_Destroy deletes it through its handle.
    auto* list = new ImageList;
    list->width = width;
    list->height = height;
    return reinterpret_cast<HIMAGELIST>(list);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (list == nullptr) {
        return FALSE;
    }
    // Deleting the list also destroys its vector of SurfacePtr entries.
    delete AsList(list);
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) {
    // The mask colour becomes the key, so its pixels turn transparent.
    return list != nullptr ? window::AddImages(*AsList(list), bitmap, mask) : -1;
}

// The mask bitmap argument is ignored, so every pixel is added opaque.
int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP) {
    return list != nullptr ? window::AddImages(*AsList(list), bitmap, std::nullopt) : -1;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return list != nullptr ? static_cast<int>(AsList(list)->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height) {
    if (list == nullptr || width == nullptr || height == nullptr) {
        return FALSE;
    }
    *width = AsList(list)->width;
    *height = AsList(list)->height;
    return TRUE;
}

// The bound check against the count makes the images index below valid; the drawing flags are
// ignored.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC context, int x, int y, UINT) {
    if (list == nullptr || index < 0 || index >= ImageList_GetImageCount(list)) {
        return FALSE;
    }
    cairo_surface_t* image = AsList(list)->images[static_cast<std::size_t>(index)].get();
    // cairo_paint with the default OVER operator blends the image onto the context, so transparent
    // pixels leave what is there, with the image's top-left corner at (x, y).
    window::DrawWithCairo(context, [image, x, y](cairo_t* cr) {
        cairo_set_source_surface(cr, image, x, y);
        cairo_paint(cr);
    });
    return TRUE;
}

}  // namespace platform::win32
