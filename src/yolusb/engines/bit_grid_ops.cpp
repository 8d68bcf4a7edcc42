#include "yolusb/engines/bit_grid_ops.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if YOL_WIDE_VECTORS
#include <immintrin.h>
#endif

#include "yolusb/engines/line_walk.h"
#include "yolusb/engines/outline_trace.h"

namespace yolusb::engines {

namespace {

using detail::CountedLine;
using detail::Divider;
using detail::kMaxCountedMajor;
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

namespace {

// Clears cells col0..col1 (col0 <= col1) of one row; most runs lie in one word.
void ClearRowCells(Word* row, unsigned col0, unsigned col1) {
    const unsigned k0 = col0 / kBitsPerWord;
    const unsigned k1 = col1 / kBitsPerWord;
    const Word fromFirst = kAll << (col0 % kBitsPerWord);
    const Word toLast = kAll >> (kBitsPerWord - 1 - col1 % kBitsPerWord);
    if (k0 == k1) {
        row[k0] &= ~(fromFirst & toLast);
        return;
    }
    row[k0] &= ~fromFirst;
    for (unsigned k = k0 + 1; k < k1; ++k) {
        row[k] = 0;
    }
    row[k1] &= ~toLast;
}

// One cell per row from `row` on, `count` rows: the cell of step i lies `Moves(i)` columns
// from `start`, leftward when `leftward`. Every cell lies inside the grid, so its column is
// never negative. The counting state is kept in locals, which the stores cannot alias.
template <bool leftward>
void ClearSteepCells(Word* row, std::ptrdiff_t stride, int start, std::uint64_t numerator,
                     std::uint64_t step, Divider moves, int count) {
    for (int i = 0; i < count; ++i) {
        const int across = static_cast<int>(moves.Of(numerator));
        const auto col = static_cast<unsigned>(leftward ? start - across : start + across);
        row[col / kBitsPerWord] &= std::rotl(~Word{1}, static_cast<int>(col % kBitsPerWord));
        numerator += step;
        row += stride;
    }
}

// Clears the cells of steps i0..i1 of a counted line, all inside the grid: along rows one cell
// per row, along columns a row's run of cells at a time.
void ClearCountedCells(const BitGridView& grid, const CountedLine& line, int i0, int i1) {
    if (i0 > i1) {
        return;
    }
    if (!line.alongColumns) {
        Word* const row = grid.Row(line.majorStart + i0);
        const std::uint64_t step = 2 * static_cast<std::uint64_t>(line.minor);
        const std::uint64_t numerator =
            step * static_cast<std::uint64_t>(i0) + static_cast<std::uint64_t>(line.major);
        if (line.minorStep > 0) {
            ClearSteepCells<false>(row, grid.stride, line.minorStart, numerator, step,
                                   line.MovesDivider(), i1 - i0 + 1);
        } else {
            ClearSteepCells<true>(row, grid.stride, line.minorStart, numerator, step,
                                  line.MovesDivider(), i1 - i0 + 1);
        }
        return;
    }
    const int m1 = line.Moves(i1);
    int first = i0;
    for (int m = line.Moves(i0); m <= m1; ++m) {
        const int last = m == m1 ? i1 : line.FirstWithMoves(m + 1) - 1;
        ClearRowCells(grid.Row(line.minorStart + line.minorStep * m),
                      static_cast<unsigned>(line.majorStart + first),
                      static_cast<unsigned>(line.majorStart + last));
        first = last + 1;
    }
}

// The walk step by step, for lines too long for the counted walks.
void ClearWalkedCells(const BitGridView& grid, const detail::ClippedWalk& w) {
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

}  // namespace

namespace {

CellRect ClipToView(const BitGridView& grid, CellRect clip) {
    return CellRect{std::max(clip.col0, 0), std::max(clip.row0, 0),
                    std::min(clip.col1, grid.width - 1), std::min(clip.row1, grid.height - 1)};
}

// The cells of a prepared counted line inside `clip`.
void ClearCountedWithin(const BitGridView& grid, const CountedLine& line, CellRect clip) {
    const CellRect box = ClipToView(grid, clip);
    if (box.col1 < box.col0 || box.row1 < box.row0) {
        return;
    }
    int i0 = 0;
    int i1 = 0;
    line.StepsAlongWithin(box, i0, i1);
    if (i0 > i1) {
        return;
    }
    line.NarrowAcrossWithin(box, i0, i1);
    ClearCountedCells(grid, line, i0, i1);
}

void ClearWalkedWithin(const BitGridView& grid, int col0, int row0, int col1, int row1,
                       CellRect clip) {
    const CellRect box = ClipToView(grid, clip);
    if (box.col1 < box.col0 || box.row1 < box.row0) {
        return;
    }
    const detail::ClippedWalk w = detail::PlanClippedWalk(col0, row0, col1, row1, box);
    if (w.steps >= 0) {
        ClearWalkedCells(grid, w);
    }
}

}  // namespace

void ClearBitLineWithin(const BitGridView& grid, int col0, int row0, int col1, int row1,
                        CellRect clip) {
    ClearBitLineWithinEach(grid, col0, row0, col1, row1, std::span<const CellRect>(&clip, 1));
}

void ClearBitLineWithinEach(const BitGridView& grid, int col0, int row0, int col1, int row1,
                            std::span<const CellRect> clips) {
    CountedLine line(col0, row0, col1, row1);
    if (!line.Countable()) {
        for (const CellRect& clip : clips) {
            ClearWalkedWithin(grid, col0, row0, col1, row1, clip);
        }
        return;
    }
    bool prepared = false;
    for (const CellRect& clip : clips) {
        const CellRect box = ClipToView(grid, clip);
        if (box.col1 < box.col0 || box.row1 < box.row0) {
            continue;
        }
        if (!prepared) {
            line.PrepareCounting();
            prepared = true;
        }
        ClearCountedWithin(grid, line, box);
    }
}

namespace {

// The first `vectors` vectors of kLanes words of the padded row at `src` moved `shift` cells,
// as OrShiftedBits moves it, with no branch on how far within a word it moves: a move by 0
// shifts the lower word's part out in two steps.
template <int kLanes>
[[gnu::always_inline]] inline void MoveRow(Word* out, const Word* src, int shift, int vectors) {
    const int q = shift >> 6;  // rounded down
    if (q >= kMaxRowWords || q < -kMaxRowWords) {
        std::fill_n(out, vectors * kLanes, Word{0});
        return;
    }
    const int b = shift & (kBitsPerWord - 1);
    const Word* from = src - q;
    for (int v = 0; v < vectors; ++v) {
        for (int k = v * kLanes; k < (v + 1) * kLanes; ++k) {
            out[k] = from[k] << b | (from[k - 1] >> 1) >> (kBitsPerWord - 1 - b);
        }
    }
}

#if YOL_WIDE_VECTORS
// MoveRow<8> by the shift of word pairs (VBMI2): each word and the one below it shifted as a
// pair. Not forced inline: it is inlined where the caller runs the instruction too.
[[gnu::target("avx512f,avx512vbmi2")]] inline void MoveRowByPairs(Word* out, const Word* src,
                                                                  int shift, int vectors) {
    const int q = shift >> 6;  // rounded down
    if (q >= kMaxRowWords || q < -kMaxRowWords) {
        std::fill_n(out, vectors * 8, Word{0});
        return;
    }
    const __m512i b = _mm512_set1_epi64(shift & (kBitsPerWord - 1));
    const Word* from = src - q;
    for (int v = 0; v < vectors; ++v) {
        const __m512i high = _mm512_loadu_si512(from + 8 * v);
        const __m512i low = _mm512_loadu_si512(from + 8 * v - 1);
        _mm512_storeu_si512(out + 8 * v, _mm512_shldv_epi64(high, low, b));
    }
}
#endif

// MoveRow, or MoveRowByPairs (`kPairs`).
template <int kLanes, bool kPairs>
[[gnu::always_inline]] inline void MoveWalkRow(Word* out, const Word* src, int shift, int vectors) {
#if YOL_WIDE_VECTORS
    if constexpr (kPairs) {
        static_assert(kLanes == 8);
        MoveRowByPairs(out, src, shift, vectors);
        return;
    }
#endif
    MoveRow<kLanes>(out, src, shift, vectors);
}

// Walks a body takes at once; more are taken in turns.
constexpr std::size_t kWalksAtOnce = 128;

// `ored` (kVectors vectors of kLanes words from word k) is the OR of the moved rows there: a
// vector each in registers, each moved row read once for all of them.
template <int kLanes, int kVectors>
[[gnu::always_inline]] inline void OrMovedRows(const Word* const* moved, int count, int k,
                                               Word* ored) {
    typedef Word Lanes __attribute__((vector_size(kLanes * sizeof(Word))));
    Lanes sum[kVectors] = {};
    // Two rows a step: the loop's own steps are shared by twice the ORs.
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const Word* const first = moved[i] + k;
        const Word* const second = moved[i + 1] + k;
        for (int v = 0; v < kVectors; ++v) {
            Lanes a;
            Lanes b;
            std::memcpy(&a, first + v * kLanes, sizeof a);
            std::memcpy(&b, second + v * kLanes, sizeof b);
            sum[v] |= a | b;
        }
    }
    if (i < count) {
        for (int v = 0; v < kVectors; ++v) {
            Lanes part;
            std::memcpy(&part, moved[i] + k + v * kLanes, sizeof part);
            sum[v] |= part;
        }
    }
    std::memcpy(ored + k, sum, sizeof sum);
}

// OrMovedRows of the vectors from word k to the row's `words` words, fewer than a group (moved
// rows and `ored` have room to a whole group).
template <int kLanes>
[[gnu::always_inline]] inline void OrLastVectors(const Word* const* moved, int count, int k,
                                                 int words, Word* ored) {
    switch ((words - k + kLanes - 1) / kLanes) {
        case 1:
            OrMovedRows<kLanes, 1>(moved, count, k, ored);
            break;
        case 2:
            OrMovedRows<kLanes, 2>(moved, count, k, ored);
            break;
        case 3:
            OrMovedRows<kLanes, 3>(moved, count, k, ored);
            break;
        case 4:
            OrMovedRows<kLanes, 4>(moved, count, k, ored);
            break;
        default:
            break;
    }
}

// The terms of the walks stepped together, side by side.
struct StepTerms {
    int* error;
    int* shift;
    const int* errorMove;
    const int* errorStay;
    const int* shiftStep;
    const int* firstRow;
    const int* lastRow;
    int* moving;
};

// The walks' terms of one row stepped, walks 0 to `stepped`, with no branch: each condition
// is a mask of all ones or none, which picks the terms. `moving` gets 1 for each walk that
// moves across, 0 for the others. `kAll`: every walk takes part in the row.
template <bool kAll>
[[gnu::always_inline]] inline void StepWalks(const StepTerms& t, int stepped, int row) {
    for (int i = 0; i < stepped; ++i) {
        const int on = kAll ? -1 : -static_cast<int>(row >= t.firstRow[i] && row <= t.lastRow[i]);
        const int move = on & -static_cast<int>(t.error[i] >= 0);
        t.error[i] += (move & t.errorMove[i]) | (on & ~move & t.errorStay[i]);
        t.shift[i] += move & t.shiftStep[i];
        t.moving[i] = move & 1;
    }
}

#if YOL_WIDE_VECTORS
// The numbers of the walks whose mark is not 0, in order, into `listed` (room for 16 more than
// the marks), sixteen marks at a time; `count` is a multiple of 16. Returns how many.
[[gnu::target("avx512f")]] int ListMarkedAvx512(const int* marks, int count, int* listed) {
    __m512i numbers = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i sixteen = _mm512_set1_epi32(16);
    int listedCount = 0;
    for (int i = 0; i < count; i += 16) {
        const __m512i m = _mm512_loadu_si512(marks + i);
        const __mmask16 marked = _mm512_test_epi32_mask(m, m);
        _mm512_storeu_si512(listed + listedCount, _mm512_maskz_compress_epi32(marked, numbers));
        listedCount += std::popcount(static_cast<unsigned>(marked));
        numbers = _mm512_add_epi32(numbers, sixteen);
    }
    return listedCount;
}
#endif

// One body for every vector width, `kLanes` words at a time. Each walk keeps its source moved
// as far as the current row asks, moved again only when the walk moves across; a destination
// row is then the OR of those rows, up to four vectors of words at a time over all the walks.
template <int kLanes, bool kOverwrite, bool kPairs = false>
[[gnu::always_inline]] inline void OrWalkRows(const BitGridView& dst,
                                              std::span<ShiftedRowWalk> walks) {
    constexpr int kGroup = 4;
    static_assert(kMaxRowWords % (kGroup * kLanes) == 0);
    // The walks' terms side by side, a row of all the walks' steps at a time: the steps run a
    // vector of walks at a time, and which walks move across is marked.
    const int n = static_cast<int>(walks.size());
    // A destination row's words, and the vectors of the moved rows its OR reads: only those
    // are moved.
    const int words = std::min(BitWordsFor(dst.width), kMaxRowWords);
    const int movedVectors = (words + kLanes - 1) / kLanes;
    int error[kWalksAtOnce];
    int shift[kWalksAtOnce];
    int errorMove[kWalksAtOnce];
    int errorStay[kWalksAtOnce];
    int shiftStep[kWalksAtOnce];
    int firstRow[kWalksAtOnce];
    int lastRow[kWalksAtOnce];
    // Per row, 1 for each walk that moves across there, and those walks listed.
    int moving[kWalksAtOnce];
    int movedWalks[kWalksAtOnce + 16];
    int first = INT_MAX;
    int last = INT_MIN;
    int allFrom = INT_MIN;  // the rows every walk takes part in
    int allTo = INT_MAX;
    for (int i = 0; i < n; ++i) {
        const ShiftedRowWalk& w = walks[i];
        error[i] = w.error;
        shift[i] = w.shift;
        errorMove[i] = w.errorMove;
        errorStay[i] = w.errorStay;
        shiftStep[i] = w.shiftStep;
        firstRow[i] = w.firstRow;
        lastRow[i] = w.lastRow;
        first = std::min(first, w.firstRow);
        last = std::max(last, w.lastRow);
        allFrom = std::max(allFrom, w.firstRow);
        allTo = std::min(allTo, w.lastRow);
        MoveWalkRow<kLanes, kPairs>(w.moved, w.source, w.shift, movedVectors);
    }
    constexpr int kStepLanes = 16;  // the widest vector of steps
    // The steps run whole vectors of walks: the walks past the last take part in no row
    // (unless every walk does) and never move, their error staying negative.
    static_assert(kWalksAtOnce % kStepLanes == 0);
    const int stepped = (n + kStepLanes - 1) / kStepLanes * kStepLanes;
    for (int i = n; i < stepped; ++i) {
        error[i] = -1;
        shift[i] = 0;
        errorMove[i] = 0;
        errorStay[i] = 0;
        shiftStep[i] = 0;
        firstRow[i] = INT_MAX;
        lastRow[i] = INT_MIN;
    }
    if constexpr (kOverwrite) {
        // Rows no walk reaches hold nothing of the walks.
        for (int row = 0; row < dst.height; ++row) {
            if (row < first || row > last) {
                std::fill_n(dst.Row(row), words, Word{0});
            }
        }
    }
    // How many rows after a row its last vector reaches into.
    const int spillRows = ((words + kLanes - 1) / kLanes * kLanes - words + words - 1) / words;
    const StepTerms steps{error, shift, errorMove, errorStay, shiftStep, firstRow, lastRow, moving};
    const Word* moved[kWalksAtOnce];
    int count = 0;
    for (int row = first; row <= last; ++row) {
        const bool all = row >= allFrom && row <= allTo;
        if (!all || row == first || row == allFrom) {
            count = 0;
            for (const ShiftedRowWalk& w : walks) {
                if (row >= w.firstRow && row <= w.lastRow) {
                    moved[count++] = w.moved;
                }
            }
        }
        Word ored[kMaxRowWords];
        // Written over a row that the next rows follow in the view and in the walks, the OR
        // goes straight into it: its last vector may pass the row's end, into the rows after,
        // which are written after.
        const bool straight = kOverwrite && words <= kGroup * kLanes && dst.stride == words &&
                              row >= 0 && row + spillRows < dst.height && row + spillRows <= last;
        if (straight) {
            OrLastVectors<kLanes>(moved, count, 0, words, dst.Row(row));
        } else if (words <= kGroup * kLanes) {
            // The whole row in one group (at the widest vectors, every row): the moved rows are
            // read at fixed offsets, which the processor takes in fewer steps than offsets
            // held in a register.
            OrLastVectors<kLanes>(moved, count, 0, words, ored);
        } else {
            int k = 0;
            for (; k + kGroup * kLanes <= words; k += kGroup * kLanes) {
                OrMovedRows<kLanes, kGroup>(moved, count, k, ored);
            }
            OrLastVectors<kLanes>(moved, count, k, words, ored);
        }
        if (!straight && row >= 0 && row < dst.height) {
            Word* const out = dst.Row(row);
            for (int m = 0; m < words; ++m) {
                out[m] = kOverwrite ? ored[m] : out[m] | ored[m];
            }
        }
        // Which walks move across at this row follows no pattern a branch could guess: every
        // walk steps with selects only, a vector of walks at a time, and marks whether it moved;
        // the marked walks are listed with no branch, and only their rows moved again.
        if (all) {
            StepWalks<true>(steps, stepped, row);
        } else {
            StepWalks<false>(steps, stepped, row);
        }
        int movedCount = 0;
#if YOL_WIDE_VECTORS
        if constexpr (kLanes == 8) {
            movedCount = ListMarkedAvx512(moving, stepped, movedWalks);
        } else
#endif
        {
            for (int i = 0; i < n; ++i) {
                movedWalks[movedCount] = i;
                movedCount += moving[i];
            }
        }
        for (int j = 0; j < movedCount; ++j) {
            const int i = movedWalks[j];
            MoveWalkRow<kLanes, kPairs>(walks[i].moved, walks[i].source, shift[i], movedVectors);
        }
    }
    for (int i = 0; i < n; ++i) {
        walks[i].error = error[i];
        walks[i].shift = shift[i];
    }
}

template <bool kOverwrite>
void OrWalkRowsPortable(const BitGridView& dst, std::span<ShiftedRowWalk> walks) {
    OrWalkRows<2, kOverwrite>(dst, walks);
}

#if YOL_WIDE_VECTORS
template <bool kOverwrite>
[[gnu::target("avx2")]] void OrWalkRowsAvx2(const BitGridView& dst,
                                            std::span<ShiftedRowWalk> walks) {
    OrWalkRows<4, kOverwrite>(dst, walks);
}

template <bool kOverwrite>
[[gnu::target("avx512f")]] void OrWalkRowsAvx512(const BitGridView& dst,
                                                 std::span<ShiftedRowWalk> walks) {
    OrWalkRows<8, kOverwrite>(dst, walks);
}

template <bool kOverwrite>
[[gnu::target("avx512f,avx512vbmi2")]] void OrWalkRowsByPairs(const BitGridView& dst,
                                                              std::span<ShiftedRowWalk> walks) {
    OrWalkRows<8, kOverwrite, true>(dst, walks);
}
#endif

}  // namespace

bool VectorWidthRuns(VectorWidth width) {
    switch (width) {
        case VectorWidth::kPortable:
            return true;
#if YOL_WIDE_VECTORS
        case VectorWidth::kAvx2:
            return __builtin_cpu_supports("avx2");
        case VectorWidth::kAvx512:
            return __builtin_cpu_supports("avx512f");
        case VectorWidth::kAvx512Vbmi:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                   __builtin_cpu_supports("gfni");
#endif
        default:
            return false;
    }
}

namespace {

[[gnu::always_inline]] inline int CountSetBitsIn(const Word* words, int count) {
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        bits += std::popcount(words[i]);
    }
    return bits;
}

int CountSetBitsPortable(const Word* words, int count) {
    return CountSetBitsIn(words, count);
}

#if YOL_WIDE_VECTORS
[[gnu::target("popcnt")]] int CountSetBitsByInstruction(const Word* words, int count) {
    return CountSetBitsIn(words, count);
}
#endif

}  // namespace

int CountSetBits(const std::uint64_t* words, int count) {
#if YOL_WIDE_VECTORS
    if (__builtin_cpu_supports("popcnt")) {
        return CountSetBitsByInstruction(words, count);
    }
#endif
    return CountSetBitsPortable(words, count);
}

VectorWidth WidestVectors() {
    for (VectorWidth width : {VectorWidth::kAvx512Vbmi, VectorWidth::kAvx512, VectorWidth::kAvx2}) {
        if (VectorWidthRuns(width)) {
            return width;
        }
    }
    return VectorWidth::kPortable;
}

namespace {

// The walks a body at a time; the first body writes over `dst` when `overwrite` is set.
void RunRowWalks(const BitGridView& dst, std::span<ShiftedRowWalk> walks, VectorWidth width,
                 bool overwrite) {
    const VectorWidth runs = VectorWidthRuns(width) ? width : VectorWidth::kPortable;
    if (walks.empty() && overwrite) {
        FillBits(dst, false);
    }
    while (!walks.empty()) {
        const std::span<ShiftedRowWalk> part = walks.first(std::min(walks.size(), kWalksAtOnce));
        walks = walks.subspan(part.size());
        switch (runs) {
#if YOL_WIDE_VECTORS
            case VectorWidth::kAvx2:
                (overwrite ? OrWalkRowsAvx2<true> : OrWalkRowsAvx2<false>)(dst, part);
                break;
            case VectorWidth::kAvx512Vbmi:
                (overwrite ? OrWalkRowsByPairs<true> : OrWalkRowsByPairs<false>)(dst, part);
                break;
            case VectorWidth::kAvx512:
                (overwrite ? OrWalkRowsAvx512<true> : OrWalkRowsAvx512<false>)(dst, part);
                break;
#endif
            default:
                (overwrite ? OrWalkRowsPortable<true> : OrWalkRowsPortable<false>)(dst, part);
                break;
        }
        overwrite = false;
    }
}

}  // namespace

void OrShiftedRowWalks(const BitGridView& dst, std::span<ShiftedRowWalk> walks, VectorWidth width) {
    RunRowWalks(dst, walks, width, false);
}

void DrawShiftedRowWalks(const BitGridView& dst, std::span<ShiftedRowWalk> walks,
                         VectorWidth width) {
    RunRowWalks(dst, walks, width, true);
}

void MarkLoneSpans(const CellSpan* spans, int count, bool* lone) {
    const auto apart = [&](int i, int j) {
        return spans[j].last < spans[i].first || spans[j].first > spans[i].last;
    };
    for (int i = 0; i < count; ++i) {
        lone[i] = (i == 0 || apart(i, i - 1)) && (i + 1 == count || apart(i, i + 1));
    }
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

// The pairs of `pairs` as seen along a line's major axis.
struct PairAxes {
    const CellSpan* major;
    int majorCount;
    const std::uint16_t* nextMajor;
    int majorCells;
    const CellSpan* minor;
    int minorCount;
    const std::uint16_t* nextMinor;
    int minorCells;
};

// The counted line's cells in the pairs, each pair it meets cleared across just the steps that
// lie in it. The spans of the axis with fewer of them are taken in order, and with each the
// spans of the other axis that the line's cells there reach.
void ClearCountedInPairs(const BitGridView& grid, const PairAxes& ax, const CountedLine& line) {
    const int majorEnd = line.majorStart + line.major;
    if (ax.minorCount < ax.majorCount) {
        const CellSpan extent = line.Across(0, line.major);
        if (extent.last < 0 || extent.first >= ax.minorCells) {
            return;
        }
        for (int m = ax.nextMinor[std::max(extent.first, 0)];
             m < ax.minorCount && ax.minor[m].first <= extent.last; ++m) {
            int i0 = 0;
            int i1 = line.major;
            line.NarrowAcross(ax.minor[m].first, ax.minor[m].last, i0, i1);
            const int a = std::max(line.majorStart + i0, 0);
            const int b = line.majorStart + i1;
            if (i0 > i1 || b < 0 || a >= ax.majorCells) {
                continue;
            }
            for (int s = ax.nextMajor[a]; s < ax.majorCount && ax.major[s].first <= b; ++s) {
                ClearCountedCells(grid, line, std::max(ax.major[s].first - line.majorStart, i0),
                                  std::min(ax.major[s].last - line.majorStart, i1));
            }
        }
        return;
    }
    const int start = std::max(line.majorStart, 0);
    if (start >= ax.majorCells) {
        return;
    }
    for (int s = ax.nextMajor[start]; s < ax.majorCount && ax.major[s].first <= majorEnd; ++s) {
        const int ia = std::max(ax.major[s].first - line.majorStart, 0);
        const int ib = std::min(ax.major[s].last - line.majorStart, line.major);
        const CellSpan across = line.Across(ia, ib);
        if (across.last < 0 || across.first >= ax.minorCells) {
            continue;
        }
        for (int m = ax.nextMinor[std::max(across.first, 0)];
             m < ax.minorCount && ax.minor[m].first <= across.last; ++m) {
            int i0 = ia;
            int i1 = ib;
            // A line that stays inside the span across all the steps needs no narrowing.
            if (across.first < ax.minor[m].first || across.last > ax.minor[m].last) {
                line.NarrowAcross(ax.minor[m].first, ax.minor[m].last, i0, i1);
            }
            ClearCountedCells(grid, line, i0, i1);
        }
    }
}

// ClearBitLineWithin across every pair, one pair after another: for lines the counted form
// does not take.
void ClearWalkedInPairs(const BitGridView& grid, const SpanPairs& pairs, int col0, int row0,
                        int col1, int row1) {
    for (int r = 0; r < pairs.rowCount; ++r) {
        for (int c = 0; c < pairs.colCount; ++c) {
            ClearBitLineWithin(grid, col0, row0, col1, row1,
                               CellRect{pairs.cols[c].first, pairs.rows[r].first,
                                        pairs.cols[c].last, pairs.rows[r].last});
        }
    }
}

// Whether the line surely passes by the box around every pair: taken as the ideal line, from
// which its cells stray by at most half a cell across, with a cell's margin.
bool MissesBox(const CountedLine& line, const SpanPairs& pairs) {
    const CellSpan cols{pairs.cols[0].first, pairs.cols[pairs.colCount - 1].last};
    const CellSpan rows{pairs.rows[0].first, pairs.rows[pairs.rowCount - 1].last};
    const CellSpan& major = line.alongColumns ? cols : rows;
    const CellSpan& minor = line.alongColumns ? rows : cols;
    const int i0 = std::max(major.first - line.majorStart, 0);
    const int i1 = std::min(major.last - line.majorStart, line.major);
    if (i0 > i1) {
        return true;
    }
    const double slope = line.minorStep * static_cast<double>(line.minor) / line.major;
    const double a = line.minorStart + slope * i0;
    const double b = line.minorStart + slope * i1;
    return std::max(a, b) + 1 < minor.first || std::min(a, b) - 1 > minor.last;
}

}  // namespace

namespace {

PairAxes AxesAlong(const SpanPairs& pairs, const BitGridView& grid, bool alongColumns) {
    return alongColumns ? PairAxes{pairs.cols, pairs.colCount, pairs.nextCol, grid.width,
                                   pairs.rows, pairs.rowCount, pairs.nextRow, grid.height}
                        : PairAxes{pairs.rows, pairs.rowCount, pairs.nextRow, grid.height,
                                   pairs.cols, pairs.colCount, pairs.nextCol, grid.width};
}

// The fan's far ends all on one row (or all on one column): that axis, its far coordinate, and
// the span of the box around every pair along it and across it.
struct FanFrame {
    bool farOnRow;
    int nearAlong;  // the near cell's coordinate on the shared axis
    int nearAcross;
    int length;       // far minus near on the shared axis
    CellSpan along;   // the box along the shared axis
    CellSpan across;  // and across it
};

bool FarEndsShareAxis(const BeamFan& fan, int count, bool onRow) {
    const int* far = onRow ? fan.farRow : fan.farCol;
    for (int k = 1; k < count; ++k) {
        if (far[k] != far[0]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ClearBitLineInPairs(const BitGridView& grid, const SpanPairs& pairs, int col0, int row0,
                         int col1, int row1) {
    if (pairs.colCount <= 0 || pairs.rowCount <= 0) {
        return;
    }
    CountedLine line(col0, row0, col1, row1);
    if (!line.Countable()) {
        ClearWalkedInPairs(grid, pairs, col0, row0, col1, row1);
        return;
    }
    if (MissesBox(line, pairs)) {
        return;
    }
    line.PrepareCounting();
    ClearCountedInPairs(grid, AxesAlong(pairs, grid, line.alongColumns), line);
}

// Lines of a fan whose far ends share a row run along it when they are steeper than its length
// across: all such lines have that length, so one ratio per fan places every line's ideal path
// at the box's ends, and lines that pass by the box are dropped there, with no set-up of their
// own. Others (and fans with far ends spread on both axes) take the line-by-line way.
void ClearBitFanInPairs(const BitGridView& grid, const SpanPairs& pairs, const BeamFan& fan) {
    const int count = std::clamp(fan.count, 0, kMaxFanBeams);
    if (pairs.colCount <= 0 || pairs.rowCount <= 0 || count == 0) {
        return;
    }
    const bool onRow = FarEndsShareAxis(fan, count, true);
    if (!onRow && !FarEndsShareAxis(fan, count, false)) {
        for (int k = 0; k < count; ++k) {
            ClearBitLineInPairs(grid, pairs, fan.nearCol, fan.nearRow, fan.farCol[k],
                                fan.farRow[k]);
        }
        return;
    }
    const CellSpan cols{pairs.cols[0].first, pairs.cols[pairs.colCount - 1].last};
    const CellSpan rows{pairs.rows[0].first, pairs.rows[pairs.rowCount - 1].last};
    const FanFrame f{onRow,
                     onRow ? fan.nearRow : fan.nearCol,
                     onRow ? fan.nearCol : fan.nearRow,
                     onRow ? fan.farRow[0] - fan.nearRow : fan.farCol[0] - fan.nearCol,
                     onRow ? rows : cols,
                     onRow ? cols : rows};
    const int length = std::abs(f.length);
    // Every cell of a line lies between its ends on each axis.
    const int lo = std::max(f.along.first, std::min(f.nearAlong, f.nearAlong + f.length));
    const int hi = std::min(f.along.last, std::max(f.nearAlong, f.nearAlong + f.length));
    if (lo > hi) {
        return;
    }
    if (length == 0 || length > kMaxCountedMajor) {
        for (int k = 0; k < count; ++k) {
            ClearBitLineInPairs(grid, pairs, fan.nearCol, fan.nearRow, fan.farCol[k],
                                fan.farRow[k]);
        }
        return;
    }
    // Lines along the shared axis: on a tie a line runs along columns.
    const int steeper = onRow ? length - 1 : length;
    const double g0 = static_cast<double>(lo - f.nearAlong) / f.length;
    const double g1 = static_cast<double>(hi - f.nearAlong) / f.length;
    const Divider byTwiceLength(2 * static_cast<std::uint64_t>(length));
    const PairAxes ax = AxesAlong(pairs, grid, !onRow);
    for (int k = 0; k < count; ++k) {
        const int farAcross = onRow ? fan.farCol[k] : fan.farRow[k];
        const int spread = farAcross - f.nearAcross;
        if (std::abs(spread) > steeper) {
            ClearBitLineInPairs(grid, pairs, fan.nearCol, fan.nearRow, fan.farCol[k],
                                fan.farRow[k]);
            continue;
        }
        // Cells stray from the ideal path by at most half a cell across: a cell's margin.
        const double a = f.nearAcross + spread * g0;
        const double b = f.nearAcross + spread * g1;
        if (std::max(a, b) + 1 < f.across.first || std::min(a, b) - 1 > f.across.last) {
            continue;
        }
        CountedLine line(fan.nearCol, fan.nearRow, fan.farCol[k], fan.farRow[k]);
        line.PrepareCounting(byTwiceLength);
        ClearCountedInPairs(grid, ax, line);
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

// A pass over the rows `rows` that keeps, of each row's interior cells, those `keep(up, mid,
// down, k, words)` gives for word k from the rows above, at and below it; the first and last rows
// have no row on one side and are cleared.
template <typename Keep>
BitRows RunInteriorPass(const BitGridView& image, const BitGridView& scratch, BitRows rows,
                        Keep keep) {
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
            out[k] = keep(up, mid, down, k, words) & interior.masks[k];
        }
    });
}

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
    return RunInteriorPass(image, scratch, rows,
                           [](const Word* up, const Word* mid, const Word* down, int k, int words) {
                               return mid[k] & FromLeft(mid, k) & FromRight(mid, k, words) & up[k] &
                                      down[k];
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
    return RunInteriorPass(image, scratch, rows,
                           [](const Word* up, const Word* mid, const Word* down, int k, int words) {
                               const Word full = FromLeft(up, k) & up[k] & FromRight(up, k, words) &
                                                 FromLeft(mid, k) & FromRight(mid, k, words) &
                                                 FromLeft(down, k) & down[k] &
                                                 FromRight(down, k, words);
                               return mid[k] & ~full;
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

// Rectangles this many words wide or narrower are visited a column of words at a time.
constexpr int kColumnOrderWords = 4;

// Calls visit(row, k, mask) for each word k of each row of `r` with the word's cells of `r`; a
// word's mask is the same on every row. Visits are independent of their order: a narrow
// rectangle (the many small ones of a noisy frame) is visited a column of words at a time, with
// one mask and no loop across, a wide one row by row in memory order.
template <typename Visit>
[[gnu::always_inline]] inline void ForEachRectWord(CellRect r, Visit visit) {
    if (r.col1 < r.col0 || r.row1 < r.row0) {
        return;
    }
    const int k0 = r.col0 / kBitsPerWord;
    const int k1 = r.col1 / kBitsPerWord;
    if (k1 - k0 < kColumnOrderWords) {
        for (int k = k0; k <= k1; ++k) {
            const Word mask = SpanMask(k, r.col0, r.col1);
            for (int row = r.row0; row <= r.row1; ++row) {
                visit(row, k, mask);
            }
        }
        return;
    }
    const Word first = SpanMask(k0, r.col0, r.col1);
    const Word last = SpanMask(k1, r.col0, r.col1);
    for (int row = r.row0; row <= r.row1; ++row) {
        visit(row, k0, first);
        for (int k = k0 + 1; k < k1; ++k) {
            visit(row, k, kAll);
        }
        visit(row, k1, last);
    }
}

// Clears every cell of `area` whose scratch cell is clear. Returns whether a cell of the area
// stays set.
bool KeepMarkedBits(const BitGridView& image, const BitGridView& scratch, CellRect area) {
    Word kept = 0;
    ForEachRectWord(ClipTo(image, area), [&](int row, int k, Word mask) {
        Word& cells = image.Row(row)[k];
        cells &= scratch.Row(row)[k] | ~mask;
        kept |= cells & mask;
    });
    return kept != 0;
}

// Row `row` of the image, or a clear row off the view.
const Word* RowOrClear(const BitGridView& image, int row) {
    static constexpr Word kClear[kMaxRowWords] = {};
    return row >= 0 && row < image.height ? image.Row(row) : kClear;
}

}  // namespace

bool AnyBitIn(const BitGridView& grid, CellRect rect) {
    Word any = 0;
    ForEachRectWord(ClipTo(grid, rect),
                    [&](int row, int k, Word mask) { any |= grid.Row(row)[k] & mask; });
    return any != 0;
}

void FillBitRect(const BitGridView& grid, CellRect rect, bool value) {
    ForEachRectWord(ClipTo(grid, rect), [&](int row, int k, Word mask) {
        grid.Row(row)[k] = value ? grid.Row(row)[k] | mask : grid.Row(row)[k] & ~mask;
    });
}

void OrBitRect(const BitGridView& from, const BitGridView& to, CellRect rect) {
    ForEachRectWord(ClipTo(to, rect),
                    [&](int row, int k, Word mask) { to.Row(row)[k] |= from.Row(row)[k] & mask; });
}

bool ErodeBitsCrossIn(const BitGridView& image, const BitGridView& scratch, CellRect interior,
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
    return KeepMarkedBits(image, scratch, area);
}

bool KeepBitOutlineIn(const BitGridView& image, const BitGridView& scratch, CellRect interior,
                      CellRect area) {
    const int words = BitWordsFor(image.width);
    if (words > kMaxRowWords) {
        return AnyBitIn(image, area);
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
    return KeepMarkedBits(image, scratch, area);
}

bool HeldRectFits(const BitGridView& image, CellRect rect) {
    return rect.col0 >= 0 && rect.row0 >= 0 && rect.col1 < image.width &&
           rect.row1 < image.height && rect.col1 - rect.col0 < kBitsPerWord &&
           rect.row1 - rect.row0 < kMaxHeldRectRows;
}

namespace {

// A rect's cells held a row to a word, cell col0 + i at bit i.
struct HeldRect {
    Word* rows;
    int height;
    int first;  // rows outside first..last are clear
    int last;
    Word inner;  // the interior's columns: all but the first and last
};

// Every interior cell (of the rows but the first and last, in the columns of `inner`) set from
// `cell(up, mid, down)` of its row and the rows above and below as they were, where `cell` gives
// a clear cell wherever `mid` has one; the first and last rows cleared. Only the rows that hold
// set cells are passed over. Returns whether a cell stays set, and narrows first..last to the
// rows that do.
template <typename Cell>
[[gnu::always_inline]] inline bool PassOverHeld(HeldRect& held, Cell cell) {
    Word* const rows = held.rows;
    const int lo = std::max(held.first, 1);
    const int hi = std::min(held.last, held.height - 2);
    Word up = rows[lo - 1];
    int last = -1;
    for (int r = lo; r <= hi; ++r) {
        const Word mid = rows[r];
        const Word cells = cell(up, mid, rows[r + 1]) & held.inner;
        rows[r] = cells;
        last = cells != 0 ? r : last;
        up = mid;
    }
    rows[0] = 0;
    rows[held.height - 1] = 0;
    if (last < 0) {
        return false;
    }
    // The next pass takes only the rows left with set cells.
    int first = lo;
    while (rows[first] == 0) {
        ++first;
    }
    held.first = first;
    held.last = last;
    return true;
}

}  // namespace

BitRows ErodeThenKeepOutlineIn(const BitGridView& image, CellRect rect, int erosions,
                               HeldRows& rows) {
    constexpr BitRows kNone{0, -1};
    HeldRect held;
    held.rows = rows.cells;
    held.height = rect.row1 - rect.row0 + 1;
    const int width = rect.col1 - rect.col0 + 1;
    if (width <= 0 || held.height <= 0) {
        return kNone;
    }
    const int k = rect.col0 / kBitsPerWord;
    const int shift = rect.col0 % kBitsPerWord;
    const Word cellsMask = width == kBitsPerWord ? kAll : (Word{1} << width) - 1;
    // The rect's cells reach into the next word of a row.
    const bool spills = shift + width > kBitsPerWord;
    held.inner = width >= 3 ? cellsMask >> 1 & ~Word{1} : 0;
    held.last = -1;
    for (int r = 0; r < held.height; ++r) {
        const Word* cells = image.Row(rect.row0 + r) + k;
        Word row = cells[0] >> shift;
        if (spills) {
            row |= cells[1] << (kBitsPerWord - shift);
        }
        row &= cellsMask;
        held.rows[r] = row;
        held.last = row != 0 ? r : held.last;
    }
    // A clear rect stays so.
    if (held.last < 0) {
        return kNone;
    }
    held.first = 0;
    while (held.rows[held.first] == 0) {
        ++held.first;
    }
    // The rows that held set cells: the only ones a pass changes.
    const int firstSet = held.first;
    const int lastSet = held.last;
    bool kept = true;
    for (int i = 0; i < erosions && kept; ++i) {
        kept = PassOverHeld(held, [](Word up, Word mid, Word down) {
            return mid & mid << 1 & mid >> 1 & up & down;
        });
    }
    if (kept) {
        kept = PassOverHeld(held, [](Word up, Word mid, Word down) {
            const Word full =
                (up << 1 & up & up >> 1) & (mid << 1 & mid >> 1) & (down << 1 & down & down >> 1);
            return mid & ~full;
        });
    }
    // A pass that leaves no cell has cleared every row it passed over.
    for (int r = firstSet; r <= lastSet; ++r) {
        Word* cells = image.Row(rect.row0 + r) + k;
        const Word row = held.rows[r];
        cells[0] = (cells[0] & ~(cellsMask << shift)) | row << shift;
        if (spills) {
            const int back = kBitsPerWord - shift;
            cells[1] = (cells[1] & ~(cellsMask >> back)) | row >> back;
        }
    }
    return kept ? BitRows{rect.row0 + held.first, rect.row0 + held.last} : kNone;
}

namespace {

// The bounding box of rects.
CellRect BoxOf(std::span<const CellRect> rects) {
    CellRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const CellRect& r : rects) {
        box = CellRect{std::min(box.col0, r.col0), std::min(box.row0, r.row0),
                       std::max(box.col1, r.col1), std::max(box.row1, r.row1)};
    }
    return box;
}

}  // namespace

bool HeldRectsFit(const BitGridView& image, std::span<const CellRect> rects) {
    return !rects.empty() && HeldRectFits(image, BoxOf(rects));
}

void ErodeThenKeepOutlineInEach(const BitGridView& image, std::span<const CellRect> rects,
                                std::span<bool> held, int erosions, HeldRows& rows) {
    const CellRect box = BoxOf(rects);
    const int height = box.row1 - box.row0 + 1;
    const int width = box.col1 - box.col0 + 1;
    const int k = box.col0 / kBitsPerWord;
    const int shift = box.col0 % kBitsPerWord;
    const Word boxMask = width == kBitsPerWord ? kAll : (Word{1} << width) - 1;
    const bool spills = shift + width > kBitsPerWord;
    // Cell box.col0 + i at bit i, row box.row0 + r at entry r.
    const std::span<Word, kMaxHeldRectRows> cells(rows.cells);
    const std::span<Word, kMaxHeldRectRows> marks(rows.marks);
    for (int r = 0; r < height; ++r) {
        const Word* row = image.Row(box.row0 + r) + k;
        Word bits = row[0] >> shift;
        if (spills) {
            bits |= row[1] << (kBitsPerWord - shift);
        }
        cells[static_cast<std::size_t>(r)] = bits & boxMask;
    }
    const auto columns = [&](int c0, int c1) {
        return c0 > c1 ? Word{0} : SpanMask(0, c0 - box.col0, c1 - box.col0);
    };
    // One pass over every held rect: `cell(up, mid, down)` marks a cell of its interior, and
    // the rect keeps its marked cells alone.
    const auto pass = [&](auto cell) {
        std::fill_n(marks.begin(), height, Word{0});
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (!held[i]) {
                continue;
            }
            const CellRect& rect = rects[i];
            const Word inner = columns(rect.col0 + 1, rect.col1 - 1);
            for (int r = rect.row0 + 1 - box.row0; r <= rect.row1 - 1 - box.row0; ++r) {
                const auto at = static_cast<std::size_t>(r);
                marks[at] |= cell(cells[at - 1], cells[at], cells[at + 1]) & inner;
            }
            const Word area = columns(rect.col0, rect.col1);
            Word kept = 0;
            for (int r = rect.row0 - box.row0; r <= rect.row1 - box.row0; ++r) {
                const auto at = static_cast<std::size_t>(r);
                cells[at] &= marks[at] | ~area;
                kept |= cells[at] & area;
            }
            held[i] = kept != 0;
        }
    };
    for (int i = 0; i < erosions; ++i) {
        pass([](Word up, Word mid, Word down) { return mid & mid << 1 & mid >> 1 & up & down; });
    }
    pass([](Word up, Word mid, Word down) {
        const Word full =
            (up << 1 & up & up >> 1) & (mid << 1 & mid >> 1) & (down << 1 & down & down >> 1);
        return mid & ~full;
    });
    // Only the rects' own cells are written back: others in their box may be another's.
    std::fill_n(marks.begin(), height, Word{0});
    for (const CellRect& rect : rects) {
        const Word area = columns(rect.col0, rect.col1);
        for (int r = rect.row0 - box.row0; r <= rect.row1 - box.row0; ++r) {
            marks[static_cast<std::size_t>(r)] |= area;
        }
    }
    for (int r = 0; r < height; ++r) {
        const Word mask = marks[static_cast<std::size_t>(r)];
        const Word bits = cells[static_cast<std::size_t>(r)] & mask;
        Word* row = image.Row(box.row0 + r) + k;
        row[0] = (row[0] & ~(mask << shift)) | bits << shift;
        if (spills) {
            const int back = kBitsPerWord - shift;
            row[1] = (row[1] & ~(mask >> back)) | bits >> back;
        }
    }
}

namespace {

// The rows of `rows` from `from` down to `to` (all of them without a set), highest first.
template <typename Visit>
void ForEachRowDown(const BitRowSet* rows, int from, int to, Visit visit) {
    if (rows == nullptr) {
        for (int row = from; row >= to; --row) {
            visit(row);
        }
        return;
    }
    for (int k = from / kBitsPerWord; k >= 0 && k >= to / kBitsPerWord; --k) {
        Word left = (*rows)[k];
        while (left != 0) {
            const int row = k * kBitsPerWord + kBitsPerWord - 1 - std::countl_zero(left);
            left &= ~(Word{1} << (row % kBitsPerWord));
            if (row <= from && row >= to) {
                visit(row);
            }
        }
    }
}

}  // namespace

int TraceBitOutlines(const BitGridView& image, const BitGridView& visited, CellRect scan,
                     std::span<BlobRecord> blobs, int count, int minLength, const BitRowSet* rows) {
    const CellRect s{std::max(scan.col0, 0), std::max(scan.row0, 0),
                     std::min(scan.col1, image.width - 1), std::min(scan.row1, image.height - 1)};
    if (s.col1 < s.col0) {
        return count;
    }
    // A row set holds only so many rows: taller views are scanned whole.
    const BitRowSet* only = image.height <= kMaxRowWords * kBitsPerWord ? rows : nullptr;
    const int k0 = s.col0 / kBitsPerWord;
    const int k1 = s.col1 / kBitsPerWord;
    ForEachRowDown(only, s.row1, s.row0, [&](int row) {
        const Word* cells = image.Row(row);
        const Word* seen = visited.Row(row);
        for (int k = k0; k <= k1; ++k) {
            // Most words of a scan hold no cell left to visit.
            if ((cells[k] & ~seen[k]) == 0) {
                continue;
            }
            Word range = SpanMask(k, s.col0, s.col1);
            // A cell whose left neighbour is a set cell of the scan finds that neighbour visited
            // when the scan reaches it, and is only marked: a run of such cells at once.
            const Word leftSet = (FromLeft(cells, k) & ~SpanMask(k, s.col0, s.col0));
            // Tracing marks cells further along this word, so it is read again after each cell.
            while (Word open = cells[k] & ~seen[k] & range) {
                const int bit = std::countr_zero(open);
                if ((leftSet >> bit) & 1u) {
                    const int run = std::countr_one((open & leftSet) >> bit);
                    visited.Row(row)[k] |=
                        run >= kBitsPerWord - bit ? kAll << bit : ((Word{1} << run) - 1) << bit;
                    continue;
                }
                range &= kAll << bit << 1;
                count = detail::TraceFrom(image, visited, k * kBitsPerWord + bit, row, blobs, count,
                                          minLength);
            }
        }
    });
    return count;
}

namespace {

// One body for every vector width.
[[gnu::always_inline]] inline void MarkCross2(const BitGridView& empty, const BitGridView& marks,
                                              CellRect interior, BitRowSet* markedRows) {
    const CellRect in = ClipTo(empty, interior);
    if (in.col1 < in.col0 || in.row1 < in.row0) {
        return;
    }
    const int words = BitWordsFor(empty.width);
    if (words > kMaxRowWords) {
        return;
    }
    const int tail = empty.width % kBitsPerWord;
    const Word pastWidth = tail == 0 ? 0 : kAll << tail;
    static constexpr auto kAllSet = [] {
        std::array<Word, kMaxRowWords> row{};
        row.fill(kAll);
        return row;
    }();
    const auto rowAt = [&](int row) {
        return row >= 0 && row < empty.height ? empty.Row(row) : kAllSet.data();
    };
    const int k0 = in.col0 / kBitsPerWord;
    const int k1 = in.col1 / kBitsPerWord;
    Word spans[kMaxRowWords];
    for (int k = k0; k <= k1; ++k) {
        spans[k] = SpanMask(k, in.col0, in.col1);
    }
    // The middle row with a set word on either side and its cells past the width set: cells
    // off the view read as set.
    Word mid[kMaxRowWords + 2];
    mid[0] = kAll;
    mid[words + 1] = kAll;
    for (int row = in.row0; row <= in.row1; ++row) {
        const Word* cells = empty.Row(row);
        Word any = 0;
        for (int k = 0; k < words; ++k) {
            mid[k + 1] = cells[k];
            any |= cells[k];
        }
        mid[words] |= pastWidth;
        // A row without a set cell marks none of its cells: in a view two cells wide or more,
        // each of them has a neighbour on the row inside the view.
        if (any == 0 && empty.width >= 2) {
            continue;
        }
        const Word* up2 = rowAt(row - 2);
        const Word* up1 = rowAt(row - 1);
        const Word* down1 = rowAt(row + 1);
        const Word* down2 = rowAt(row + 2);
        Word* out = marks.Row(row);
        Word marked = 0;
        // Every word of the span alike, with no branch: the loop runs a vector of words at a
        // time.
        for (int k = k0; k <= k1; ++k) {
            const Word across = up2[k] & up1[k] & down1[k] & down2[k];
            const Word* m = mid + k + 1;
            const Word along = (m[0] << 1 | m[-1] >> 63) & (m[0] << 2 | m[-1] >> 62) &
                               (m[0] >> 1 | m[1] << 63) & (m[0] >> 2 | m[1] << 62);
            const Word add = across & along & spans[k];
            out[k] |= add;
            marked |= add;
        }
        if (markedRows != nullptr && marked != 0 && row < kMaxRowWords * kBitsPerWord) {
            (*markedRows)[row / kBitsPerWord] |= Word{1} << (row % kBitsPerWord);
        }
    }
}

// Whether `rows` holds the row.
bool HasRow(const BitRowSet& rows, int row) {
    return ((rows[row / kBitsPerWord] >> (row % kBitsPerWord)) & 1u) != 0;
}

// The row put in `rows` or taken out.
void NoteRow(BitRowSet& rows, int row, bool in) {
    const Word bit = Word{1} << (row % kBitsPerWord);
    rows[row / kBitsPerWord] = (rows[row / kBitsPerWord] & ~bit) | (in ? bit : 0);
}

void MarkCross2Portable(const BitGridView& empty, const BitGridView& marks, CellRect interior,
                        BitRowSet* markedRows) {
    MarkCross2(empty, marks, interior, markedRows);
}

#if YOL_WIDE_VECTORS
[[gnu::target("avx2")]] void MarkCross2Avx2(const BitGridView& empty, const BitGridView& marks,
                                            CellRect interior, BitRowSet* markedRows) {
    MarkCross2(empty, marks, interior, markedRows);
}

// Words of a row held in vectors, up to eight words each: as many vectors as a row of up to
// kMaxRowWords words takes.
constexpr int kMaxRowVectors = kMaxRowWords / 8;

// A row of up to 8 * kVectors words as vectors, the lanes past the row set.
template <int kVectors>
struct RowVectors {
    __m512i v[kVectors];
};

template <int kVectors>
[[gnu::target("avx512f")]] inline void LoadRowVectors(const BitGridView& view, int row,
                                                      const __mmask8* lanes,
                                                      RowVectors<kVectors>& out) {
    const __m512i set = _mm512_set1_epi64(-1);
    if (row < 0 || row >= view.height) {
        for (int j = 0; j < kVectors; ++j)
            out.v[j] = set;
        return;
    }
    const Word* cells = view.Row(row);
    for (int j = 0; j < kVectors; ++j)
        out.v[j] = _mm512_mask_loadu_epi64(set, lanes[j], cells + 8 * j);
}

// Words of a vector as unsigned lanes: shifted in, not by the sign.
typedef Word Lanes8 __attribute__((vector_size(64)));

[[gnu::target("avx512f")]] inline __m512i And4(__m512i a, __m512i b, __m512i c, __m512i d) {
    return __m512i((Lanes8(a) & Lanes8(b)) & (Lanes8(c) & Lanes8(d)));
}

// Each cell whose two neighbours either way along the row are all set, of the words in `m`
// whose neighbouring words are in `left` and `right`.
[[gnu::target("avx512f")]] inline __m512i Along(__m512i middle, __m512i before, __m512i after) {
    const Lanes8 m = Lanes8(middle);
    const Lanes8 left = Lanes8(before);
    const Lanes8 right = Lanes8(after);
    return __m512i(((m << 1 | left >> 63) & (m << 2 | left >> 62)) &
                   ((m >> 1 | right << 63) & (m >> 2 | right << 62)));
}

[[gnu::target("avx512f")]] inline __mmask8 FirstLanes(int n) {
    return static_cast<__mmask8>(n >= 8 ? 0xFF : n <= 0 ? 0 : (1u << n) - 1);
}

// Each word and its neighbour below it shifted up as a pair by kBits, the word's half kept
// (VPSHLDQ of VBMI2); and each word and its neighbour above it shifted down as a pair
// (VPSHRDQ). Written out: the erosion's body is shared with the plain AVX-512 form, whose
// target cannot name these instructions, and a caller runs them only where the processor has
// them.
template <int kBits>
[[gnu::target("avx512f")]] inline __m512i PairsUp(__m512i word, __m512i below) {
    __m512i out;
    asm("vpshldq %3, %2, %1, %0" : "=v"(out) : "v"(word), "v"(below), "i"(kBits));
    return out;
}

template <int kBits>
[[gnu::target("avx512f")]] inline __m512i PairsDown(__m512i word, __m512i above) {
    __m512i out;
    asm("vpshrdq %3, %2, %1, %0" : "=v"(out) : "v"(word), "v"(above), "i"(kBits));
    return out;
}

// Along, or with each word and its neighbour shifted as a pair in one instruction (`kPairs`).
template <bool kPairs>
[[gnu::target("avx512f")]] inline __m512i AlongRow(__m512i middle, __m512i before, __m512i after) {
    if constexpr (kPairs) {
        return __m512i((Lanes8(PairsUp<1>(middle, before)) & Lanes8(PairsUp<2>(middle, before))) &
                       (Lanes8(PairsDown<1>(middle, after)) & Lanes8(PairsDown<2>(middle, after))));
    }
    return Along(middle, before, after);
}

// Rows of up to 8 * kVectors words held in vectors: the five rows the erosion reads roll down
// with the row, each loaded once, and a word's neighbours along the row are taken from the
// vectors rather than read again across a copy of the row. With `kRemark`, only the rows of
// `only` are eroded, each written whole and its mark in `markedRows` set or cleared; the rows
// between are passed over, and the five rows read afresh at the next.
template <int kVectors, bool kPairs, bool kRemark = false>
[[gnu::target("avx512f")]] void MarkCross2Rows(const BitGridView& empty, const BitGridView& marks,
                                               CellRect in, BitRowSet* markedRows,
                                               const BitRowSet* only = nullptr) {
    constexpr int kLanes = 8 * kVectors;
    const int words = BitWordsFor(empty.width);
    __mmask8 lanes[kVectors];
    for (int j = 0; j < kVectors; ++j)
        lanes[j] = FirstLanes(words - 8 * j);
    const __m512i set = _mm512_set1_epi64(-1);
    // The spans, and the cells past the width set in the last word of the row.
    alignas(64) Word spanWords[kLanes] = {};
    alignas(64) Word pastWords[kLanes] = {};
    for (int k = in.col0 / kBitsPerWord; k <= in.col1 / kBitsPerWord; ++k) {
        spanWords[k] = SpanMask(k, in.col0, in.col1);
    }
    const int tail = empty.width % kBitsPerWord;
    pastWords[words - 1] = tail == 0 ? 0 : kAll << tail;
    __m512i span[kVectors];
    __m512i past[kVectors];
    for (int j = 0; j < kVectors; ++j) {
        span[j] = _mm512_load_si512(spanWords + 8 * j);
        past[j] = _mm512_load_si512(pastWords + 8 * j);
    }
    RowVectors<kVectors> up2;
    RowVectors<kVectors> up1;
    RowVectors<kVectors> mid;
    RowVectors<kVectors> down1;
    RowVectors<kVectors> down2;
    // Whether the rows from two above the row to one below it are held from the row before.
    bool rolling = false;
    for (int row = in.row0; row <= in.row1; ++row) {
        if (kRemark && !HasRow(*only, row)) {
            rolling = false;
            continue;
        }
        if (!rolling) {
            LoadRowVectors(empty, row - 2, lanes, up2);
            LoadRowVectors(empty, row - 1, lanes, up1);
            LoadRowVectors(empty, row, lanes, mid);
            LoadRowVectors(empty, row + 1, lanes, down1);
            rolling = true;
        }
        LoadRowVectors(empty, row + 2, lanes, down2);
        // A row without a set cell marks none of its cells: in a view two cells wide or more,
        // each of them has a neighbour on the row inside the view.
        bool any = false;
        for (int j = 0; j < kVectors; ++j)
            any = any || _mm512_mask_test_epi64_mask(lanes[j], mid.v[j], mid.v[j]) != 0;
        Word* out = marks.Row(row);
        if (any || empty.width < 2) {
            __m512i m[kVectors];
            for (int j = 0; j < kVectors; ++j)
                m[j] = _mm512_or_si512(mid.v[j], past[j]);
            // Word k's neighbours k - 1 (set before the row) and k + 1 (set past it).
            __m512i add[kVectors];
            __m512i anyAdded = _mm512_setzero_si512();
            for (int j = 0; j < kVectors; ++j) {
                const __m512i before =
                    _mm512_maskz_alignr_epi64(0xFF, m[j], j == 0 ? set : m[j - 1], 7);
                const __m512i after =
                    _mm512_maskz_alignr_epi64(0xFF, j + 1 == kVectors ? set : m[j + 1], m[j], 1);
                add[j] = _mm512_and_si512(
                    _mm512_and_si512(And4(up2.v[j], up1.v[j], down1.v[j], down2.v[j]), span[j]),
                    AlongRow<kPairs>(m[j], before, after));
                anyAdded = _mm512_or_si512(anyAdded, add[j]);
            }
            const bool marked = _mm512_test_epi64_mask(anyAdded, anyAdded) != 0;
            if constexpr (kRemark) {
                for (int j = 0; j < kVectors; ++j)
                    _mm512_mask_storeu_epi64(out + 8 * j, lanes[j], add[j]);
                NoteRow(*markedRows, row, marked);
            } else if (marked) {
                for (int j = 0; j < kVectors; ++j)
                    _mm512_mask_storeu_epi64(
                        out + 8 * j, lanes[j],
                        _mm512_or_si512(_mm512_maskz_loadu_epi64(lanes[j], out + 8 * j), add[j]));
                if (markedRows != nullptr && row < kMaxRowWords * kBitsPerWord) {
                    (*markedRows)[row / kBitsPerWord] |= Word{1} << (row % kBitsPerWord);
                }
            }
        } else if (kRemark) {
            for (int j = 0; j < kVectors; ++j)
                _mm512_mask_storeu_epi64(out + 8 * j, lanes[j], _mm512_setzero_si512());
            NoteRow(*markedRows, row, false);
        }
        up2 = up1;
        up1 = mid;
        mid = down1;
        down1 = down2;
    }
}

// MarkCross2Rows with as many vectors as a row of `words` words takes (1 to kMaxRowVectors).
template <bool kPairs, bool kRemark>
[[gnu::target("avx512f")]] void MarkCross2RowsOf(int words, const BitGridView& empty,
                                                 const BitGridView& marks, CellRect in,
                                                 BitRowSet* markedRows,
                                                 const BitRowSet* only = nullptr) {
    static_assert(kMaxRowVectors == 4, "a kernel for every count of vectors");
    switch ((words + 7) / 8) {
        case 1:
            return MarkCross2Rows<1, kPairs, kRemark>(empty, marks, in, markedRows, only);
        case 2:
            return MarkCross2Rows<2, kPairs, kRemark>(empty, marks, in, markedRows, only);
        case 3:
            return MarkCross2Rows<3, kPairs, kRemark>(empty, marks, in, markedRows, only);
        default:
            return MarkCross2Rows<4, kPairs, kRemark>(empty, marks, in, markedRows, only);
    }
}

[[gnu::target("avx512f")]] void MarkCross2Avx512(const BitGridView& empty, const BitGridView& marks,
                                                 CellRect interior, BitRowSet* markedRows,
                                                 bool byPairs) {
    const CellRect in = ClipTo(empty, interior);
    const int words = BitWordsFor(empty.width);
    if (in.col1 >= in.col0 && in.row1 >= in.row0 && words <= kMaxRowWords) {
        (byPairs ? MarkCross2RowsOf<true, false>
                 : MarkCross2RowsOf<false, false>)(words, empty, marks, in, markedRows, nullptr);
        return;
    }
    MarkCross2(empty, marks, interior, markedRows);
}
#endif

}  // namespace

namespace {

// The erosion of a span of columns as a view of the span's words and the word either side of it:
// every cell a mark of the span depends on lies within two cells of it, in that view. A region
// of a wide image spans a few of its rows' words, whose rows the erosion's kernels would
// otherwise read whole.
struct SpanViews {
    BitGridView empty;
    BitGridView marks;
    CellRect interior;
};

SpanViews SpanOf(const BitGridView& empty, const BitGridView& marks, CellRect interior) {
    const CellRect in = ClipTo(empty, interior);
    const int words = BitWordsFor(empty.width);
    if (in.col1 < in.col0 || in.row1 < in.row0) {
        return SpanViews{empty, marks, interior};
    }
    const int first = std::max(in.col0 / kBitsPerWord - 1, 0);
    const int last = std::min(in.col1 / kBitsPerWord + 1, words - 1);
    if (first == 0 && last == words - 1) {
        return SpanViews{empty, marks, interior};
    }
    const int shift = first * kBitsPerWord;
    // Only the span's part holding the view's last word keeps its cells past the width.
    const int width = last == words - 1 ? empty.width - shift : (last - first + 1) * kBitsPerWord;
    return SpanViews{BitGridView{empty.words + first, empty.stride, width, empty.height},
                     BitGridView{marks.words + first, marks.stride, width, marks.height},
                     CellRect{in.col0 - shift, in.row0, in.col1 - shift, in.row1}};
}

}  // namespace

void MarkBitsCross2(const BitGridView& wholeEmpty, const BitGridView& wholeMarks,
                    CellRect wholeInterior, BitRowSet* markedRows, VectorWidth width) {
    const auto [empty, marks, interior] = SpanOf(wholeEmpty, wholeMarks, wholeInterior);
    switch (VectorWidthRuns(width) ? width : VectorWidth::kPortable) {
#if YOL_WIDE_VECTORS
        case VectorWidth::kAvx2:
            MarkCross2Avx2(empty, marks, interior, markedRows);
            return;
        case VectorWidth::kAvx512:
            MarkCross2Avx512(empty, marks, interior, markedRows, false);
            return;
        case VectorWidth::kAvx512Vbmi:
            MarkCross2Avx512(empty, marks, interior, markedRows, true);
            return;
#endif
        default:
            MarkCross2Portable(empty, marks, interior, markedRows);
            return;
    }
}

void RemarkBitsCross2(const BitGridView& empty, const BitGridView& marks, CellRect interior,
                      const BitRowSet& rows, BitRowSet& markedRows, VectorWidth width) {
    // The rows of `rows` a row set can hold within the interior, a word of rows at a time.
    const int row0 = std::max(interior.row0, 0);
    const int row1 = std::min({interior.row1, empty.height - 1, kMaxRowWords * kBitsPerWord - 1});
    if (row0 > row1) {
        return;
    }
    const auto rowsIn = [&](int k) { return rows[k] & SpanMask(k, row0, row1); };
    int first = row1 + 1;
    int last = row0 - 1;
    for (int k = row0 / kBitsPerWord; k <= row1 / kBitsPerWord; ++k) {
        if (const Word held = rowsIn(k); held != 0) {
            first = std::min(first, k * kBitsPerWord + std::countr_zero(held));
            last = k * kBitsPerWord + kBitsPerWord - 1 - std::countl_zero(held);
        }
    }
    if (first > last) {
        return;
    }
#if YOL_WIDE_VECTORS
    const VectorWidth runs = VectorWidthRuns(width) ? width : VectorWidth::kPortable;
    const CellRect in = ClipTo(empty, CellRect{interior.col0, first, interior.col1, last});
    const int rowWords = BitWordsFor(empty.width);
    if ((runs == VectorWidth::kAvx512 || runs == VectorWidth::kAvx512Vbmi) && in.col1 >= in.col0 &&
        rowWords <= kMaxRowWords) {
        (runs == VectorWidth::kAvx512Vbmi
             ? MarkCross2RowsOf<true, true>
             : MarkCross2RowsOf<false, true>)(rowWords, empty, marks, in, &markedRows, &rows);
        return;
    }
#endif
    // Elsewhere each run of rows cleared, in one pass where its rows lie one after another,
    // and marked by the erosion.
    const auto words = static_cast<std::size_t>(BitWordsFor(marks.width));
    const bool packed = static_cast<std::size_t>(marks.stride) == words;
    for (int row = first; row <= last;) {
        const int k = row / kBitsPerWord;
        const Word ahead = rowsIn(k) >> (row % kBitsPerWord);
        if (ahead == 0) {
            row = (k + 1) * kBitsPerWord;
            continue;
        }
        row += std::countr_zero(ahead);
        int end = row;
        while (end < last && HasRow(rows, end + 1)) {
            ++end;
        }
        const auto count = static_cast<std::size_t>(end - row + 1);
        if (packed) {
            std::fill_n(marks.Row(row), count * words, Word{0});
        }
        for (int r = row; r <= end; ++r) {
            if (!packed) {
                std::fill_n(marks.Row(r), words, Word{0});
            }
            NoteRow(markedRows, r, false);
        }
        MarkBitsCross2(empty, marks, CellRect{interior.col0, row, interior.col1, end}, &markedRows,
                       width);
        row = end + 1;
    }
}

namespace {

// Bit i set where byte i of the `count` at `bytes` is 0.
Word ZeroBytesOfFew(const std::uint8_t* bytes, int count) {
    Word word = 0;
    for (int c = 0; c < count; ++c) {
        word |= Word{bytes[c] == 0} << c;
    }
    return word;
}

// Bit i set where byte i of the sixteen at `bytes` is 0: one compare where the processor has it.
Word ZeroBytesOfSixteen(const std::uint8_t* bytes) {
#if defined(__SSE2__)
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return static_cast<Word>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_setzero_si128()))));
#else
    Word low;
    Word high;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + 8, sizeof high);
    return ZeroBytes(low) | ZeroBytes(high) << 8;
#endif
}

// OrBitsOfZeroBytesIn (or, `nonzero`, of the other bytes) of a rect (inside the view) at most a
// word wide: each row's cells become one word from the rect's first byte on, placed across the
// row's words by one shift each way. The crossings of engine A's second layout are tall and
// narrow: the row's own steps are most of the work.
template <bool nonzero>
void OrBitsOfZeroBytesInNarrow(const std::uint8_t* bytes, std::ptrdiff_t byteStride,
                               const std::uint8_t* end, const BitGridView& grid, CellRect box) {
    const int width = box.col1 - box.col0 + 1;
    const int k = box.col0 / kBitsPerWord;
    const int shift = box.col0 % kBitsPerWord;
    const Word cellsMask = width == kBitsPerWord ? kAll : (Word{1} << width) - 1;
    const bool spills = shift + width > kBitsPerWord;
    const int chunks = (width + 15) / 16;
    for (int row = box.row0; row <= box.row1; ++row) {
        const std::uint8_t* const at = bytes + row * byteStride + box.col0;
        Word zeros = 0;
        for (int j = 0; j < chunks; ++j) {
            const std::uint8_t* const chunk = at + 16 * j;
            zeros |= (end - chunk >= 16 ? ZeroBytesOfSixteen(chunk)
                                        : ZeroBytesOfFew(chunk, std::min(width - 16 * j, 16)))
                     << (16 * j);
        }
        zeros = (nonzero ? ~zeros : zeros) & cellsMask;
        Word* const out = grid.Row(row) + k;
        out[0] |= zeros << shift;
        if (spills) {
            out[1] |= zeros >> (kBitsPerWord - shift);
        }
    }
}

#if YOL_WIDE_VECTORS
// OrBitsOfBytesIn of a rect more than a word wide, a word of cells to a masked read of 64 bytes:
// no byte outside the rect is read.
template <bool nonzero>
[[gnu::target("avx512f,avx512bw")]] void OrBitsOfBytesInWide(const std::uint8_t* bytes,
                                                             std::ptrdiff_t byteStride,
                                                             const BitGridView& grid,
                                                             CellRect box) {
    const int k0 = box.col0 / kBitsPerWord;
    const int k1 = box.col1 / kBitsPerWord;
    for (int row = box.row0; row <= box.row1; ++row) {
        const std::uint8_t* const cells = bytes + row * byteStride;
        Word* const out = grid.Row(row);
        for (int k = k0; k <= k1; ++k) {
            const int base = k * kBitsPerWord;
            const Word span =
                SpanMask(k, std::max(box.col0, base), std::min(box.col1, base + kBitsPerWord - 1));
            const __m512i v = _mm512_maskz_loadu_epi8(span, cells + base);
            const Word word = nonzero ? _mm512_mask_test_epi8_mask(span, v, v)
                                      : _mm512_mask_testn_epi8_mask(span, v, v);
            out[k] |= word;
        }
    }
}
#endif

// OrBitsOfZeroBytesIn, or with `nonzero` its other cells.
template <bool nonzero>
void OrBitsOfBytesIn(const std::uint8_t* bytes, std::ptrdiff_t byteStride, const BitGridView& grid,
                     CellRect rect) {
    const CellRect box = ClipToView(grid, rect);
    if (box.col1 < box.col0 || box.row1 < box.row0) {
        return;
    }
    // Sixteen bytes are read at a time, past the rect's cells too, but never past the bytes of
    // the grid's last row.
    const std::uint8_t* const end = bytes + byteStride * grid.height;
    if (box.col1 - box.col0 < kBitsPerWord) {
        OrBitsOfZeroBytesInNarrow<nonzero>(bytes, byteStride, end, grid, box);
        return;
    }
#if YOL_WIDE_VECTORS
    if (__builtin_cpu_supports("avx512bw")) {
        OrBitsOfBytesInWide<nonzero>(bytes, byteStride, grid, box);
        return;
    }
#endif
    const int k0 = box.col0 / kBitsPerWord;
    const int k1 = box.col1 / kBitsPerWord;
    for (int row = box.row0; row <= box.row1; ++row) {
        const std::uint8_t* cells = bytes + row * byteStride;
        Word* out = grid.Row(row);
        for (int k = k0; k <= k1; ++k) {
            const int base = k * kBitsPerWord;
            const int c0 = std::max(box.col0, base);
            const int c1 = std::min(box.col1, base + kBitsPerWord - 1);
            Word word = 0;
            for (int c = c0; c <= c1; c += 16) {
                const std::uint8_t* at = cells + c;
                const Word zeros = end - at >= 16 ? ZeroBytesOfSixteen(at)
                                                  : ZeroBytesOfFew(at, std::min(c1 - c + 1, 16));
                word |= zeros << (c - base);
            }
            // Cells read beyond the rect are dropped.
            out[k] |= (nonzero ? ~word : word) & SpanMask(k, c0, c1);
        }
    }
}

}  // namespace

void BitsOfZeroBytes(const std::uint8_t* bytes, const BitGridView& grid, int row) {
    Word* out = grid.Row(row);
    for (int k = 0; k < BitWordsFor(grid.width); ++k) {
        const int first = k * kBitsPerWord;
        const int cells = std::min(kBitsPerWord, grid.width - first);
        Word word = 0;
        int c = 0;
        for (; c + 8 <= cells; c += 8) {
            Word eight;
            std::memcpy(&eight, bytes + first + c, sizeof eight);
            word |= ZeroBytes(eight) << c;
        }
        for (; c < cells; ++c) {
            word |= Word{bytes[first + c] == 0} << c;
        }
        out[k] = word;
    }
}

void OrBitsOfZeroBytesIn(const std::uint8_t* bytes, std::ptrdiff_t byteStride,
                         const BitGridView& grid, CellRect rect) {
    OrBitsOfBytesIn<false>(bytes, byteStride, grid, rect);
}

void OrBitsOfNonzeroBytesIn(const std::uint8_t* bytes, std::ptrdiff_t byteStride,
                            const BitGridView& grid, CellRect rect) {
    OrBitsOfBytesIn<true>(bytes, byteStride, grid, rect);
}

namespace {

// One stage of the transpose: the j x j blocks off the diagonal of each 2j x 2j block swapped.
// The words of a stage's halves lie together, so each stage is a loop over whole vectors.
template <int j, Word kMask>
[[gnu::always_inline]] inline void TransposeStage(Word a[kBitsPerWord]) {
    for (int base = 0; base < kBitsPerWord; base += 2 * j) {
        for (int k = base; k < base + j; ++k) {
            const Word t = ((a[k] >> j) ^ a[k + j]) & kMask;
            a[k + j] ^= t;
            a[k] ^= t << j;
        }
    }
}

// Bit u of word t becomes bit t of word u.
[[gnu::always_inline]] inline void Transpose64(Word a[kBitsPerWord]) {
    TransposeStage<32, 0x00000000FFFFFFFFULL>(a);
    TransposeStage<16, 0x0000FFFF0000FFFFULL>(a);
    TransposeStage<8, 0x00FF00FF00FF00FFULL>(a);
    TransposeStage<4, 0x0F0F0F0F0F0F0F0FULL>(a);
    TransposeStage<2, 0x3333333333333333ULL>(a);
    TransposeStage<1, 0x5555555555555555ULL>(a);
}

#if YOL_WIDE_VECTORS
// Byte indices of a permute that moves byte j of word i of eight words to byte i of word j
// (`reversed`: to byte 7 - i).
constexpr std::array<std::uint8_t, 64> ByteTurnIndices(bool reversed) {
    std::array<std::uint8_t, 64> at{};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            at[static_cast<std::size_t>(8 * j + (reversed ? 7 - i : i))] =
                static_cast<std::uint8_t>(8 * i + j);
        }
    }
    return at;
}

