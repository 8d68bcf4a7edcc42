#include "yolusb/engines/beam_cover.h"

#include <cstring>

namespace yolusb::engines {

void CoverBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1) {
    const BitGridView& bits = cover.uncovered;
    WalkBeamCounts(
        cover, c0, r0, c1, r1, cover.Cells(), [](std::uint8_t& count) { return count++ == 0; },
        [&](int col, int row) {
            bits.Row(row)[col / kBitsPerWord] &= ~(std::uint64_t{1} << (col % kBitsPerWord));
        });
}

void UncoverBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1) {
    const BitGridView& bits = cover.uncovered;
    WalkBeamCounts(
        cover, c0, r0, c1, r1, cover.Cells(), [](std::uint8_t& count) { return --count == 0; },
        [&](int col, int row) { bits.Set(col, row); });
}

void CountBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1) {
    WalkBeamCounts(
        cover, c0, r0, c1, r1, cover.Cells(),
        [](std::uint8_t& count) {
            ++count;
            return false;
        },
        [](int, int) {});
}

bool CountBeamChecked(const BeamCoverView& cover, int c0, int r0, int c1, int r1) {
    bool fits = true;
    WalkBeamCounts(
        cover, c0, r0, c1, r1, cover.Cells(),
        [&](std::uint8_t& count) {
            fits = fits && count < 255;
            count = static_cast<std::uint8_t>(count + (count < 255 ? 1 : 0));
            return false;
        },
        [](int, int) {});
    return fits;
}

void ClearBeamCounts(const BeamCoverView& cover) {
    for (int row = 0; row < cover.uncovered.height; ++row) {
        std::memset(cover.counts + static_cast<std::ptrdiff_t>(row) * cover.countStride, 0,
                    static_cast<std::size_t>(cover.uncovered.width));
    }
}

void UncoveredFromCounts(const BeamCoverView& cover) {
    for (int row = 0; row < cover.uncovered.height; ++row) {
        BitsOfZeroBytes(cover.counts + static_cast<std::ptrdiff_t>(row) * cover.countStride,
                        cover.uncovered, row);
    }
}

}  // namespace yolusb::engines
