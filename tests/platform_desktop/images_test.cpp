// The image face: start-up counted per machine, PNG images from a Windows path (a corrupt or
// oversized file refused before decoding), drawn at their own size, and ARGB pens.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "desktop_test_support.h"
#include "platform/core/win32_stream.h"
#include "platform/desktop/device_context.h"
#include "platform/desktop/png_memory.h"
#include "platform/desktop/win32_gdiplus.h"
#include "support/machine_test.h"

namespace platform::window::testing {
namespace {

namespace gp = platform::win32::Gdiplus;

// GDI+ started for one test and stopped when it ends.
class GdiplusRun {
  public:
    // Starts GDI+ and keeps the status. The destructor shuts down only a successful start, and
    // copying is deleted, so each token is shut down once.
    GdiplusRun() {
        const gp::GdiplusStartupInput input;
        status_ = gp::GdiplusStartup(&token_, &input, nullptr);
    }
    ~GdiplusRun() {
        if (status_ == gp::Ok)
            gp::GdiplusShutdown(token_);
    }
    GdiplusRun(const GdiplusRun&) = delete;
    GdiplusRun& operator=(const GdiplusRun&) = delete;
    gp::Status Status() const { return status_; }

  private:
    std::uintptr_t token_ = 0;
    gp::Status status_ = gp::GenericError;
};

// Fixture whose constructor creates the desktop before any window.
class Images : public yol::testing::MachineTest {
  protected:
    Images() { TheDesktop(); }

    // A Windows path below the machine's temporary folder, and the host file behind it.
    std::u16string WindowsPath(const std::string& name) {
        // Each byte becomes one UTF-16 unit, which reproduces the path for ASCII names like those
        // the tests use.
        const std::string path = machine().Files().ToWindowsPath(HostPath(name));
        return std::u16string(path.begin(), path.end());
    }
    std::filesystem::path HostPath(const std::string& name) {
        return machine().Files().TempFolder() / name;
    }
    void WriteSquare(const std::string& name, int width, int height) {
        // A solid blue ARGB surface is written as a PNG, so images decoded from it read 0x0000FF.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, HostPath(name).string().c_str());
        cairo_surface_destroy(surface);
    }
    // A window of the given bounds whose every paint draws with GDI+ on its device context.
    HWND CreateGraphicsWindow(std::function<void(gp::Graphics&)> draw, RECT bounds) {
        // A std::list keeps each handler at a fixed address as more are added, and
        // CreateTestWindow stores that address with the window.
        Handler& handler = handlers_.emplace_back(
            [draw](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message != WM_PAINT) {
                    return std::nullopt;
                }
                PAINTSTRUCT paint{};
                HDC dc = BeginPaint(window, &paint);
                {
                    // Graphics lives in its own block so it is destroyed before EndPaint.
                    gp::Graphics graphics(dc);
                    draw(graphics);
                }
                EndPaint(window, &paint);
                return 0;
            });
        return CreateTestWindow(handler, bounds);
    }

