// The 0x85 frame layout. Straight bytes first: byte p of the horizontal side (then of the
// vertical side) carries on bit 3 the straight beam of light p, which crosses the screen to the
// light opposite. Then four diagonal sections, bit i mod 8 of byte i / 8 for beam i:
//   section 1: horizontal side, from light i at the first end to light i + g at the second end;
//   section 2: horizontal side, from light i + g at the first end to light i at the second end;
//   sections 3 and 4: the same on the vertical side.
// Each section holds n - g beams in (n - g - 1) / 8 + 1 bytes. The first end of the horizontal
// side is the edge at y = 0 when bit 1 of the physical origin is set, the far edge otherwise; the
// first end of the vertical side is the edge at x = 0 when bit 0 is set.
#include "scan/scan_frame.h"

namespace sim::scan {

namespace {

constexpr int kStraightBit = 3;

std::pair<int, int> ByteBit(int byte, int bit) {
    return {byte / 2, (byte % 2) * 8 + bit};
}

int SectionBytes(int lights, int group) {
    return (lights - group - 1) / 8 + 1;
}

int SectionStart(const ScanGeometry& g, int section) {
    const int bytesX = SectionBytes(g.lightsX, g.group);
    const int bytesY = SectionBytes(g.lightsY, g.group);
    const int starts[4] = {0, bytesX, 2 * bytesX, 2 * bytesX + bytesY};
    return g.lightsX + g.lightsY + starts[section - 1];
}

}  // namespace

std::pair<int, int> Model85StraightBeam(const ScanGeometry& geometry, int side, int light) {
    return ByteBit((side == 0 ? 0 : geometry.lightsX) + light, kStraightBit);
}

std::pair<int, int> Model85DiagonalBeam(const ScanGeometry& geometry, int section, int i) {
    return ByteBit(SectionStart(geometry, section) + i / 8, i % 8);
}

void Model85Beams(const ScanGeometry& g, const std::function<void(const Beam&)>& visit) {
    const double xEnd = (g.lightsX - 1) * g.pitchX;
    const double yEnd = (g.lightsY - 1) * g.pitchY;
    const double yFirst = (g.origin & 0x02) ? 0 : yEnd;
    const double ySecond = (g.origin & 0x02) ? yEnd : 0;
    const double xFirst = (g.origin & 0x01) ? 0 : xEnd;
    const double xSecond = (g.origin & 0x01) ? xEnd : 0;
    const auto emit = [&](std::pair<int, int> at, double x0, double y0, double x1, double y1) {
        visit(Beam{at.first, at.second, x0, y0, x1, y1});
    };
    for (int p = 0; p < g.lightsX; ++p)
        emit(Model85StraightBeam(g, 0, p), p * g.pitchX, yFirst, p * g.pitchX, ySecond);
    for (int q = 0; q < g.lightsY; ++q)
        emit(Model85StraightBeam(g, 1, q), xFirst, q * g.pitchY, xSecond, q * g.pitchY);
    const int k = g.group;
    for (int i = 0; i < g.lightsX - k; ++i) {
        emit(Model85DiagonalBeam(g, 1, i), i * g.pitchX, yFirst, (i + k) * g.pitchX, ySecond);
        emit(Model85DiagonalBeam(g, 2, i), (i + k) * g.pitchX, yFirst, i * g.pitchX, ySecond);
    }
    for (int i = 0; i < g.lightsY - k; ++i) {
        emit(Model85DiagonalBeam(g, 3, i), xFirst, i * g.pitchY, xSecond, (i + k) * g.pitchY);
        emit(Model85DiagonalBeam(g, 4, i), xFirst, (i + k) * g.pitchY, xSecond, i * g.pitchY);
    }
}

}  // namespace sim::scan
