/*
 * Connects cairo's PNG stream functions to memory: a reader hands cairo consecutive slices of a
 * byte buffer, and a writer appends whatever cairo writes to a vector.
 */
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
    // A request past the end of the bytes fails the read, so truncated PNG data gives an error
    // surface instead of a read beyond the buffer.
    if (length > reader->left) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reader->next, length);
    reader->next += length;
    reader->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t AppendToBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* SurfaceFromPngBytes(const unsigned char* bytes, std::size_t size) {
    // The reader lives on the stack; cairo consumes the whole stream within this call.
    MemoryReader reader{bytes, size};
    return cairo_image_surface_create_from_png_stream(&ReadFromMemory, &reader);
}

std::vector<std::uint8_t> PngOfDrawing(int width, int height,
                                       const std::function<void(cairo_t*)>& draw) {
    // The surface is destroyed before returning, so only the encoded bytes outlive the call.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    std::vector<std::uint8_t> bytes;
    cairo_surface_write_to_png_stream(surface, &AppendToBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

}  // namespace platform::window
