#include "yolusb/engines/bit_grid_ops.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "yolusb/engines/line_walk.h"
#include "yolusb/engines/outline_trace.h"

namespace yolusb::engines {

namespace {

using Word = std::uint64_t;

constexpr Word kAll = ~Word{0};

// Cells c0..c1 of word k.
Word SpanMask(int k, int c0, int c1) {
    const int lo = std::max(c0 - k * kBitsPerWord, 0);
    const int hi = std::min(c1 - k * kBitsPerWord, kBitsPerWord - 1);
    if (lo > hi) {
        return 0;
    }
    const Word upTo = hi == kBitsPerWord - 1 ? kAll : (Word{1} << (hi + 1)) - 1;
    return upTo & (kAll << lo);
}

// Bit c of the result holds cell c - 1 of the row (its left neighbour), or cell c + 1.
Word FromLeft(const Word* row, int k) {
    return (row[k] << 1) | (k > 0 ? row[k - 1] >> (kBitsPerWord - 1) : 0);
}
Word FromRight(const Word* row, int k, int words) {
    return (row[k] >> 1) | (k + 1 < words ? row[k + 1] << (kBitsPerWord - 1) : 0);
}

// Copies the scratch rows back over the image: the passes read whole neighbouring rows of the
// old image, so they write elsewhere first.
void CopyBack(const BitGridView& image, const BitGridView& scratch) {
    for (int row = 0; row < image.height; ++row) {
        std::memcpy(image.Row(row), scratch.Row(row),
                    sizeof(Word) * static_cast<std::size_t>(BitWordsFor(image.width)));
    }
}

}  // namespace

void FillBits(const BitGridView& grid, bool value) {
    const int words = BitWordsFor(grid.width);
    for (int row = 0; row < grid.height; ++row) {
        Word* cells = grid.Row(row);
        for (int k = 0; k < words; ++k) {
            cells[k] = value ? SpanMask(k, 0, grid.width - 1) : 0;
        }
    }
}

void ClearBitLineWithin(const BitGridView& grid, int col0, int row0, int col1, int row1,
                        CellRect clip) {
    const CellRect box{std::max(clip.col0, 0), std::max(clip.row0, 0),
                       std::min(clip.col1, grid.width - 1), std::min(clip.row1, grid.height - 1)};
    if (box.col1 < box.col0 || box.row1 < box.row0) {
        return;
    }
    const detail::ClippedWalk w = detail::PlanClippedWalk(col0, row0, col1, row1, box);
    int col = w.col;
    int row = w.row;
    int err = w.error;
    int& major = w.alongColumns ? col : row;
    int& minor = w.alongColumns ? row : col;
    for (int k = w.steps; k >= 0; --k) {
        grid.Row(row)[col / kBitsPerWord] &= ~(Word{1} << (col % kBitsPerWord));
        const bool move = err >= 0;
        minor += move ? w.minorStep : 0;
        err += move ? w.errorMove : w.errorStay;
        ++major;
    }
}

void ErodeBitsCrossWhole(const BitGridView& image, const BitGridView& scratch) {
    const int words = BitWordsFor(image.width);
    const int h = image.height;
    for (int row = 0; row < h; ++row) {
        Word* out = scratch.Row(row);
        if (row == 0 || row == h - 1) {
            std::fill(out, out + words, Word{0});
            continue;
        }
        const Word* up = image.Row(row - 1);
        const Word* mid = image.Row(row);
        const Word* down = image.Row(row + 1);
        for (int k = 0; k < words; ++k) {
            out[k] = mid[k] & FromLeft(mid, k) & FromRight(mid, k, words) & up[k] & down[k] &
                     SpanMask(k, 1, image.width - 2);
        }
    }
    CopyBack(image, scratch);
}

void DilateBitsCrossWhole(const BitGridView& image, const BitGridView& scratch) {
    const int words = BitWordsFor(image.width);
    const int h = image.height;
    // Only interior cells spread: the sources of row r are its interior cells.
    auto sourcesOf = [&](int row, Word* into) {
        const bool inside = row >= 1 && row <= h - 2;
        for (int k = 0; k < words; ++k) {
            into[k] = inside ? image.Row(row)[k] & SpanMask(k, 1, image.width - 2) : 0;
        }
    };
    // Three rows of sources, rolled down the image; a row of 539 cells is nine words.
    constexpr int kMaxWords = 32;
    Word rows[3][kMaxWords];
    if (words > kMaxWords) {
        return;
    }
    Word* above = rows[0];
    Word* here = rows[1];
    Word* below = rows[2];
    std::fill(above, above + words, Word{0});
    sourcesOf(0, here);
    for (int row = 0; row < h; ++row) {
        sourcesOf(row + 1, below);
        const Word* cells = image.Row(row);
        Word* out = scratch.Row(row);
        for (int k = 0; k < words; ++k) {
            out[k] = cells[k] | here[k] | FromLeft(here, k) | FromRight(here, k, words) | above[k] |
                     below[k];
        }
        Word* spare = above;
        above = here;
        here = below;
        below = spare;
    }
    CopyBack(image, scratch);
}

void KeepBitOutlineWhole(const BitGridView& image, const BitGridView& scratch) {
    const int words = BitWordsFor(image.width);
    const int h = image.height;
    for (int row = 0; row < h; ++row) {
        Word* out = scratch.Row(row);
        if (row == 0 || row == h - 1) {
            std::fill(out, out + words, Word{0});
            continue;
        }
        const Word* up = image.Row(row - 1);
        const Word* mid = image.Row(row);
        const Word* down = image.Row(row + 1);
        for (int k = 0; k < words; ++k) {
            const Word full = FromLeft(up, k) & up[k] & FromRight(up, k, words) & FromLeft(mid, k) &
                              FromRight(mid, k, words) & FromLeft(down, k) & down[k] &
                              FromRight(down, k, words);
            out[k] = mid[k] & ~full & SpanMask(k, 1, image.width - 2);
        }
    }
    CopyBack(image, scratch);
}

int TraceBitOutlines(const BitGridView& image, const BitGridView& visited, CellRect scan,
                     std::span<BlobRecord> blobs, int count) {
    const CellRect s{std::max(scan.col0, 0), std::max(scan.row0, 0),
                     std::min(scan.col1, image.width - 1), std::min(scan.row1, image.height - 1)};
    if (s.col1 < s.col0) {
        return count;
    }
    for (int row = s.row1; row >= s.row0; --row) {
        const Word* cells = image.Row(row);
        const Word* seen = visited.Row(row);
        for (int k = s.col0 / kBitsPerWord; k <= s.col1 / kBitsPerWord; ++k) {
            Word range = SpanMask(k, s.col0, s.col1);
            // Tracing marks cells further along this word, so it is read again after each cell.
            while (Word open = cells[k] & ~seen[k] & range) {
                const int bit = std::countr_zero(open);
                range &= kAll << bit << 1;
                count =
                    detail::TraceFrom(image, visited, k * kBitsPerWord + bit, row, blobs, count);
            }
        }
    }
    return count;
}

}  // namespace yolusb::engines
