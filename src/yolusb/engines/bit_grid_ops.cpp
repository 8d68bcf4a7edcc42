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
    if (w.steps < 0) {
        return;
    }
    // Each step moves one along the major axis and, on a move, minorStep across it; the column
    // and the row's offset are kept in registers, and the choice is a select, not a branch. The
    // offset may pass the grid after the last cell, which is never read.
    const int colStay = w.alongColumns ? 1 : 0;
    const int colMove = w.alongColumns ? 1 : w.minorStep;
    const std::ptrdiff_t rowStay = w.alongColumns ? 0 : grid.stride;
    const std::ptrdiff_t rowMove = (w.alongColumns ? w.minorStep : 1) * std::ptrdiff_t{grid.stride};
    Word* const words = grid.words;
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(w.row) * grid.stride;
    int col = w.col;
    int err = w.error;
    for (int k = w.steps; k >= 0; --k) {
        words[at + (col >> 6)] &= ~(Word{1} << (col & (kBitsPerWord - 1)));
        const bool move = err >= 0;
        col += move ? colMove : colStay;
        at += move ? rowMove : rowStay;
        err += move ? w.errorMove : w.errorStay;
    }
}

namespace {

// Rows where a pass may leave set cells: those of `rows` widened by `grow` (negative to narrow),
// kept inside the view.
BitRows Widened(BitRows rows, int grow, int height) {
    if (rows.first > rows.last) {
        return rows;
    }
    return BitRows{std::max(rows.first - grow, 0), std::min(rows.last + grow, height - 1)};
}

// Runs `compute(row, out)` over the rows `write`, then copies them back over the image (the
// passes read neighbouring rows of the old image). Returns the rows left with set cells.
template <typename Compute>
BitRows RunPass(const BitGridView& image, const BitGridView& scratch, BitRows write,
                Compute compute) {
    const int words = BitWordsFor(image.width);
    BitRows set{image.height, -1};
    for (int row = write.first; row <= write.last; ++row) {
        Word* out = scratch.Row(row);
        compute(row, out);
        Word any = 0;
        for (int k = 0; k < words; ++k) {
            any |= out[k];
        }
        if (any != 0) {
            set.first = std::min(set.first, row);
            set.last = row;
        }
    }
    for (int row = write.first; row <= write.last; ++row) {
        std::memcpy(image.Row(row), scratch.Row(row),
                    sizeof(Word) * static_cast<std::size_t>(words));
    }
    return set;
}

// Interior cells (every column but the first and last) of each word of a row.
struct InteriorMasks {
    Word masks[kMaxRowWords];
    explicit InteriorMasks(int width) {
        for (int k = 0; k < BitWordsFor(width) && k < kMaxRowWords; ++k) {
            masks[k] = SpanMask(k, 1, width - 2);
        }
    }
};

}  // namespace

BitRows SetBitRows(const BitGridView& grid) {
    const int words = BitWordsFor(grid.width);
    BitRows set{grid.height, -1};
    for (int row = 0; row < grid.height; ++row) {
        const Word* cells = grid.Row(row);
        Word any = 0;
        for (int k = 0; k < words; ++k) {
            any |= cells[k];
        }
        if (any != 0) {
            set.first = std::min(set.first, row);
            set.last = row;
        }
    }
    return set;
}

BitRows ErodeBitsCross(const BitGridView& image, const BitGridView& scratch, BitRows rows) {
    const int words = BitWordsFor(image.width);
    const int h = image.height;
    if (rows.first > rows.last || words > kMaxRowWords) {
        return BitRows{h, -1};
    }
    const InteriorMasks interior(image.width);
    return RunPass(image, scratch, rows, [&](int row, Word* out) {
        if (row == 0 || row == h - 1) {
            std::fill(out, out + words, Word{0});
            return;
        }
        const Word* up = image.Row(row - 1);
        const Word* mid = image.Row(row);
        const Word* down = image.Row(row + 1);
        for (int k = 0; k < words; ++k) {
            out[k] = mid[k] & FromLeft(mid, k) & FromRight(mid, k, words) & up[k] & down[k] &
                     interior.masks[k];
        }
    });
}

BitRows DilateBitsCross(const BitGridView& image, const BitGridView& scratch, BitRows rows) {
    const int words = BitWordsFor(image.width);
    const int h = image.height;
    if (rows.first > rows.last || words > kMaxRowWords) {
        return BitRows{h, -1};
    }
    const InteriorMasks interior(image.width);
    // Only interior cells spread: the sources of row r are its interior cells.
    auto sourcesOf = [&](int row, Word* into) {
        const bool inside = row >= 1 && row <= h - 2;
        for (int k = 0; k < words; ++k) {
            into[k] = inside ? image.Row(row)[k] & interior.masks[k] : 0;
        }
    };
    // Three rows of sources, rolled down the image.
    Word sources[3][kMaxRowWords];
    Word* above = sources[0];
    Word* here = sources[1];
    Word* below = sources[2];
    const BitRows write = Widened(rows, 1, h);
    sourcesOf(write.first - 1, above);
    sourcesOf(write.first, here);
    return RunPass(image, scratch, write, [&](int row, Word* out) {
        sourcesOf(row + 1, below);
        const Word* cells = image.Row(row);
        for (int k = 0; k < words; ++k) {
            out[k] = cells[k] | here[k] | FromLeft(here, k) | FromRight(here, k, words) | above[k] |
                     below[k];
        }
        Word* spare = above;
        above = here;
        here = below;
        below = spare;
    });
}