// Transpose64 of the 64 words in v[0..7] (word 8 i + j in word j of v[i]), a tile of 8 x 8
// cells at a time. The bytes of each eight words are turned over (each word then holds one
// tile, its rows reversed), each tile is turned over by a bit-matrix multiply, the tiles are
// moved to their turned places a word at a time, and the bytes turned back into rows.
[[gnu::target("avx512f,avx512bw,avx512vbmi,gfni"), gnu::always_inline]] inline void TurnOverByTiles(
    __m512i v[8]) {
    static constexpr std::array<std::uint8_t, 64> kTilesOfRows = ByteTurnIndices(true);
    static constexpr std::array<std::uint8_t, 64> kRowsOfTiles = ByteTurnIndices(false);
    const __m512i tilesOfRows = _mm512_loadu_si512(kTilesOfRows.data());
    const __m512i rowsOfTiles = _mm512_loadu_si512(kRowsOfTiles.data());
    // Every byte kept (the unmasked permute leaves a value undefined for a moment, which a
    // compiler warns of).
    constexpr __mmask64 kEveryByte = ~__mmask64{0};
    // Byte b of each word has bit b alone: the multiply by it picks column b of the tile.
    const __m512i unit = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ULL));
    for (int i = 0; i < 8; ++i) {
        const __m512i tiles = _mm512_maskz_permutexvar_epi8(kEveryByte, tilesOfRows, v[i]);
        v[i] = _mm512_gf2p8affine_epi64_epi8(unit, tiles, 0);
    }
    // Word j of vector i to word i of vector j: the off-diagonal blocks of 4, 2 and 1 words of
    // each pair of vectors swapped.
    for (int d = 4; d >= 1; d /= 2) {
        const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
        const __mmask8 upper = _mm512_test_epi64_mask(lane, _mm512_set1_epi64(d));
        // Lane j of the first of a pair takes lane j - d of the second where bit d of j is
        // set; lane j of the second takes lane j + d of the first where it is clear.
        const __m512i lowAt = _mm512_mask_add_epi64(lane, upper, lane, _mm512_set1_epi64(8 - d));
        const __m512i highAt = _mm512_mask_add_epi64(_mm512_add_epi64(lane, _mm512_set1_epi64(d)),
                                                     upper, lane, _mm512_set1_epi64(8));
        for (int p = 0; p < 8; ++p) {
            if ((p & d) != 0) {
                continue;
            }
            const __m512i first = _mm512_permutex2var_epi64(v[p], lowAt, v[p + d]);
            v[p + d] = _mm512_permutex2var_epi64(v[p], highAt, v[p + d]);
            v[p] = first;
        }
    }
    for (int i = 0; i < 8; ++i) {
        v[i] = _mm512_maskz_permutexvar_epi8(kEveryByte, rowsOfTiles, v[i]);
    }
}

