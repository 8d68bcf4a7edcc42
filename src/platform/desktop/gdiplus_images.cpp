// The image face on cairo. PNG files and streams are checked before decoding: a header that is not
// a PNG's or names a size beyond kMaxImageSide is refused without decoding the rest.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/png_memory.h"
#include "platform/desktop/win32_gdiplus.h"

namespace platform::win32::Gdiplus {

namespace {

// Start-ups of one machine. Tokens are drawn from the counter's own address, so a token of
// another machine is not one of its own.
class StartupCount {
  public:
    explicit StartupCount(Machine&) {}
    std::uintptr_t Start() {
        std::lock_guard lock(mutex_);
        // Tokens are this counter's address plus 16 per issue, e.g. a counter at 0x1000 gives
        // 0x1010, then 0x1020; issued_ never decreases, so a stopped token is not issued again.
        const std::uintptr_t token = reinterpret_cast<std::uintptr_t>(this) + 16 * ++issued_;
        outstanding_.insert(token);
        return token;
    }
    bool Stop(std::uintptr_t token) {
        std::lock_guard lock(mutex_);
        // An unknown or already stopped token returns false and changes nothing.
        return outstanding_.erase(token) == 1;
    }
    bool Running() const {
        std::lock_guard lock(mutex_);
        // Each start needs its own stop: two start-ups and one shutdown still leave the machine
        // running.
        return !outstanding_.empty();
    }

  private:
    mutable std::mutex mutex_;
    std::uintptr_t issued_ = 0;
    std::set<std::uintptr_t> outstanding_;
};

// False when the calling thread has no current machine, as well as when no start-up is
// outstanding.
bool Running() {
    Machine* machine = TryThisMachine();
    return machine != nullptr && machine->Component<StartupCount>().Running();
}

// Characters at or above 0x80 become '?', and a null text gives an empty string.
std::string Narrow(const WCHAR* text) {
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) {
        narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return narrow;
}

// The four bytes are read most significant first, e.g. 00 00 01 00 gives 256.
std::uint32_t BigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// Eight signature bytes, then the first chunk's 4-byte length and 4-byte type, then 4-byte width
// and height; hence the type at offset 12 and the sizes at 16 and 20.
constexpr std::size_t kHeaderBytes = 24;
// Encoded images above this are refused before decoding (OutOfMemory).
constexpr std::size_t kMaxEncodedBytes = std::size_t{64} << 20;

// The PNG signature and the size in its first chunk (IHDR).
Status CheckHeader(const unsigned char* head, std::size_t size) {
    static constexpr std::array<unsigned char, 8> kSignature{0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
    // Fewer than 24 bytes, a wrong signature or a first chunk that is not IHDR all give
    // UnknownImageFormat.
    if (size < kHeaderBytes || !std::equal(kSignature.begin(), kSignature.end(), head) ||
        std::string(reinterpret_cast<const char*>(&head[12]), 4) != "IHDR") {
        return UnknownImageFormat;
    }
    const std::uint32_t width = BigEndian(&head[16]);
    const std::uint32_t height = BigEndian(&head[20]);
    // A zero side is treated as a bad format, not as a size problem.
    if (width == 0 || height == 0) {
        return UnknownImageFormat;
    }
    // Oversize images get OutOfMemory so callers can tell them from unreadable data.
    return width > kMaxImageSide || height > kMaxImageSide ? OutOfMemory : Ok;
}

Status CheckFileHeader(const std::filesystem::path& path) {
    // Any failure to open, even of a file that exists, is reported as FileNotFound.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return FileNotFound;
    }
    std::array<unsigned char, kHeaderBytes> head{};
    file.read(reinterpret_cast<char*>(head.data()), head.size());
    // gcount is the number of bytes actually read, so a short file fails the size check instead of
    // being judged on zero-filled bytes.
    return CheckHeader(head.data(), static_cast<std::size_t>(file.gcount()));
}

// On failure the surface is destroyed and the caller's pointer nulled, so a failed Image holds no
// surface and reports zero width and height.
Status SurfaceStatus(cairo_surface_t*& surface) {
    const cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) {
        return Ok;
    }
    cairo_surface_destroy(surface);
    surface = nullptr;
    // Memory errors map to OutOfMemory; every other cairo error maps to UnknownImageFormat.
    return status == CAIRO_STATUS_NO_MEMORY ? OutOfMemory : UnknownImageFormat;
}

// The rest of the stream, up to kMaxEncodedBytes (one more tells it is too long).
std::vector<unsigned char> ReadRest(IStream& stream) {
    std::vector<unsigned char> bytes;
    constexpr ULONG kChunk = 64 * 1024;
    // The loop runs while the buffer holds at most kMaxEncodedBytes, so a stream longer than that
    // ends with more than the cap, which the caller treats as too long. Each pass grows the buffer
    // by 64 KiB and trims it back to what was read.
    while (bytes.size() <= kMaxEncodedBytes) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kChunk);
        ULONG read = 0;
        const HRESULT result = stream.Read(bytes.data() + at, kChunk, &read);
        bytes.resize(at + std::min(read, kChunk));
        // A failed read or one returning fewer bytes than asked ends the stream; bytes reported by
        // that last read are kept.
        if (FAILED(result) || read < kChunk) {
            break;
        }
    }
    return bytes;
}

