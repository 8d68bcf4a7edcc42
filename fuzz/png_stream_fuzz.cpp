// Images read from a stream in memory, as a program loads its image resources: any bytes give an
// image or a failure status, and a good image draws. One machine and one start-up serve every
// input, so an input costs its decoding alone.
#include <cstddef>
#include <cstdint>

#include "platform/core/machine.h"
#include "platform/core/win32_stream.h"
#include "platform/desktop/win32_desktop.h"
#include "platform/desktop/win32_gdiplus.h"

namespace {

namespace gp = platform::win32::Gdiplus;
using namespace platform::win32;

struct Rig {
    Rig() : machine(), scope(machine) {
        const gp::GdiplusStartupInput input;
        started = gp::GdiplusStartup(&token, &input, nullptr) == gp::Ok;
        memory = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(memory, 16, 16);
        old = SelectObject(memory, bitmap);
    }
    ~Rig() {
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        if (started)
            gp::GdiplusShutdown(token);
    }

    platform::Machine machine;
    platform::MachineScope scope;
    std::uintptr_t token = 0;
    bool started = false;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (!rig.started)
        return 0;
    IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
    if (stream == nullptr)
        return 0;
    gp::Image image(stream);
    stream->Release();
    if (image.GetLastStatus() == gp::Ok)
        gp::Graphics(rig.memory).DrawImage(&image, 0, 0, 16, 16);
    return 0;
}