BitRows KeepBitOutline(const BitGridView& image, const BitGridView& scratch, BitRows rows) {
    const int words = BitWordsFor(image.width);
    const int h = image.height;
    if (rows.first > rows.last || words > kMaxRowWords) {
        return BitRows{h, -1};
    }
    const InteriorMasks interior(image.width);
    return RunPass(image, scratch, rows, [&](int row, Word* out) {
        if (row == 0 || row == h - 1) {
            std::fill(out, out + words, Word{0});
            return;
        }
        const Word* up = image.Row(row - 1);
        const Word* mid = image.Row(row);
        const Word* down = image.Row(row + 1);
        for (int k = 0; k < words; ++k) {
            const Word full = FromLeft(up, k) & up[k] & FromRight(up, k, words) & FromLeft(mid, k) &
                              FromRight(mid, k, words) & FromLeft(down, k) & down[k] &
                              FromRight(down, k, words);
            out[k] = mid[k] & ~full & interior.masks[k];
        }
    });
}

void ErodeBitsCrossWhole(const BitGridView& image, const BitGridView& scratch) {
    ErodeBitsCross(image, scratch, BitRows{0, image.height - 1});
}

void DilateBitsCrossWhole(const BitGridView& image, const BitGridView& scratch) {
    DilateBitsCross(image, scratch, BitRows{0, image.height - 1});
}

void KeepBitOutlineWhole(const BitGridView& image, const BitGridView& scratch) {
    KeepBitOutline(image, scratch, BitRows{0, image.height - 1});
}

namespace {

CellRect ClipTo(const BitGridView& grid, CellRect rect) {
    return CellRect{std::max(rect.col0, 0), std::max(rect.row0, 0),
                    std::min(rect.col1, grid.width - 1), std::min(rect.row1, grid.height - 1)};
}

// Calls visit(row, k, mask) for each word k of each row of `r` with the word's cells of `r`.
template <typename Visit>
void ForEachRectWord(CellRect r, Visit visit) {
    if (r.col1 < r.col0 || r.row1 < r.row0) {
        return;
    }
    for (int row = r.row0; row <= r.row1; ++row) {
        for (int k = r.col0 / kBitsPerWord; k <= r.col1 / kBitsPerWord; ++k) {
            visit(row, k, SpanMask(k, r.col0, r.col1));
        }
    }
}

// Clears every cell of `area` whose scratch cell is clear.
void KeepMarkedBits(const BitGridView& image, const BitGridView& scratch, CellRect area) {
    ForEachRectWord(ClipTo(image, area), [&](int row, int k, Word mask) {
        image.Row(row)[k] &= scratch.Row(row)[k] | ~mask;
    });
}

// Row `row` of the image, or a clear row off the view.
const Word* RowOrClear(const BitGridView& image, int row) {
    static constexpr Word kClear[kMaxRowWords] = {};
    return row >= 0 && row < image.height ? image.Row(row) : kClear;
}

}  // namespace

void FillBitRect(const BitGridView& grid, CellRect rect, bool value) {
    ForEachRectWord(ClipTo(grid, rect), [&](int row, int k, Word mask) {
        grid.Row(row)[k] = value ? grid.Row(row)[k] | mask : grid.Row(row)[k] & ~mask;
    });
}

void ErodeBitsCrossIn(const BitGridView& image, const BitGridView& scratch, CellRect interior,
                      CellRect area, bool withCentre) {
    const int words = BitWordsFor(image.width);
    // A cell on the view's border lacks a neighbour and is never marked.
    const CellRect in{std::max(interior.col0, 1), std::max(interior.row0, 1),
                      std::min(interior.col1, image.width - 2),
                      std::min(interior.row1, image.height - 2)};
    ForEachRectWord(in, [&](int row, int k, Word mask) {
        const Word* up = image.Row(row - 1);
        const Word* mid = image.Row(row);
        const Word* down = image.Row(row + 1);
        const Word centre = withCentre ? mid[k] : kAll;
        scratch.Row(row)[k] |=
            FromLeft(mid, k) & FromRight(mid, k, words) & up[k] & down[k] & centre & mask;
    });
    KeepMarkedBits(image, scratch, area);
}

void KeepBitOutlineIn(const BitGridView& image, const BitGridView& scratch, CellRect interior,
                      CellRect area) {
    const int words = BitWordsFor(image.width);
    if (words > kMaxRowWords) {
        return;
    }
    ForEachRectWord(ClipTo(image, interior), [&](int row, int k, Word mask) {
        const Word* up = RowOrClear(image, row - 1);
        const Word* mid = image.Row(row);
        const Word* down = RowOrClear(image, row + 1);
        const Word full = FromLeft(up, k) & up[k] & FromRight(up, k, words) & FromLeft(mid, k) &
                          FromRight(mid, k, words) & FromLeft(down, k) & down[k] &
                          FromRight(down, k, words);
        scratch.Row(row)[k] |= mid[k] & ~full & mask;
    });
    KeepMarkedBits(image, scratch, area);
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
