#include "scan/scan_frame86.h"

#include <algorithm>

namespace sim::scan {

namespace {

constexpr int kBytesPerLightWindow = 5;

// Where the emitters and receivers of each side sit in layouts 0 and 1: bit 1 of the layout puts
// the horizontal side's emitters at the first vertical light (else at the last), bit 0 the
// vertical side's emitters at the first horizontal light (else at the last).
struct SideEnds {
    double ey, ry, ex, rx;
};

SideEnds EndsOf(const Geometry86& g, int layout) {
    const double bottom = (g.lightsY - 1) * g.pitchY;
    const double right = (g.lightsX - 1) * g.pitchX;
    SideEnds s;
    s.ey = (layout & 2) != 0 ? 0 : bottom;
    s.ry = (layout & 2) != 0 ? bottom : 0;
    s.ex = (layout & 1) != 0 ? 0 : right;
    s.rx = (layout & 1) != 0 ? right : 0;
    return s;
}

int DiagonalBytes(int lights) {
    return (lights - 1) / 8;
}

void FanBeams(const Geometry86& g, int layout, const std::function<void(const Beam&)>& visit) {
    const SideEnds s = EndsOf(g, layout);
    const int nX = g.lightsX;
    const int nY = g.lightsY;
    // Bits 5..1 of a light's byte: the opposite lights i - 2 .. i + 2.
    for (int offset = -2; offset <= 2; ++offset) {
        const int bit = 3 - offset;
        for (int i = 0; i < nX; ++i) {
            const int j = i + offset;
            if (j >= 0 && j < nX)
                visit(Beam{i, bit, i * g.pitchX, s.ey, j * g.pitchX, s.ry});
        }
        for (int i = 0; i < nY; ++i) {
            const int j = i + offset;
            if (j >= 0 && j < nY)
                visit(Beam{nX + i, bit, s.ex, i * g.pitchY, s.rx, j * g.pitchY});
        }
    }
    // The four diagonal arrays, one bit per beam k between light k and light k + w.
    const int w = g.diagonalStep;
    int start = nX + nY;
    for (int array = 0; array < 4; ++array) {
        const bool xSide = array < 2;
        const int n = xSide ? nX : nY;
        const int bytes = DiagonalBytes(n);
        for (int k = 0; k < 8 * bytes && k + w <= n - 1; ++k) {
            const bool plus = array % 2 == 0;
            const int from = plus ? k : k + w;
            const int to = plus ? k + w : k;
            const Beam beam =
                xSide ? Beam{start + k / 8, k % 8, from * g.pitchX, s.ey, to * g.pitchX, s.ry}
                      : Beam{start + k / 8, k % 8, s.ex, from * g.pitchY, s.rx, to * g.pitchY};
            visit(beam);
        }
        start += bytes;
    }
}

// Layout 2: for each light its five bitmap bytes around its own; the horizontal side's beams
// run from the last vertical light to the first, the vertical side's from the first horizontal
// light to the last.
void WindowBeams(const Geometry86& g, const std::function<void(const Beam&)>& visit) {
    const double bottom = (g.lightsY - 1) * g.pitchY;
    const double right = (g.lightsX - 1) * g.pitchX;
    for (int side = 0; side < 2; ++side) {
        const int n = side == 0 ? g.lightsX : g.lightsY;
        const int first = side == 0 ? 0 : g.lightsX;
        const int lastByte = (n + 7) / 8 - 1;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < kBytesPerLightWindow; ++j) {
                const int b = i / 8 - 2 + j;
                if (b < 0 || b > lastByte)
                    continue;
                for (int r = 8 * b; r < 8 * b + 8 && r < n; ++r) {
                    const int byte = kBytesPerLightWindow * (first + i) + j;
                    const int bit = 7 - r % 8;
                    if (side == 0)
                        visit(Beam{byte, bit, i * g.pitchX, bottom, r * g.pitchX, 0});
                    else
                        visit(Beam{byte, bit, 0, i * g.pitchY, right, r * g.pitchY});
                }
            }
        }
    }
}

void Write(const Geometry86& geometry, int layout, std::uint8_t type,
           const std::vector<DiscAt>& discs, std::vector<std::uint8_t>& out,
           const Frame86Options& options) {
    const std::size_t bytes = Transfer86Bytes(geometry, layout);
    out.assign(bytes, 0);
    if (bytes == 0)
        return;
    out[0] = type;
    std::uint8_t* scan = out.data() + 1;
    ForEachBeam86(geometry, layout, [&](const Beam& beam) {
        if (!BeamBlocked(beam, discs))
            scan[beam.word] = static_cast<std::uint8_t>(scan[beam.word] | 1u << beam.bit);
    });
    for (const FrameBit& dead : options.deadBits) {
        if (dead.byte + 1 < bytes && dead.bit >= 0 && dead.bit < 8)
            scan[dead.byte] = static_cast<std::uint8_t>(scan[dead.byte] & ~(1u << dead.bit));
    }
}

}  // namespace

std::size_t Transfer86Bytes(const Geometry86& g, int layout) {
    if (g.lightsX < 2 || g.lightsY < 2)
        return 0;
    const std::size_t lights = static_cast<std::size_t>(g.lightsX + g.lightsY);
    if (layout == 0 || layout == 1)
        return 1 + lights + static_cast<std::size_t>((2 * g.lightsX - 2) / 8) +
               static_cast<std::size_t>((2 * g.lightsY - 2) / 8);
    if (layout == 2)
        return 1 + kBytesPerLightWindow * lights;
    return 0;
}

void ForEachBeam86(const Geometry86& geometry, int layout,
                   const std::function<void(const Beam&)>& visit) {
    if (Transfer86Bytes(geometry, layout) == 0)
        return;
    if (layout == 2)
        WindowBeams(geometry, visit);
    else
        FanBeams(geometry, layout, visit);
}

void WriteTransfer86(const Geometry86& geometry, int layout, const Scene& scene,
                     std::uint32_t timeMs, std::vector<std::uint8_t>& out,
                     const Frame86Options& options) {
    Write(geometry, layout, static_cast<std::uint8_t>(layout + 1), scene.At(timeMs), out, options);
}

void WriteBaseline86(const Geometry86& geometry, int layout, std::vector<std::uint8_t>& out,
                     const Frame86Options& options) {
    Write(geometry, layout, kBaselineType86, {}, out, options);
}

}  // namespace sim::scan
