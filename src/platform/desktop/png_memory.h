// PNG pictures held in memory (resources, streams): decoded into cairo surfaces, and drawings
// encoded into PNG bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::window {

// The picture the bytes hold; the caller destroys the surface, whose status tells whether the
// bytes were a whole PNG picture.
cairo_surface_t* SurfaceFromPngBytes(const unsigned char* bytes, std::size_t size);

// The PNG bytes of a width x height picture (32-bit with alpha, transparent where `draw` leaves
// it) that `draw` paints with cairo.
std::vector<std::uint8_t> PngOfDrawing(int width, int height,
                                       const std::function<void(cairo_t*)>& draw);

}  // namespace platform::window
