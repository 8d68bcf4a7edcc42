// Bitmaps from a module's RT_BITMAP resources and what GetObjectA tells of a bitmap. The header
// is checked before any row is read: a size beyond the resource, a size of 0 or above
// kMaxBitmapSide, a compressed or palette image are refused.
#include <cairo.h>

#include <cstring>

#include "platform/core/win32_base.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/win32_controls.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/resources/win32_resources.h"

namespace platform::win32 {

namespace {

constexpr std::int32_t kMaxBitmapSide = 8192;
constexpr std::size_t kInfoHeaderSize = 40;

std::uint32_t ReadLe(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    const auto module = reinterpret_cast<HMODULE>(instance);
    const HRSRC resource = FindResourceA(module, name, RT_BITMAP);
    if (resource == nullptr) {
        return nullptr;
    }
    const auto* bytes =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(module, resource)));
    const std::size_t size = SizeofResource(module, resource);
    if (bytes == nullptr || size < kInfoHeaderSize || ReadLe(bytes, 4) < kInfoHeaderSize ||
        ReadLe(bytes, 4) > size) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const auto width = static_cast<std::int32_t>(ReadLe(bytes + 4, 4));
    const auto signedHeight = static_cast<std::int32_t>(ReadLe(bytes + 8, 4));
    const std::uint32_t bits = ReadLe(bytes + 14, 2);
    const std::uint32_t compression = ReadLe(bytes + 16, 4);
    const bool topDown = signedHeight < 0;
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(signedHeight) : signedHeight;
    if (width <= 0 || width > kMaxBitmapSide || height <= 0 || height > kMaxBitmapSide ||
        (bits != 24 && bits != 32) || compression != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits / 8) + 3) & ~std::size_t{3};
    const std::size_t offset = ReadLe(bytes, 4);
    if ((size - offset) / stride < static_cast<std::size_t>(height)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    window::SurfacePtr surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, static_cast<int>(height)));
    cairo_surface_flush(surface.get());
    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    const int pixelStride = cairo_image_surface_get_stride(surface.get());
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t sourceRow = topDown ? y : height - 1 - y;
        const std::uint8_t* row = bytes + offset + static_cast<std::size_t>(sourceRow) * stride;
        auto* target = reinterpret_cast<std::uint32_t*>(pixels + y * pixelStride);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * (bits / 8);
            target[x] = 0xFF000000u | (std::uint32_t{pixel[2]} << 16) |
                        (std::uint32_t{pixel[1]} << 8) | pixel[0];
        }
    }
    cairo_surface_mark_dirty(surface.get());
    auto* bitmap = new window::GdiObject;
    bitmap->kind = window::GdiObject::Kind::Bitmap;
    bitmap->bitmap = std::move(surface);
    return reinterpret_cast<HBITMAP>(window::AsHandle(bitmap));
}

int GetObjectA(HGDIOBJ object, int size, void* buffer) {
    const window::GdiObject* found = window::AsObject(object);
    if (found == nullptr || found->kind != window::GdiObject::Kind::Bitmap ||
        found->bitmap == nullptr) {
        return 0;
    }
    if (buffer == nullptr) {
        return sizeof(BITMAP);
    }
    if (size < static_cast<int>(sizeof(BITMAP))) {
        return 0;
    }
    BITMAP info{};
    info.bmWidth = cairo_image_surface_get_width(found->bitmap.get());
    info.bmHeight = cairo_image_surface_get_height(found->bitmap.get());
    info.bmWidthBytes = info.bmWidth * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = 32;
    std::memcpy(buffer, &info, sizeof info);
    return sizeof(BITMAP);
}

}  // namespace platform::win32