// Drawing with a pen: 1-pixel lines run through pixel centres.
Status Stroke(HDC handle, const Pen* pen, const std::function<void(cairo_t*, double)>& path) {
    auto* dc = window::AsContext(handle);
    // Start-up is checked before the arguments, so without it even a bad dc gives
    // GdiplusNotInitialized.
    if (!Running()) {
        return GdiplusNotInitialized;
    }
    if (dc == nullptr || pen == nullptr) {
        return InvalidParameter;
    }
    auto lock = dc->Lock();
    // Alpha is the top byte, then red, green and blue, e.g. 0x80FF0000 gives red 1.0 at alpha
    // about 0.5.
    const ARGB argb = pen->GetColor().GetValue();
    // save and restore keep this source colour and line width from leaking into later drawing on
    // the same context.
    cairo_save(dc->cr);
    cairo_set_source_rgba(dc->cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
    cairo_set_line_width(dc->cr, pen->GetWidth());
    // An odd or fractional width shifts the path half a pixel, e.g. width 1 or 3 gives 0.5 and
    // width 2 gives 0, so an odd-width stroke covers whole pixel rows.
    const double offset = std::fmod(pen->GetWidth(), 2.0f) != 0.0 ? 0.5 : 0.0;
    // The callback only builds the path; it is stroked once below.
    path(dc->cr, offset);
    cairo_stroke(dc->cr);
    cairo_restore(dc->cr);
    return Ok;
}

}  // namespace

// Arguments are checked before the machine, so a bad token pointer or any version other than 1
// gives InvalidParameter even with no machine; the third argument is ignored.
Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, void*) {
    Machine* machine = TryThisMachine();
    if (token == nullptr || input == nullptr || input->GdiplusVersion != 1) {
        return InvalidParameter;
    }
    if (machine == nullptr) {
        return GenericError;
    }
    *token = machine->Component<StartupCount>().Start();
    return Ok;
}

// An unknown token or a missing machine is silently ignored.
void GdiplusShutdown(std::uintptr_t token) {
    if (Machine* machine = TryThisMachine()) {
        machine->Component<StartupCount>().Stop(token);
    }
}

// A name that maps to no host path gives FileNotFound; the header is checked before cairo decodes
// anything.
Image::Image(const WCHAR* fileName) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    const std::filesystem::path path = ThisMachine().Files().ToHostPath(Narrow(fileName));
    if (path.empty()) {
        status_ = FileNotFound;
        return;
    }
    status_ = CheckFileHeader(path);
    if (status_ != Ok) {
        return;
    }
    // cairo reopens the file and decodes it from the start.
    surface_ = cairo_image_surface_create_from_png(path.string().c_str());
    status_ = SurfaceStatus(surface_);
}

// The whole stream is read into memory before any check; the BOOL is ignored.
Image::Image(IStream* stream, BOOL) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
        return;
    }
    if (stream == nullptr) {
        status_ = InvalidParameter;
        return;
    }
    const std::vector<unsigned char> bytes = ReadRest(*stream);
    // The size cap is checked before the header, so an oversized stream is OutOfMemory even if it
    // is not a PNG.
    if (bytes.size() > kMaxEncodedBytes) {
        status_ = OutOfMemory;
        return;
    }
    status_ = CheckHeader(bytes.data(), bytes.size());
    if (status_ != Ok) {
        return;
    }
    // The surface is decoded from the buffer, which only needs to live through this call.
    surface_ = window::SurfaceFromPngBytes(bytes.data(), bytes.size());
    status_ = SurfaceStatus(surface_);
}