  private:
    std::list<Handler> handlers_;  // each lives as long as its window: the test
};

TEST_F(Images, NothingWorksWithoutAStartUpAndEachTokenStopsOnce) {
    WriteSquare("blue.png", 8, 6);
    // Before any GdiplusStartup, loading reports GdiplusNotInitialized.
    EXPECT_EQ(gp::Image(WindowsPath("blue.png").c_str()).GetLastStatus(),
              gp::GdiplusNotInitialized);
    std::uintptr_t first = 0, second = 0;
    const gp::GdiplusStartupInput input;
    ASSERT_EQ(gp::GdiplusStartup(&first, &input, nullptr), gp::Ok);
    // Two startups give two tokens. Images keep loading while any token is outstanding, as the
    // load after the double shutdown of first shows.
    ASSERT_EQ(gp::GdiplusStartup(&second, &input, nullptr), gp::Ok);
    gp::GdiplusShutdown(first);
    gp::GdiplusShutdown(first);  // a second time: nothing
    gp::Image image(WindowsPath("blue.png").c_str());
    EXPECT_EQ(image.GetLastStatus(), gp::Ok);
    EXPECT_EQ(image.GetWidth(), 8u);
    EXPECT_EQ(image.GetHeight(), 6u);
    {
        // Another machine does not know this machine's tokens.
        Machine other;
        MachineScope scope(other);
        // A shutdown under another machine's scope leaves this machine's token in force, so the
        // next load still succeeds.
        gp::GdiplusShutdown(second);
    }
    EXPECT_EQ(gp::Image(WindowsPath("blue.png").c_str()).GetLastStatus(), gp::Ok);
    // The last outstanding token is stopped here, so loading fails again.
    gp::GdiplusShutdown(second);
    EXPECT_EQ(gp::Image(WindowsPath("blue.png").c_str()).GetLastStatus(),
              gp::GdiplusNotInitialized);
}

TEST_F(Images, MissingCorruptAndOversizedFilesAreRefused) {
    // GdiplusRun shuts down even when an ASSERT leaves the test early.
    GdiplusRun gdiplus;
    ASSERT_EQ(gdiplus.Status(), gp::Ok);
    WriteSquare("good.png", 4, 4);
    {
        std::ofstream corrupt(HostPath("corrupt.png"), std::ios::binary);
        corrupt << "not a picture at all, only text";
    }
    {
        // A real PNG header announcing 100000 x 100000 pixels, and nothing after it.
        std::ifstream good(HostPath("good.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), {});
        // 33 bytes keep the signature and the whole IHDR chunk, so the file ends right after it.
        // Bytes 16 to 23 are IHDR's width and height, and they are replaced here.
        bytes.resize(33);
        const unsigned char huge[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
        bytes.replace(16, 8, reinterpret_cast<const char*>(huge), 8);
        std::ofstream out(HostPath("huge.png"), std::ios::binary);
        out << bytes;
    }
    {
        // The header of a good file with the picture data cut off.
        std::ifstream good(HostPath("good.png"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), {});
        // 40 bytes are the signature, the IHDR and the first 7 bytes of the next chunk. The test
        // asks only that the status is not Ok.
        bytes.resize(40);
        std::ofstream out(HostPath("cut.png"), std::ios::binary);
        out << bytes;
    }
    EXPECT_EQ(gp::Image(WindowsPath("good.png").c_str()).GetLastStatus(), gp::Ok);
    // A missing file is distinguished from bad contents.
    EXPECT_EQ(gp::Image(WindowsPath("none.png").c_str()).GetLastStatus(), gp::FileNotFound);
    EXPECT_EQ(gp::Image(WindowsPath("corrupt.png").c_str()).GetLastStatus(),
              gp::UnknownImageFormat);
    EXPECT_EQ(gp::Image(WindowsPath("huge.png").c_str()).GetLastStatus(), gp::OutOfMemory);
    EXPECT_NE(gp::Image(WindowsPath("cut.png").c_str()).GetLastStatus(), gp::Ok);
}

TEST_F(Images, ImagesAndPenShapesLandWhereTheyAreDrawn) {
    GdiplusRun gdiplus;
    ASSERT_EQ(gdiplus.Status(), gp::Ok);
    WriteSquare("blue.png", 10, 10);
    const std::u16string path = WindowsPath("blue.png");
    const HWND window = CreateGraphicsWindow(
        [&](gp::Graphics& graphics) {
            gp::Image image(path.c_str());
            // Drawn at its own 10x10 size from (5, 5), covering 5..14.
            graphics.DrawImage(&image, 5, 5);
            gp::Pen pen(gp::Color(255, 255, 0, 0));
            // The outline lies on x 30 and on x 30 + 20 = 50, not 49, while the middle at 40 stays
            // white.
            graphics.DrawRectangle(&pen, 30, 30, 20, 10);
            // A line across x 0..79 on row 60.
            graphics.DrawLine(&pen, 0, 60, 79, 60);
            gp::Pen faint(gp::Color(0, 0, 255, 0));  // fully transparent: leaves the white
            graphics.DrawEllipse(&faint, 55, 5, 20, 20);
        },
        {0, 0, 80, 80});
    // Dispatches the paint so the drawing has happened before the picture is read.
    Pump();
    auto picture = TheDesktop().WindowPicture(window);
    EXPECT_EQ(PixelAt(picture.get(), 5, 5), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture.get(), 14, 14), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture.get(), 15, 15), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(picture.get(), 30, 35), 0xFF0000u);  // left edge of the rectangle
    EXPECT_EQ(PixelAt(picture.get(), 50, 35), 0xFF0000u);  // right edge at x + width
    EXPECT_EQ(PixelAt(picture.get(), 40, 35), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(picture.get(), 40, 60), 0xFF0000u);
    // (65, 5) is the top of the ellipse's box, 55..75 by 5..25, so it lies on the outline, which
    // the transparent pen left white.
    EXPECT_EQ(PixelAt(picture.get(), 65, 5), 0xFFFFFFu);
}

TEST_F(Images, AStretchedImageCoversItsRectangleExactly) {
    GdiplusRun gdiplus;
    ASSERT_EQ(gdiplus.Status(), gp::Ok);
    WriteSquare("small.png", 2, 3);
    const std::u16string path = WindowsPath("small.png");
    const HWND window = CreateGraphicsWindow(
        [&](gp::Graphics& graphics) {
            gp::Image image(path.c_str());
            // The 2x3 image stretches to exactly 10..59 by 20..49. The probes at 59 and 60, 49 and
            // 50, and 9 and 10 check each edge.
            EXPECT_EQ(graphics.DrawImage(&image, 10, 20, 50, 30), gp::Ok);
            // A zero width still returns Ok.
            EXPECT_EQ(graphics.DrawImage(&image, 0, 0, 0, 10), gp::Ok);  // nothing to cover
        },
        {0, 0, 80, 80});
    Pump();
    auto picture = TheDesktop().WindowPicture(window);
    EXPECT_EQ(PixelAt(picture.get(), 10, 20), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture.get(), 59, 49), 0x0000FFu);
    EXPECT_EQ(PixelAt(picture.get(), 60, 35), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(picture.get(), 30, 50), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(picture.get(), 9, 35), 0xFFFFFFu);
}

// PNG bytes of a picture: the left half red, the right half green.
std::string TwoColourPng(int width, int height) {
    // PngOfDrawing runs the callback on a width-by-height surface and returns its PNG bytes, which
    // are copied into a string.
    const auto png = window::PngOfDrawing(width, height, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, width / 2.0, height);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_rectangle(cr, width / 2.0, 0, width / 2.0, height);
        cairo_fill(cr);
    });
    return std::string(png.begin(), png.end());
}

