#include "platform/desktop/png_memory.h"

#include <cairo.h>

#include <cstring>

namespace platform::window {

namespace {

struct MemoryReader {
    const unsigned char* next;
    std::size_t left;
};

cairo_status_t ReadFromMemory(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<MemoryReader*>(closure);
    if (length > reader->left) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reader->next, length);
    reader->next += length;
    reader->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* SurfaceFromPngBytes(const unsigned char* bytes, std::size_t size) {
    MemoryReader reader{bytes, size};
    return cairo_image_surface_create_from_png_stream(&ReadFromMemory, &reader);
}

}  // namespace platform::window
