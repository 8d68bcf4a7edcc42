#include "yolusb/engines/bit_grid_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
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
    // Cells of one word are gathered into a mask and cleared together when the walk leaves it:
    // a shallow line stays in one word for many steps, and clearing each cell on its own would
    // make every step wait for the previous one's store.
    Word* const words = grid.words;
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(w.row) * grid.stride;
    int col = w.col;
    int err = w.error;
    std::ptrdiff_t current = at + (col >> 6);
    Word mask = 0;
    for (int k = w.steps; k >= 0; --k) {
        const std::ptrdiff_t word = at + (col >> 6);
        if (word != current) {
            words[current] &= ~mask;
            current = word;
            mask = 0;
        }
        mask |= Word{1} << (col & (kBitsPerWord - 1));
        const bool move = err >= 0;
        col += move ? colMove : colStay;
        at += move ? rowMove : rowStay;
        err += move ? w.errorMove : w.errorStay;
    }
    words[current] &= ~mask;
}

void IndexSpans(const CellSpan* spans, int count, int cells, std::uint16_t* next) {
    int k = 0;
    for (int c = 0; c < cells; ++c) {
        while (k < count && spans[k].last < c) {
            ++k;
        }
        next[c] = static_cast<std::uint16_t>(k);
    }
}

namespace {

// The line's cells across the spans of the major axis (`major`) and, inside each, across the
// spans of the minor axis it reaches. Coordinates are given major first; `clear` takes a cell
// rectangle in the same order.
template <typename Clear>
void ClearAcrossSpans(const CellSpan* major, int majorCount, const CellSpan* minor, int minorCount,
                      const std::uint16_t* nextMinor, int minorCells, int major0, int minor0,
                      int major1, int minor1, Clear clear) {
    const int lo = std::min(major0, major1);
    const int hi = std::max(major0, major1);
    const double slope =
        major1 != major0 ? static_cast<double>(minor1 - minor0) / (major1 - major0) : 0;
    // The first span that can hold the line: spans end ascending, so search for the first one
    // ending at or after the line's start.
    int s = static_cast<int>(
        std::lower_bound(major, major + majorCount, lo,
                         [](const CellSpan& span, int at) { return span.last + 1 < at; }) -
        major);
    for (; s < majorCount && major[s].first - 1 <= hi; ++s) {
        // The span's cells of the line, one more each way: the walk strays from the ideal line
        // by half a cell across its longer axis, which is at most one step of the shorter.
        const int a = std::max(major[s].first - 1, lo);
        const int b = std::min(major[s].last + 1, hi);
        if (a > b) {
            continue;
        }
        int minorA = minor0;
        int minorB = minor1;
        if (major1 != major0) {
            minorA = static_cast<int>(std::floor(minor0 + slope * (a - major0)));
            minorB = static_cast<int>(std::floor(minor0 + slope * (b - major0)));
        }
        const int minorLo = std::max(std::min(minorA, minorB) - 1, 0);
        const int minorHi = std::max(minorA, minorB) + 2;
        if (minorLo >= minorCells) {
            continue;
        }
        for (int m = nextMinor[minorLo]; m < minorCount && minor[m].first <= minorHi; ++m) {
            clear(major[s].first, major[s].last, std::max(minor[m].first, minorLo),
                  std::min(minor[m].last, minorHi));
        }
    }
}

}  // namespace

void ClearBitLineInPairs(const BitGridView& grid, const SpanPairs& pairs, int col0, int row0,
                         int col1, int row1) {
    if (std::abs(col1 - col0) >= std::abs(row1 - row0)) {
        ClearAcrossSpans(
            pairs.cols, pairs.colCount, pairs.rows, pairs.rowCount, pairs.nextRow, grid.height,
            col0, row0, col1, row1, [&](int c0, int c1, int r0, int r1) {
                ClearBitLineWithin(grid, col0, row0, col1, row1, CellRect{c0, r0, c1, r1});
            });
    } else {
        ClearAcrossSpans(
            pairs.rows, pairs.rowCount, pairs.cols, pairs.colCount, pairs.nextCol, grid.width, row0,
            col0, row1, col1, [&](int r0, int r1, int c0, int c1) {
                ClearBitLineWithin(grid, col0, row0, col1, row1, CellRect{c0, r0, c1, r1});
            });
    }
}

