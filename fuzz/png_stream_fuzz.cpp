// Images read from a stream in memory, as a program loads its image resources: any bytes give an
// image or a failure status, and a good image draws.
#include <cstddef>
#include <cstdint>

#include "platform/core/machine.h"
#include "platform/core/win32_stream.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_gdiplus.h"

namespace {

namespace gp = platform::win32::Gdiplus;
using namespace platform::win32;

void ReadAndDraw(const std::uint8_t* data, std::size_t size) {
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (stream == nullptr) {
        return;
    }
    gp::Image image(stream);
    stream->Release();
    if (image.GetLastStatus() != gp::Ok) {
        return;
    }
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 16, 16);
    HGDIOBJ old = SelectObject(memory, bitmap);
    gp::Graphics(memory).DrawImage(&image, 0, 0, 16, 16);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Machine machine;
    platform::MachineScope scope(machine);
    std::uintptr_t token = 0;
    const gp::GdiplusStartupInput input;
    if (gp::GdiplusStartup(&token, &input, nullptr) != gp::Ok) {
        return 0;
    }
    ReadAndDraw(data, size);
    gp::GdiplusShutdown(token);
    return 0;
}
