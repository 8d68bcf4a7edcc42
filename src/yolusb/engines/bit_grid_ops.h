// Occupancy grids of one bit per cell, 64 cells to a word, for the whole-image passes that
// engine A's standard layout runs every frame: a row of 539 cells is nine words, so the cross
// morphology and the outline test work on a word of cells at a time. The byte grids of
// grid_ops.h stay for the engines that carve into bytes; these operations give the same cells.
#pragma once

#include <climits>
#include <cstdint>
#include <span>

#include "yolusb/engines/grid_ops.h"

namespace yolusb::engines {

inline constexpr int kBitsPerWord = 64;
// Widest row the whole-image passes take: 2048 cells.
inline constexpr int kMaxRowWords = 32;

constexpr int BitWordsFor(int width) {
    return (width + kBitsPerWord - 1) / kBitsPerWord;
}

// A width x height window of bit cells, `stride` words per row; bit c % 64 of word c / 64 is
// column c. Bits past the width stay clear.
struct BitGridView {
    std::uint64_t* words;
    int stride;
    int width;
    int height;

    std::uint64_t* Row(int row) const { return words + static_cast<std::ptrdiff_t>(row) * stride; }
    bool Contains(int column, int row) const {
        return column >= 0 && row >= 0 && column < width && row < height;
    }
    bool At(int column, int row) const {
        return (Row(row)[column / kBitsPerWord] >> (column % kBitsPerWord)) & 1u;
    }
    // Cells outside the view read as empty.
    std::uint8_t Get(int column, int row) const {
        return Contains(column, row) && At(column, row) ? 1 : 0;
    }
    void Set(int column, int row) const {
        Row(row)[column / kBitsPerWord] |= std::uint64_t{1} << (column % kBitsPerWord);
    }
    // The eight neighbours of a cell in the outline walk's order, bit d for the neighbour at
    // (column, row) + (-1, +1), (0, +1), (+1, +1), (+1, 0), (+1, -1), (0, -1), (-1, -1),
    // (-1, 0) for d = 0..7; cells outside the view read as empty. Inline: the outline walks
    // ask it at every step.
    std::uint8_t Neighbours(int column, int row) const {
        unsigned below = 0;
        unsigned level = 0;
        unsigned above = 0;
        if (row >= 1 && row + 1 < height && column >= 1 && column + 1 < width) {
            // Inside the view: the three rows read at one word offset and shift.
            const auto first = static_cast<unsigned>(column - 1);
            const unsigned k = first / kBitsPerWord;
            const unsigned shift = first % kBitsPerWord;
            const std::uint64_t* cells = Row(row) + k;
            const auto three = [&](const std::uint64_t* at) {
                std::uint64_t bits = at[0] >> shift;
                if (shift > kBitsPerWord - 3) {
                    bits |= at[1] << (kBitsPerWord - shift);
                }
                return static_cast<unsigned>(bits & 7u);
            };
            below = three(cells + stride);
            level = three(cells);
            above = three(cells - stride);
        } else {
            below = ThreeCells(column, row + 1);
            level = ThreeCells(column, row);
            above = ThreeCells(column, row - 1);
        }
        return static_cast<std::uint8_t>(below | (level >> 2 & 1u) << 3 | (above >> 2 & 1u) << 4 |
                                         (above >> 1 & 1u) << 5 | (above & 1u) << 6 |
                                         (level & 1u) << 7);
    }