// OrTransposed with each block gathered into vectors and turned over by TurnOverByTiles.
[[gnu::target("avx512f,avx512bw,avx512vbmi,gfni")]] void OrTransposedByTiles(
    const BitGridView& columns, const BitGridView& rows, CellRect area) {
    const int cols = std::min(columns.height, rows.width);
    const int height = std::min(columns.width, rows.height);
    if (cols <= 0 || height <= 0) {
        return;
    }
    const int firstCol = std::max(area.col0, 0) / kBitsPerWord;
    const int lastCol = std::min(area.col1, cols - 1) / kBitsPerWord;
    const int firstRow = std::max(area.row0, 0) / kBitsPerWord;
    const int lastRow = std::min(area.row1, height - 1) / kBitsPerWord;
    const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const long long stride = columns.stride;
    // Words from one column's row of words to the next, lane by lane.
    const __m512i laneWords = _mm512_set_epi64(7 * stride, 6 * stride, 5 * stride, 4 * stride,
                                               3 * stride, 2 * stride, stride, 0);
    alignas(64) Word turned[kBitsPerWord];
    // A band of 64 rows at a time: its rows' words stay in the first-level cache while every
    // block of the band is ORed in.
    for (int kw = firstRow; kw <= lastRow; ++kw) {
        for (int kc = firstCol; kc <= lastCol; ++kc) {
            __m512i v[8];
            __m512i any = _mm512_setzero_si512();
            for (int i = 0; i < 8; ++i) {
                const int c = kc * kBitsPerWord + 8 * i;
                // Columns past the last read as clear.
                const __mmask8 inside = _mm512_cmplt_epi64_mask(
                    _mm512_add_epi64(lane, _mm512_set1_epi64(c)), _mm512_set1_epi64(cols));
                const __m512i at = _mm512_add_epi64(laneWords, _mm512_set1_epi64(c * stride + kw));
                v[i] = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), inside, at,
                                                   columns.words, sizeof(Word));
                any = _mm512_or_si512(any, v[i]);
            }
            if (_mm512_test_epi64_mask(any, any) == 0) {
                continue;
            }
            TurnOverByTiles(v);
            for (int i = 0; i < 8; ++i) {
                _mm512_store_si512(turned + 8 * i, v[i]);
            }
            const Word span = SpanMask(kc, 0, rows.width - 1);
            for (int u = 0; u < kBitsPerWord && kw * kBitsPerWord + u < height; ++u) {
                rows.Row(kw * kBitsPerWord + u)[kc] |= turned[u] & span;
            }
        }
    }
}
#endif

