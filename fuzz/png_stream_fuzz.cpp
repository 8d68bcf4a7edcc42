// Images read from a stream in memory, as a program loads its image resources: any bytes give an
// image or a failure status, and a good image draws. One machine and one start-up serve every
// input, so an input costs its decoding alone. The decoder is not instrumented, so mutations are
// steered by hand: most mutated inputs get their chunks' checksums made good, without which the
// decoder refuses every chunk a mutation touched.
#include <array>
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

std::uint32_t BigEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Each whole chunk after the signature gets the checksum of its type and data.
void FixChunkChecksums(std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kSignature = 8;
    std::size_t at = kSignature;
    while (at + 12 <= size) {
        const std::uint32_t length = BigEndian(data + at);
        if (length > size - at - 12)
            return;
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = at + 4; i < at + 8 + length; ++i)
            crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
        crc ^= 0xFFFFFFFFu;
        std::uint8_t* out = data + at + 8 + length;
        out[0] = static_cast<std::uint8_t>(crc >> 24);
        out[1] = static_cast<std::uint8_t>(crc >> 16);
        out[2] = static_cast<std::uint8_t>(crc >> 8);
        out[3] = static_cast<std::uint8_t>(crc);
        at += 12 + length;
    }
}

}  // namespace

// Weak: the replay build has no mutator and never calls this.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize)
    __attribute__((weak));

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 8 != 0)
        FixChunkChecksums(data, size);
    return size;
}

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
