#include "scan/scan_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim::scan {

namespace {

// ---- Standard layout: one word per light, each side in three passes of n / 3 words:
// emitters 3i, then 3i + 2, then 3i + 1. Bit 15 - j is fan beam j of the word's emitter.

int StandardReceiver(int pass, int i, int g, int n, int j) {
    const int e = pass == 1 ? 3 * i : pass == 2 ? 3 * i + 2 : 3 * i + 1;
    int r = -1;
    if (pass == 1) {
        if (i < 6) {
            r = j <= 10 ? 3 * j : -1;
        } else {
            r = j <= 10 ? e - 46 + 3 * j : e - 47 + 3 * j;
        }
    } else if (pass == 2) {
        if (i < g - 6) {
            r = j <= 4 ? e + 2 + 3 * j : e + 1 + 3 * j;
        } else {
            r = j <= 10 ? n - 31 + 3 * j : -1;
        }
    } else {
        r = j <= 10 ? e - 15 + 3 * j : -1;
    }
    return r >= 0 && r < n ? r : -1;
}

void StandardBeams(const ScanGeometry& g, const std::function<void(const Beam&)>& visit) {
    // Horizontal-side emitters sit below the last vertical light, receivers above the first;
    // vertical-side emitters left of the first horizontal light, receivers right of the last.
    const double bottom = (g.lightsY - 1) * g.pitchY + g.marginY;
    const double top = -g.marginY;
    const double left = -g.marginX;
    const double right = (g.lightsX - 1) * g.pitchX + g.marginX;
    for (int side = 0; side < 2; ++side) {
        const int n = side == 0 ? g.lightsX : g.lightsY;
        const int first = side == 0 ? 0 : g.lightsX;
        const int groups = n / 3;
        for (int pass = 1; pass <= 3; ++pass) {
            for (int i = 0; i < groups; ++i) {
                const int e = pass == 1 ? 3 * i : pass == 2 ? 3 * i + 2 : 3 * i + 1;
                const int word = first + (pass - 1) * groups + i;
                for (int j = 0; j < 16; ++j) {
                    const int r = StandardReceiver(pass, i, groups, n, j);
                    if (r < 0) {
                        continue;
                    }
                    if (side == 0) {
                        visit(Beam{word, 15 - j, e * g.pitchX, bottom, r * g.pitchX, top});
                    } else {
                        visit(Beam{word, 15 - j, left, e * g.pitchY, right, r * g.pitchY});
                    }
                }
            }
        }
    }
}

// ---- Second layout: (nX + nY + 736) words. Straight beam of each light on bit 11 of its word;
// oblique words of the horizontal emitters 8E + 3 and 8E + 7 and the odd vertical emitters up
// to 88; corner words 924..987. Horizontal beams run from the top (y = 0) to the bottom,
// vertical ones from the right (x = last light) to the left.

constexpr int kCornerFirstWord = 924;
constexpr int kCornerWordsEnd = 988;

int TargetOfBit(int group, int shift, int bit) {
    return 8 * (group + shift + (15 - bit) / 4) + 2 * ((15 - bit) % 4);
}

void LBeams(const ScanGeometry& g, const std::function<void(const Beam&)>& visit) {
    const int nX = g.lightsX;
    const int nY = g.lightsY;
    const int base = nX + nY;
    const int words = base + 736;
    const bool corners = words >= kCornerWordsEnd;
    const int obliqueLimit = corners ? kCornerFirstWord : words;
    const double xEnd = (nX - 1) * g.pitchX;
    const double yEnd = (nY - 1) * g.pitchY;

    for (int i = 0; i < nX; ++i) {
        visit(Beam{i, 11, i * g.pitchX, 0, i * g.pitchX, yEnd});
    }
    for (int i = 0; i < nY; ++i) {
        visit(Beam{nX + i, 11, 0, i * g.pitchY, xEnd, i * g.pitchY});
    }

    for (int e = 0; e < 20 && 8 * e + 7 < nX; ++e) {
        for (int m : {8 * e + 3, 8 * e + 7}) {
            const int firstWord = base + 2 * (m - 1);
            for (int second = 0; second < 2; ++second) {
                if ((second == 0 && e < 2) || (second == 1 && e + 3 >= 20)) {
                    continue;
                }
                for (int bit = 0; bit < 16; ++bit) {
                    const int t = TargetOfBit(e, second == 0 ? -5 : 3, bit);
                    if (t >= 0 && t < nX - 1) {
                        visit(
                            Beam{firstWord + 2 * second, bit, m * g.pitchX, 0, t * g.pitchX, yEnd});
                    }
                }
            }
        }
    }

    for (int i = 1; i <= 88 && i < nY; i += 2) {
        const int group = i / 8;
        const int firstWord = base + 320 + 4 * i;
        for (int second = 0; second < 2; ++second) {
            const int word = firstWord + 2 * second;
            if ((second == 0 && group < 2) || (second == 1 && group + 3 >= 11) ||
                word >= obliqueLimit) {
                continue;
            }
            for (int bit = 0; bit < 16; ++bit) {
                const int t = TargetOfBit(group, second == 0 ? -5 : 3, bit);
                if (t >= 0 && t < nY - 3) {
                    visit(Beam{word, bit, xEnd, i * g.pitchY, 0, t * g.pitchY});
                }
            }
        }
    }

    if (!corners) {
        return;
    }
    // Corner blocks: emitter and target light offsets per word j and bit 15 - k.
    for (int j = 0; j < 16; ++j) {
        const bool late = j >= 8;
        for (int k = 0; k < 16; ++k) {
            const int bit = 15 - k;
            // Blocks 1 and 2: horizontal lights, top to bottom.
            const int shiftH = late ? 128 : 0;
            visit(Beam{924 + 2 * j, bit, (2 * j + shiftH) * g.pitchX, 0,
                       (2 * k + shiftH) * g.pitchX, yEnd});
            visit(Beam{925 + 2 * j, bit, (1 + 2 * j + shiftH) * g.pitchX, 0,
                       (1 + 2 * k + shiftH) * g.pitchX, yEnd});
            // Blocks 3 and 4: vertical lights, right to left.
            visit(Beam{(late ? 957 : 956) + 2 * j, bit, xEnd, (2 * j + (late ? 60 : 0)) * g.pitchY,
                       0, (2 * k + (late ? 57 : 0)) * g.pitchY});
            visit(Beam{(late ? 956 : 957) + 2 * j, bit, xEnd,
                       (1 + 2 * j + (late ? 58 : 0)) * g.pitchY, 0,
                       (2 * k + (late ? 56 : 0)) * g.pitchY});
        }
    }
}

double SegmentDistance(const Beam& b, double px, double py) {
    const double dx = b.x1 - b.x0;
    const double dy = b.y1 - b.y0;
    const double lengthSq = dx * dx + dy * dy;
    double t = lengthSq > 0 ? ((px - b.x0) * dx + (py - b.y0) * dy) / lengthSq : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = b.x0 + t * dx - px;
    const double cy = b.y0 + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

}  // namespace

void ForEachBeam(const ScanGeometry& geometry, const std::function<void(const Beam&)>& visit) {
    if (FrameBytes(geometry) == 0) {
        return;
    }
    if (geometry.layout == FrameLayout::Model84L) {
        LBeams(geometry, visit);
    } else if (geometry.layout == FrameLayout::Model85) {
        Model85Beams(geometry, visit);
    } else {
        StandardBeams(geometry, visit);
    }
}

bool BeamBlocked(const Beam& beam, std::span<const DiscAt> discs) {
    return std::any_of(discs.begin(), discs.end(), [&](const DiscAt& d) {
        return SegmentDistance(beam, d.xMm, d.yMm) < d.radiusMm;
    });
}

bool WriteScanFrame(const ScanGeometry& geometry, const Scene& scene, std::uint32_t timeMs,
                    std::span<std::uint8_t> out, const FrameOptions& options, DeadBeams deadBeams) {
    const std::size_t bytes = FrameBytes(geometry);
    if (bytes == 0 || out.size() < bytes) {
        return false;
    }
    std::memset(out.data(), options.absentBitsSet ? 0xFF : 0x00, bytes);
    const std::vector<DiscAt> discs = scene.At(timeMs);
    ForEachBeam(geometry, [&](const Beam& beam) {
        std::uint8_t& byte = out[2 * static_cast<std::size_t>(beam.word) + (beam.bit >= 8)];
        const std::uint8_t mask = static_cast<std::uint8_t>(1u << (beam.bit % 8));
        const bool dead = std::find(deadBeams.begin(), deadBeams.end(),
                                    std::pair{beam.word, beam.bit}) != deadBeams.end();
        if (dead || BeamBlocked(beam, discs)) {
            byte = static_cast<std::uint8_t>(byte & ~mask);
        } else {
            byte = static_cast<std::uint8_t>(byte | mask);
        }
    });
    return true;
}

std::vector<std::uint8_t> ScanFrameAt(const ScanGeometry& geometry, const Scene& scene,
                                      std::uint32_t timeMs, const FrameOptions& options) {
    std::vector<std::uint8_t> frame(FrameBytes(geometry));
    WriteScanFrame(geometry, scene, timeMs, frame, options);
    return frame;
}

}  // namespace sim::scan