// One body for every vector width (the transposes' stages are vectorised as wide as the
// target allows).
[[gnu::always_inline]] inline void OrTransposed(const BitGridView& columns, const BitGridView& rows,
                                                CellRect area) {
    const int cols = std::min(columns.height, rows.width);
    const int height = std::min(columns.width, rows.height);
    if (cols <= 0 || height <= 0) {
        return;
    }
    Word block[kBitsPerWord];
    const int firstCol = std::max(area.col0, 0) / kBitsPerWord;
    const int lastCol = std::min(area.col1, cols - 1) / kBitsPerWord;
    const int firstRow = std::max(area.row0, 0) / kBitsPerWord;
    const int lastRow = std::min(area.row1, height - 1) / kBitsPerWord;
    // A band of 64 rows at a time: its rows' words stay in the first-level cache while every
    // block of the band is ORed in; the columns are read from further out.
    for (int kw = firstRow; kw <= lastRow; ++kw) {
        for (int kc = firstCol; kc <= lastCol; ++kc) {
            Word any = 0;
            for (int t = 0; t < kBitsPerWord; ++t) {
                const int c = kc * kBitsPerWord + t;
                block[t] = c < cols ? columns.Row(c)[kw] : 0;
                any |= block[t];
            }
            if (any == 0) {
                continue;
            }
            Transpose64(block);
            for (int u = 0; u < kBitsPerWord && kw * kBitsPerWord + u < height; ++u) {
                rows.Row(kw * kBitsPerWord + u)[kc] |= block[u] & SpanMask(kc, 0, rows.width - 1);
            }
        }
    }
}