// nothrow turns an allocation failure into null; every other failure comes back as a constructed
// object whose status is not Ok, so callers check both.
Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
    return new (std::nothrow) Image(stream, useEmbeddedColorManagement);
}

// The same two kinds of failure apply as for Image::FromStream.
Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
    return new (std::nothrow) Bitmap(stream, useEmbeddedColorManagement);
}

// Failed constructors leave surface_ null, so only decoded images free a surface.
Image::~Image() {
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
}

// Failed images report 0, and so do their heights.
UINT Image::GetWidth() const {
    return surface_ != nullptr ? static_cast<UINT>(cairo_image_surface_get_width(surface_)) : 0;
}

UINT Image::GetHeight() const {
    return surface_ != nullptr ? static_cast<UINT>(cairo_image_surface_get_height(surface_)) : 0;
}

// Only the HDC is kept; each drawing call looks the context up again and checks start-up again.
Graphics::Graphics(HDC dc) : dc_(dc) {
    if (!Running()) {
        status_ = GdiplusNotInitialized;
    } else if (window::AsContext(dc) == nullptr) {
        status_ = InvalidParameter;
    }
}

// The image is drawn at its own size; the rectangle limits the fill to the image's area.
Status Graphics::DrawImage(Image* image, INT x, INT y) {
    auto* dc = window::AsContext(dc_);
    if (!Running()) {
        return GdiplusNotInitialized;
    }
    if (dc == nullptr || image == nullptr || image->Surface() == nullptr) {
        return InvalidParameter;
    }
    auto lock = dc->Lock();
    cairo_save(dc->cr);
    cairo_set_source_surface(dc->cr, image->Surface(), x, y);
    cairo_rectangle(dc->cr, x, y, image->GetWidth(), image->GetHeight());
    cairo_fill(dc->cr);
    cairo_restore(dc->cr);
    return Ok;
}

// The image is stretched to the target box, e.g. a 32x16 image into 64x64 scales by 2 across and 4
// down.
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    auto* dc = window::AsContext(dc_);
    if (!Running()) {
        return GdiplusNotInitialized;
    }
    if (dc == nullptr || image == nullptr || image->Surface() == nullptr) {
        return InvalidParameter;
    }
    // An empty target or an empty image returns Ok without drawing.
    if (width <= 0 || height <= 0 || image->GetWidth() == 0 || image->GetHeight() == 0) {
        return Ok;  // nothing to cover
    }
    auto lock = dc->Lock();
    cairo_save(dc->cr);
    cairo_rectangle(dc->cr, x, y, width, height);
    // The clip is set before the transform, so it stays in untransformed coordinates and bounds
    // the target box exactly.
    cairo_clip(dc->cr);
    cairo_translate(dc->cr, x, y);
    cairo_scale(dc->cr, static_cast<double>(width) / image->GetWidth(),
                static_cast<double>(height) / image->GetHeight());
    cairo_set_source_surface(dc->cr, image->Surface(), 0, 0);
    // PAD repeats edge pixels, so scaling does not fade the image's borders into transparency.
    cairo_pattern_set_extend(cairo_get_source(dc->cr), CAIRO_EXTEND_PAD);
    cairo_paint(dc->cr);
    cairo_restore(dc->cr);
    return Ok;
}

Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
    // The by-reference captures are used only while Stroke runs, before DrawLine returns.
    return Stroke(dc_, pen, [&](cairo_t* cr, double offset) {
        cairo_move_to(cr, x1 + offset, y1 + offset);
        cairo_line_to(cr, x2 + offset, y2 + offset);
    });
}

Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
    return Stroke(dc_, pen, [&](cairo_t* cr, double offset) {
        // The offset moves only the corner, so a 1-pixel rectangle at 0,0 of size 10 strokes from
        // 0.5 to 10.5.
        cairo_rectangle(cr, x + offset, y + offset, width, height);
    });
}

Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
    return Stroke(dc_, pen, [&](cairo_t* cr, double offset) {
        // A non-positive size adds no path, and Stroke still returns Ok.
        if (width <= 0 || height <= 0) {
            return;
        }
        cairo_save(cr);
        // The unit circle is scaled into the box; the restore below undoes the scale before Stroke
        // strokes, so the line width is not stretched with the ellipse.
        cairo_translate(cr, x + offset + width / 2.0, y + offset + height / 2.0);
        cairo_scale(cr, width / 2.0, height / 2.0);
        // A new sub-path avoids a stray line from any current point to the arc's start.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    });
}

}  // namespace platform::win32::Gdiplus
