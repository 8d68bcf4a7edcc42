// The image face of the desktop in the shape programs call it: start-up and shut-down counted per
// machine, PNG images loaded from a path, drawn at their own size, and lines, rectangles and
// ellipses with ARGB pens on a device context.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/win32_stream.h"
#include "platform/desktop/desktop_types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::win32::Gdiplus {

using ARGB = std::uint32_t;
using REAL = float;
using INT = int;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    FileNotFound = 10,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18,
};

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

// Each successful start-up gives a token for one shut-down. The face works while a start-up of
// the calling thread's machine is outstanding; a token of another machine shuts nothing down.
Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(std::uintptr_t token);

class Color {
  public:
    Color() = default;
    Color(BYTE a, BYTE r, BYTE g, BYTE b)
        : argb_((ARGB{a} << 24) | (ARGB{r} << 16) | (ARGB{g} << 8) | ARGB{b}) {}
    ARGB GetValue() const { return argb_; }

  private:
    ARGB argb_ = 0xFF000000u;
};

class Pen {
  public:
    explicit Pen(const Color& color, REAL width = 1.0f) : color_(color), width_(width) {}
    const Color& GetColor() const { return color_; }
    REAL GetWidth() const { return width_; }

  private:
    Color color_;
    REAL width_;
};

// Images wider or taller than this are refused (OutOfMemory) before they are decoded.
inline constexpr UINT kMaxImageSide = 8192;

class Image {
  public:
    // The path in the ANSI form of a Windows path turned to UTF-16 ("C:\...\image.png").
    explicit Image(const WCHAR* fileName);
    // A PNG image read from the stream's position to its end.
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    // Null only when out of memory; a bad image reports its status.
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Status GetLastStatus() const { return status_; }
    UINT GetWidth() const;
    UINT GetHeight() const;
    cairo_surface_t* Surface() const { return surface_; }

  private:
    Status status_ = Ok;
    cairo_surface_t* surface_ = nullptr;
};

class Bitmap : public Image {
  public:
    using Image::Image;
    static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
};

class Graphics {
  public:
    explicit Graphics(HDC dc);
    Status GetLastStatus() const { return status_; }
    Status DrawImage(Image* image, INT x, INT y);
    // Stretched over the rectangle.
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height);

  private:
    HDC dc_;
    Status status_ = Ok;
};

}  // namespace platform::win32::Gdiplus
