// PNG pictures held in memory (resources, streams) decoded into cairo surfaces.
#pragma once

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::window {

// The picture the bytes hold; the caller destroys the surface, whose status tells whether the
// bytes were a whole PNG picture.
cairo_surface_t* SurfaceFromPngBytes(const unsigned char* bytes, std::size_t size);

}  // namespace platform::window