  private:
    // Cells column - 1 .. column + 1 of one row as bits 0..2; cells outside the view read as
    // empty.
    unsigned ThreeCells(int column, int row) const {
        if (row < 0 || row >= height) {
            return 0;
        }
        if (column >= 1 && column + 1 < width) {
            const std::uint64_t* cells = Row(row);
            const auto first = static_cast<unsigned>(column - 1);
            const unsigned k = first / kBitsPerWord;
            const unsigned shift = first % kBitsPerWord;
            std::uint64_t bits = cells[k] >> shift;
            if (shift > kBitsPerWord - 3) {
                bits |= cells[k + 1] << (kBitsPerWord - shift);
            }
            return static_cast<unsigned>(bits & 7u);
        }
        unsigned bits = 0;
        for (int i = 0; i < 3; ++i) {
            bits |= static_cast<unsigned>(Get(column - 1 + i, row)) << i;
        }
        return bits;
    }
};

// Sets every cell of the view to `value`; bits past the width stay clear.
void FillBits(const BitGridView& grid, bool value);

// ClearLineWithin on bits: the same cells of the same line, inside `clip` and the view.
void ClearBitLineWithin(const BitGridView& grid, int col0, int row0, int col1, int row1,
                        CellRect clip);

// ClearBitLineWithin for each of the clips (which may overlap), the line set up once.
void ClearBitLineWithinEach(const BitGridView& grid, int col0, int row0, int col1, int row1,
                            std::span<const CellRect> clips);
namespace detail {
class CountedLine;
}
// ClearBitLineWithinEach of a line already counted and prepared (Countable()).
void ClearCountedLineWithinEach(const BitGridView& grid, const detail::CountedLine& line,
                                std::span<const CellRect> clips);

// The cells that lie in one of the column spans and one of the row spans: the crossings of two
// sets of runs. Spans are ascending and disjoint; `nextCol[c]` is the first column span that
// ends at or after column c (colCount past the last), and `nextRow` likewise for rows.
struct SpanPairs {
    const CellSpan* cols;
    const CellSpan* rows;
    const std::uint16_t* nextCol;  // grid width entries
    const std::uint16_t* nextRow;  // grid height entries
    int colCount;
    int rowCount;
};

// Fills `next` (`cells` entries) for ascending, disjoint spans inside 0..cells-1.
void IndexSpans(const CellSpan* spans, int count, int cells, std::uint16_t* next);

// Marks each span that shares no cell with another, of spans in order along their axis (either
// way) that only their neighbours can overlap, as the cells of a side's runs of lights are.
void MarkLoneSpans(const CellSpan* spans, int count, bool* lone);

// ClearBitLineWithin across every pair of `pairs` the line meets, and nowhere else: the line is
// taken span by span along its longer axis, and walked only across the spans of the other axis
// that it reaches there.
void ClearBitLineInPairs(const BitGridView& grid, const SpanPairs& pairs, int col0, int row0,
                         int col1, int row1);

// Beams from one cell to cells that share one row or one column on the far side of the grid,
// as one word of a frame gives them.
inline constexpr int kMaxFanBeams = 16;
struct BeamFan {
    int nearCol;
    int nearRow;
    int farCol[kMaxFanBeams];
    int farRow[kMaxFanBeams];
    int count;
};

// ClearBitLineInPairs for every beam of the fan.
void ClearBitFanInPairs(const BitGridView& grid, const SpanPairs& pairs, const BeamFan& fan);

// Rows first..last of a view outside which every cell is clear; empty when first > last.
struct BitRows {
    int first;
    int last;
};

// The rows of the view that hold a set cell.
BitRows SetBitRows(const BitGridView& grid);

// The whole-image passes below, told that only `rows` hold set cells: they touch only the rows
// the result can reach and return the rows left with set cells.
BitRows ErodeBitsCross(const BitGridView& image, const BitGridView& scratch, BitRows rows);
BitRows DilateBitsCross(const BitGridView& image, const BitGridView& scratch, BitRows rows);
BitRows KeepBitOutline(const BitGridView& image, const BitGridView& scratch, BitRows rows);

// ErodeCrossWhole on bits: set interior cells stay set when their four edge neighbours are set;
// every other cell is cleared. `scratch` has the view's size and needs no clearing.
void ErodeBitsCrossWhole(const BitGridView& image, const BitGridView& scratch);

// DilateCrossWhole on bits: every set interior cell sets itself and its four edge neighbours.
void DilateBitsCrossWhole(const BitGridView& image, const BitGridView& scratch);

// KeepOutline over the whole view: set interior cells with an unset 8-neighbour stay, every
// other cell is cleared.
void KeepBitOutlineWhole(const BitGridView& image, const BitGridView& scratch);

// Whether any cell of `rect` (clipped to the view) is set.
bool AnyBitIn(const BitGridView& grid, CellRect rect);

// FillRect on bits: every cell of `rect` (clipped to the view) set or cleared.
void FillBitRect(const BitGridView& grid, CellRect rect, bool value);

// Sets every cell of `rect` (clipped to `to`) that is set in `from`, a view of the same layout.
void OrBitRect(const BitGridView& from, const BitGridView& to, CellRect rect);

// ErodeCross on bits: marks in `scratch` each cell of `interior` whose four edge neighbours
// (and the cell itself when `withCentre`) are set, then clears every cell of `area` not marked.
// The caller clears `scratch` beforehand. Returns whether a cell of `area` stays set.
bool ErodeBitsCrossIn(const BitGridView& image, const BitGridView& scratch, CellRect interior,
                      CellRect area, bool withCentre);

// KeepOutline on bits: set cells of `interior` with an unset 8-neighbour (cells off the view
// count as unset) are marked in `scratch`, then every cell of `area` not marked is cleared.
// Returns whether a cell of `area` stays set.
bool KeepBitOutlineIn(const BitGridView& image, const BitGridView& scratch, CellRect interior,
                      CellRect area);

// Tallest rect ErodeThenKeepOutlineIn takes.
inline constexpr int kMaxHeldRectRows = 1024;

// The rows of a rect while the held passes run over it, a word each for its cells and for a
// pass's marks. An engine keeps them with its grids: a frame's passes take nothing from the
// stack of the thread that runs them.
struct HeldRows {
    std::uint64_t cells[kMaxHeldRectRows];
    std::uint64_t marks[kMaxHeldRectRows];
};

// Whether ErodeThenKeepOutlineIn takes `rect`: inside the view, at most 64 cells wide and
// kMaxHeldRectRows high.
bool HeldRectFits(const BitGridView& image, CellRect rect);

// ErodeBitsCrossIn(image, scratch, Shrunk(rect), rect, true) `erosions` times, then
// KeepBitOutlineIn(image, scratch, Shrunk(rect), rect): the same cells, the rect's rows held a
// word each while every pass runs over them, so that the passes read and write the image once.
// Those calls read and write no cell outside the rect, nor does this. Returns the rows of the
// rect outside which none of its cells stays set, none (first > last) when no cell does. The
// rect must fit (HeldRectFits). `rows` holds the rect's rows meanwhile.
BitRows ErodeThenKeepOutlineIn(const BitGridView& image, CellRect rect, int erosions,
                               HeldRows& rows);

// Whether ErodeThenKeepOutlineInEach takes `rects`: their bounding box inside the view, at most
// 64 cells wide and kMaxHeldRectRows high.
bool HeldRectsFit(const BitGridView& image, std::span<const CellRect> rects);

// For rects that may share cells: each pass in turn, ErodeBitsCrossIn(image, scratch,
// Shrunk(rect), rect, true) `erosions` times and then KeepBitOutlineIn(image, scratch,
// Shrunk(rect), rect), over each rect in order into one scratch cleared before the pass, as
// the calls would go; a rect not `held` is passed by, and one a pass leaves clear is held no
// more. The same cells as those calls, the rows of the rects' bounding box held a word each.
// The rects must fit (HeldRectsFit). `rows` holds the box's rows meanwhile.
void ErodeThenKeepOutlineInEach(const BitGridView& image, std::span<const CellRect> rects,
                                std::span<bool> held, int erosions, HeldRows& rows);

// A set of rows of a view, bit r % 64 of word r / 64 for row r.
using BitRowSet = std::uint64_t[kMaxRowWords];

// TraceOutlines on bits: the same blobs in the same order; rows with no unvisited set cell are
// passed over a word at a time. `visited` is cleared by the caller. An outline shorter than
// `minLength` cells is walked (its cells marked) but makes no blob. Given `rows`, the scan
// visits only those rows: the caller knows that no other row of the scan holds a set cell.
int TraceBitOutlines(const BitGridView& image, const BitGridView& visited, CellRect scan,
                     std::span<BlobRecord> blobs, int count, int minLength = 1,
                     const BitRowSet* rows = nullptr);

// Whether this build has the wider vector copies of the hottest loops (x86-64, GCC or Clang),
// chosen at run time by what the processor runs (VectorWidthRuns).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define YOL_WIDE_VECTORS 1
#else
#define YOL_WIDE_VECTORS 0
#endif

// The vector instructions a pass may use: the portable ones every x86-64 (or other) processor
// runs, or the wider ones of the processors that have them. kAvx512Vbmi is AVX-512 with its byte
// permutes, its shifts of word pairs (VBMI, VBMI2) and its 8 x 8 bit-matrix multiply (GFNI): the
// passes that use those have a plain AVX-512 form too, for processors without them.
enum class VectorWidth { kPortable, kAvx2, kAvx512, kAvx512Vbmi };
// Whether this processor runs a width (the portable one always).
bool VectorWidthRuns(VectorWidth width);
// The widest width this processor runs.
VectorWidth WidestVectors();

// The set bits of `count` words: in one instruction a word where the processor has it (every one
// with the wider vectors does), rather than the library's routine this build would call.
int CountSetBits(const std::uint64_t* words, int count);

// MarkEmptyCross2 on bits, where a set cell stands for an empty byte: marks in `marks` each cell
// of `interior` (clipped to the view) whose eight cells at distance 1 and 2 along its row and
// column are set (cells off the view count as set). Marks are only added; each row given a
// mark is added to `markedRows` when given. Every vector width gives the same marks.
void MarkBitsCross2(const BitGridView& empty, const BitGridView& marks, CellRect interior,
                    BitRowSet* markedRows = nullptr, VectorWidth width = WidestVectors());

// MarkBitsCross2 again on the rows of `rows` within `interior` (`marks` the size of `empty`):
// each such row of `marks` is written afresh, its cells outside the interior clear, and is put
// in `markedRows` when it has a mark and taken out when not. Other rows are left as they are.
// Every vector width gives the same marks.
void RemarkBitsCross2(const BitGridView& empty, const BitGridView& marks, CellRect interior,
                      const BitRowSet& rows, BitRowSet& markedRows,
                      VectorWidth width = WidestVectors());

// A row of up to kMaxRowWords words between as many clear words on either side, so that it can
// be read moved by up to its own width either way.
struct PaddedBitRow {
    std::uint64_t words[3 * kMaxRowWords];
    std::uint64_t* Row() { return words + kMaxRowWords; }
    const std::uint64_t* Row() const { return words + kMaxRowWords; }
};

// Rows padded as PaddedBitRow pads one, each row's clear words after it being the next row's
// before it.
template <int kRows>
struct PaddedBitRows {
    std::uint64_t words[(2 * kRows + 1) * kMaxRowWords];
    std::uint64_t* Row(int i) { return words + (2 * i + 1) * kMaxRowWords; }
    const std::uint64_t* Row(int i) const { return words + (2 * i + 1) * kMaxRowWords; }
};

// dst |= the padded row at `src` (kMaxRowWords clear words either side) moved `shift` cells
// toward higher cells (negative: toward lower), over `words` words; cells moved past either end
// are dropped. Inline: the shape carve calls it for every cell of every shape's line.
inline void OrShiftedBits(std::uint64_t* dst, const std::uint64_t* src, int words, int shift) {
    // shift = 64 q + b with 0 <= b < 64; dst word k takes src words k - q and k - q - 1.
    const int q = shift >= 0 ? shift / kBitsPerWord : -((kBitsPerWord - 1 - shift) / kBitsPerWord);
    if (q >= words || q < -words) {
        return;
    }
    const int b = shift - q * kBitsPerWord;
    const std::uint64_t* from = src - q;
    if (b == 0) {
        for (int k = 0; k < words; ++k) {
            dst[k] |= from[k];
        }
        return;
    }
    const int back = kBitsPerWord - b;
    for (int k = 0; k < words; ++k) {
        dst[k] |= from[k] << b | from[k - 1] >> back;
    }
}

inline void OrShiftedBits(std::uint64_t* dst, const PaddedBitRow& src, int words, int shift) {
    OrShiftedBits(dst, src.Row(), words, shift);
}

// A padded source row ORed into destination rows firstRow..lastRow, moved `shift` cells at the
// first and `shiftStep` more after each row whose error term is not negative: the cells of a
// line that takes one step along the rows at a time (a clipped walk along them).
struct ShiftedRowWalk {
    const std::uint64_t* source;  // kMaxRowWords clear words either side
    std::uint64_t* moved;         // kMaxRowWords words of room: the source as moved at a row
    int firstRow;
    int lastRow;
    int shift;
    int shiftStep;
    int error;
    int errorMove;  // added after a row that moves the shift
    int errorStay;
};

// Every walk's rows ORed into `dst` (rows outside it are dropped), a destination row at a time
// over all the walks, so that each row is read and written once however many walks cross it.
// The walks are moved on to their ends. A width the processor does not run falls back to the
// portable one; every width gives the same bits.
void OrShiftedRowWalks(const BitGridView& dst, std::span<ShiftedRowWalk> walks,
                       VectorWidth width = WidestVectors());

// OrShiftedRowWalks written over `dst`: each row of the view ends up holding the OR of the
// walks' rows there alone (nothing where no walk reaches), with no clearing beforehand.
void DrawShiftedRowWalks(const BitGridView& dst, std::span<ShiftedRowWalk> walks,
                         VectorWidth width = WidestVectors());

// ORs into `rows` the transpose of `columns`: cell (c, r) of `rows` is set where cell (r, c) of
// `columns` is; cells of `columns` that fall outside `rows` are dropped. Only the blocks of 64
// by 64 cells of `rows` that meet `area` are written. Every vector width gives the same bits.
void OrTransposedBits(const BitGridView& columns, const BitGridView& rows,
                      CellRect area = CellRect{0, 0, INT_MAX, INT_MAX},
                      VectorWidth width = WidestVectors());

// Bit i set where byte i of `eight` (in memory order on a little-endian processor) is 0.
inline std::uint64_t ZeroBytes(std::uint64_t eight) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    // High bit of each byte: set exactly where the byte is 0 (no carries between bytes).
    const std::uint64_t high = ~(((eight & kLow7) + kLow7) | eight | kLow7);
    // Gathers the eight high bits into the top byte, byte i's to bit 56 + i.
    return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

// Row `row` of `grid` set where the `width` bytes at `bytes` are 0 (bits past the width clear).
void BitsOfZeroBytes(const std::uint8_t* bytes, const BitGridView& grid, int row);

// Sets each cell of `rect` (within the view) whose byte is 0, the bytes `byteStride` a row and
// as many rows as the view.
void OrBitsOfZeroBytesIn(const std::uint8_t* bytes, std::ptrdiff_t byteStride,
                         const BitGridView& grid, CellRect rect);
// Sets each cell of `rect` whose byte is not 0, as OrBitsOfZeroBytesIn.
void OrBitsOfNonzeroBytesIn(const std::uint8_t* bytes, std::ptrdiff_t byteStride,
                            const BitGridView& grid, CellRect rect);

}  // namespace yolusb::engines