namespace {

// The axes of a fan: P runs from its near side to its far side, Q along the far side.
struct FanAxes {
    const CellSpan* pSpans;
    int pCount;
    const CellSpan* qSpans;
    int qCount;
    const std::uint16_t* nextQ;
    int qCells;
};

// Calls `clear(k, p0, p1, q0, q1)` for beam k of the fan and each pair of spans whose cells
// its walk may reach, and for no pair it cannot reach.
template <typename Clear>
void ForEachFanPair(const FanAxes& ax, int pNear, int qNear, int pFar, const int* qFar, int count,
                    Clear clear) {
    const int lo = std::min(pNear, pFar);
    const int hi = std::max(pNear, pFar);
    const double length = pFar - pNear;
    const int qMin = *std::min_element(qFar, qFar + count);
    const int qMax = *std::max_element(qFar, qFar + count);
    int s = static_cast<int>(
        std::lower_bound(ax.pSpans, ax.pSpans + ax.pCount, lo,
                         [](const CellSpan& span, int at) { return span.last + 1 < at; }) -
        ax.pSpans);
    for (; s < ax.pCount && ax.pSpans[s].first - 1 <= hi; ++s) {
        // As ClearAcrossSpans: the span one more each way, as far as the beams reach.
        const int a = std::max(ax.pSpans[s].first - 1, lo);
        const int b = std::min(ax.pSpans[s].last + 1, hi);
        if (a > b) {
            continue;
        }
        // How far along each beam the span lies, as a fraction of the beam; never zero, so
        // that the bounds below stay finite (a huge bound is as good as none).
        const double la = std::max((a - pNear) / length, 1e-9);
        const double lb = std::max((b - pNear) / length, 1e-9);
        const double ends[4] = {qNear + (qMin - qNear) * la, qNear + (qMin - qNear) * lb,
                                qNear + (qMax - qNear) * la, qNear + (qMax - qNear) * lb};
        const int fanLo =
            std::max(static_cast<int>(std::floor(*std::min_element(ends, ends + 4))) - 1, 0);
        const int fanHi = static_cast<int>(std::floor(*std::max_element(ends, ends + 4))) + 2;
        if (fanLo >= ax.qCells) {
            continue;
        }
        for (int m = ax.nextQ[fanLo]; m < ax.qCount && ax.qSpans[m].first <= fanHi; ++m) {
            // Beam k lies at qNear + d_k * l, l between la and lb; its walk stays within two
            // cells of that, so it can meet the span only if some l puts it within [L, R].
            const double left = ax.qSpans[m].first - 3 - qNear;
            const double right = ax.qSpans[m].last + 3 - qNear;
            const double dLo = std::min(left / la, left / lb) - 1e-6;
            const double dHi = std::max(right / la, right / lb) + 1e-6;
            for (int k = 0; k < count; ++k) {
                const double d = qFar[k] - qNear;
                if (d >= dLo && d <= dHi) {
                    clear(k, ax.pSpans[s].first, ax.pSpans[s].last, ax.qSpans[m].first,
                          ax.qSpans[m].last);
                }
            }
        }
    }
}

}  // namespace

void ClearBitFanInPairs(const BitGridView& grid, const SpanPairs& pairs, const BeamFan& fan) {
    const int count = std::clamp(fan.count, 0, kMaxFanBeams);
    if (count == 0) {
        return;
    }
    const bool farRow =
        std::all_of(fan.farRow, fan.farRow + count, [&](int r) { return r == fan.farRow[0]; }) &&
        fan.farRow[0] != fan.nearRow;
    const bool farCol =
        std::all_of(fan.farCol, fan.farCol + count, [&](int c) { return c == fan.farCol[0]; }) &&
        fan.farCol[0] != fan.nearCol;
    if (farRow) {
        const FanAxes ax{pairs.rows,     pairs.rowCount, pairs.cols,
                         pairs.colCount, pairs.nextCol,  grid.width};
        ForEachFanPair(ax, fan.nearRow, fan.nearCol, fan.farRow[0], fan.farCol, count,
                       [&](int k, int r0, int r1, int c0, int c1) {
                           ClearBitLineWithin(grid, fan.nearCol, fan.nearRow, fan.farCol[k],
                                              fan.farRow[k], CellRect{c0, r0, c1, r1});
                       });
    } else if (farCol) {
        const FanAxes ax{pairs.cols,     pairs.colCount, pairs.rows,
                         pairs.rowCount, pairs.nextRow,  grid.height};
        ForEachFanPair(ax, fan.nearCol, fan.nearRow, fan.farCol[0], fan.farRow, count,
                       [&](int k, int c0, int c1, int r0, int r1) {
                           ClearBitLineWithin(grid, fan.nearCol, fan.nearRow, fan.farCol[k],
                                              fan.farRow[k], CellRect{c0, r0, c1, r1});
                       });
    } else {
        for (int k = 0; k < count; ++k) {
            ClearBitLineInPairs(grid, pairs, fan.nearCol, fan.nearRow, fan.farCol[k],
                                fan.farRow[k]);
        }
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