void OrTransposedPortable(const BitGridView& columns, const BitGridView& rows, CellRect area) {
    OrTransposed(columns, rows, area);
}

#if YOL_WIDE_VECTORS
[[gnu::target("avx2")]] void OrTransposedAvx2(const BitGridView& columns, const BitGridView& rows,
                                              CellRect area) {
    OrTransposed(columns, rows, area);
}

[[gnu::target("avx512f")]] void OrTransposedAvx512(const BitGridView& columns,
                                                   const BitGridView& rows, CellRect area) {
    OrTransposed(columns, rows, area);
}
#endif

}  // namespace

void OrTransposedBits(const BitGridView& columns, const BitGridView& rows, CellRect area,
                      VectorWidth width) {
    switch (VectorWidthRuns(width) ? width : VectorWidth::kPortable) {
#if YOL_WIDE_VECTORS
        case VectorWidth::kAvx2:
            OrTransposedAvx2(columns, rows, area);
            return;
        case VectorWidth::kAvx512Vbmi:
            OrTransposedByTiles(columns, rows, area);
            return;
        case VectorWidth::kAvx512:
            OrTransposedAvx512(columns, rows, area);
            return;
#endif
        default:
            OrTransposedPortable(columns, rows, area);
            return;
    }
}

void ClearCountedLineWithinEach(const BitGridView& grid, const CountedLine& line,
                                std::span<const CellRect> clips) {
    for (const CellRect& clip : clips) {
        ClearCountedWithin(grid, line, clip);
    }
}

}  // namespace yolusb::engines
