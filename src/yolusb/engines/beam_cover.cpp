#include "yolusb/engines/beam_cover.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace yolusb::engines {

namespace {

// The first `n` (1 to 8) of the eight counts from `col` moved by one, up (`in`) or down, each
// byte wrapping as a byte does and the others left as they are; the row's bits of those whose
// count reached or left 0 flipped. The eight lie in the row.
void MoveEightCounts(std::uint8_t* counts, std::uint64_t* bits, int col, int n, bool in) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t ones = kOnes & (~std::uint64_t{0} >> (64 - 8 * n));
    std::uint64_t eight = 0;
    std::memcpy(&eight, counts + col, sizeof eight);
    // Each byte moved by one with no carry into the next.
    std::uint64_t zeros = 0;
    if (in) {
        zeros = ZeroBytes(eight);
        eight = ((eight & kLow7) + ones) ^ (eight & kHigh);
    } else {
        eight = ((eight | kHigh) - ones) ^ (~eight & kHigh);
        zeros = ZeroBytes(eight);
    }
    zeros &= 0xFFu >> (8 - n);
    std::memcpy(counts + col, &eight, sizeof eight);
    if (zeros != 0) [[unlikely]] {
        // The cells' bits, placed across the row's words.
        const auto at = static_cast<unsigned>(col);
        const unsigned shift = at % kBitsPerWord;
        bits[at / kBitsPerWord] ^= zeros << shift;
        if (shift > kBitsPerWord - 8)
            bits[at / kBitsPerWord + 1] ^= zeros >> (kBitsPerWord - shift);
    }
}

}  // namespace

void CountRowRun(const BeamCoverView& cover, int row, int first, int last, bool in) {
    std::uint8_t* const counts =
        cover.counts + static_cast<std::ptrdiff_t>(row) * cover.countStride;
    std::uint64_t* const bits = cover.uncovered.Row(row);
    int col = first;
    if constexpr (std::endian::native == std::endian::little) {
        for (; col + 8 <= last + 1; col += 8)
            MoveEightCounts(counts, bits, col, 8, in);
        // Fewer than eight left (most runs are a few cells): moved the same way where the row
        // holds eight from there, with no branch on how many.
        if (col <= last && col + 8 <= cover.uncovered.width) {
            MoveEightCounts(counts, bits, col, last + 1 - col, in);
            return;
        }
    }
    for (; col <= last; ++col) {
        std::uint8_t& count = counts[col];
        if (in ? count++ == 0 : --count == 0)
            bits[static_cast<unsigned>(col) / kBitsPerWord] ^=
                std::uint64_t{1} << (static_cast<unsigned>(col) % kBitsPerWord);
    }
}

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
    CountBeamWithin(cover, c0, r0, c1, r1, cover.Cells());
}

void UncountBeamWithin(const BeamCoverView& cover, int c0, int r0, int c1, int r1, CellRect clip) {
    WalkBeamCounts(
        cover, c0, r0, c1, r1, clip,
        [](std::uint8_t& count) {
            --count;
            return false;
        },
        [](int, int) {});
}

void CountBeamWithin(const BeamCoverView& cover, int c0, int r0, int c1, int r1, CellRect clip) {
    WalkBeamCounts(
        cover, c0, r0, c1, r1, clip,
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

bool SpreadMayMeet(const BeamSpread& spread, CellRect rect) {
    // Along: the axis from the near cell to the shared far line; across: the other.
    const int nearAlong = spread.farOnColumn ? spread.nearCol : spread.nearRow;
    const int nearAcross = spread.farOnColumn ? spread.nearRow : spread.nearCol;
    const int rectAlong0 = spread.farOnColumn ? rect.col0 : rect.row0;
    const int rectAlong1 = spread.farOnColumn ? rect.col1 : rect.row1;
    const int rectAcross0 = spread.farOnColumn ? rect.row0 : rect.col0;
    const int rectAcross1 = spread.farOnColumn ? rect.row1 : rect.col1;
    const int length = spread.far - nearAlong;
    if (length == 0) {
        return true;
    }
    const int lo = std::max(rectAlong0, std::min(nearAlong, spread.far));
    const int hi = std::min(rectAlong1, std::max(nearAlong, spread.far));
    if (lo > hi) {
        return false;
    }
    double low = rectAcross1 + 2.0;
    double high = rectAcross0 - 2.0;
    for (const int along : {lo, hi}) {
        const double s = static_cast<double>(along - nearAlong) / length;
        for (const int farAcross : {spread.farLo, spread.farHi}) {
            const double across = nearAcross + (farAcross - nearAcross) * s;
            low = std::min(low, across);
            high = std::max(high, across);
        }
    }
    return high + 1 >= rectAcross0 && low - 1 <= rectAcross1;
}

void UncoveredFromCounts(const BeamCoverView& cover) {
    for (int row = 0; row < cover.uncovered.height; ++row) {
        BitsOfZeroBytes(cover.counts + static_cast<std::ptrdiff_t>(row) * cover.countStride,
                        cover.uncovered, row);
    }
}

}  // namespace yolusb::engines