// As a program loads an image resource: the bytes copied into a global block, a stream on it that
// frees the block, and the image read from the stream.
gp::Status LoadThroughGlobalBlock(const std::string& bytes, std::unique_ptr<gp::Image>& image) {
    // A movable block gives a pointer only while locked, and it is unlocked before the stream
    // takes it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    EXPECT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE asks the stream to free the block when it is released.
    EXPECT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
    // The unique_ptr owns the result. Even for bad bytes an object comes back, since its status
    // and width are read afterwards.
    image.reset(gp::Bitmap::FromStream(stream));
    // The block is freed right after this Release, so the image holds no reference that keeps the
    // stream alive.
    stream->Release();
    EXPECT_EQ(GlobalSize(block), 0u) << "the stream freed its block";
    return image->GetLastStatus();
}

TEST_F(Images, AnImageFromAStreamInMemoryDrawsStretched) {
    GdiplusRun gdiplus;
    ASSERT_EQ(gdiplus.Status(), gp::Ok);
    std::unique_ptr<gp::Image> image;
    ASSERT_EQ(LoadThroughGlobalBlock(TwoColourPng(8, 4), image), gp::Ok);
    EXPECT_EQ(image->GetWidth(), 8u);
    EXPECT_EQ(image->GetHeight(), 4u);

    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 60, 30);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        gp::Graphics graphics(memory);
        // The 8x4 image covers 10..49 by 5..24: red on 10..29 and green on 30..49. Pixels outside
        // stay black, because a new bitmap starts black.
        EXPECT_EQ(graphics.DrawImage(image.get(), 10, 5, 40, 20), gp::Ok);
        // A null image is refused with InvalidParameter.
        EXPECT_EQ(graphics.DrawImage(nullptr, 0, 0, 4, 4), gp::InvalidParameter);
    }
    // There is no window here, so the cairo surface behind the bitmap handle is read directly.
    cairo_surface_t* picture = AsObject(bitmap)->bitmap.get();
    EXPECT_EQ(PixelAt(picture, 12, 6), 0xFF0000u);
    EXPECT_EQ(PixelAt(picture, 47, 23), 0x00FF00u);
    EXPECT_EQ(PixelAt(picture, 9, 6), 0x000000u) << "nothing outside the rectangle";
    EXPECT_EQ(PixelAt(picture, 50, 6), 0x000000u);
    EXPECT_EQ(PixelAt(picture, 30, 25), 0x000000u);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);

    // A stream of bytes of its own, read from where it stands.
    const std::string png = "junk" + TwoColourPng(6, 6);
    IStream* stream =
        SHCreateMemStream(reinterpret_cast<const BYTE*>(png.data()), static_cast<UINT>(png.size()));
    ASSERT_NE(stream, nullptr);
    // Decoding starts at the stream's current position, here the junk. After the failure the
    // stream can still be seeked to 4, where the PNG decodes.
    EXPECT_EQ(gp::Image(stream).GetLastStatus(), gp::UnknownImageFormat);
    LARGE_INTEGER skip{};
    skip.QuadPart = 4;
    ASSERT_EQ(stream->Seek(skip, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(gp::Image(stream).GetWidth(), 6u);
    // A negative absolute position is refused with STG_E_INVALIDFUNCTION.
    skip.QuadPart = -1;
    EXPECT_EQ(stream->Seek(skip, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    // The images made from the stream kept no reference, so this last Release brings the count to
    // 0.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(Images, BadBytesInAStreamGiveAStatusAndNoImage) {
    GdiplusRun gdiplus;
    ASSERT_EQ(gdiplus.Status(), gp::Ok);
    const std::string good = TwoColourPng(4, 4);
    std::string huge = good.substr(0, 33);
    huge.replace(16, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
    std::string flipped = good;
    // XOR-ing the byte at the middle of the file damages whichever chunk holds it.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x5A);
    const struct {
        std::string bytes;
        gp::Status status;
    } cases[] = {
        {"", gp::UnknownImageFormat},
        {"not a picture at all, only text", gp::UnknownImageFormat},
        {good.substr(0, 8), gp::UnknownImageFormat},  // the signature alone
        {huge, gp::OutOfMemory},
        {good.substr(0, 40), gp::UnknownImageFormat},  // cut inside the data
        {flipped, gp::UnknownImageFormat},             // a damaged chunk
    };
    // Every failed load still gives an image object, but with width 0, and drawing it is refused
    // with InvalidParameter.
    for (const auto& c : cases) {
        std::unique_ptr<gp::Image> image;
        EXPECT_EQ(LoadThroughGlobalBlock(c.bytes, image), c.status) << c.bytes.size();
        EXPECT_EQ(image->GetWidth(), 0u);
        HDC memory = CreateCompatibleDC(nullptr);
        EXPECT_EQ(gp::Graphics(memory).DrawImage(image.get(), 0, 0, 4, 4), gp::InvalidParameter);
        DeleteDC(memory);
    }
    // A null stream gives InvalidParameter.
    EXPECT_EQ(gp::Image(static_cast<IStream*>(nullptr)).GetLastStatus(), gp::InvalidParameter);
    IStream* stream = nullptr;
    int notABlock = 0;
    // An address that is not a global block is refused with E_INVALIDARG, and the out pointer
    // stays null.
    EXPECT_EQ(CreateStreamOnHGlobal(&notABlock, FALSE, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    // GlobalFree returns its argument when it cannot free it.
    EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
}

}  // namespace
}  // namespace platform::window::testing
