// Occupancy-grid operations shared by the engines that carve beams out of a grid of byte cells:
// line drawing, cross-shaped morphology, outline extraction and outline tracing into blobs.
// Every operation stays inside the view it is given, whatever coordinates it is handed.
#pragma once

#include <cstdint>
#include <span>

namespace yolusb::engines {

// A width x height window of byte cells with the given row stride.
struct GridView {
    std::uint8_t* cells;
    int stride;
    int width;
    int height;

    std::uint8_t& At(int column, int row) const { return cells[row * stride + column]; }
    bool Contains(int column, int row) const {
        return column >= 0 && row >= 0 && column < width && row < height;
    }
    // Cells outside the view read as empty.
    std::uint8_t Get(int column, int row) const {
        return Contains(column, row) ? At(column, row) : 0;
    }
    void Set(int column, int row) const { At(column, row) = 1; }
};

// Inclusive rectangle of cells; empty when col1 < col0 or row1 < row0.
struct CellRect {
    int col0;
    int row0;
    int col1;
    int row1;
};

// Whether two rects share a cell.
inline bool Overlap(CellRect a, CellRect b) {
    return a.col0 <= b.col1 && b.col0 <= a.col1 && a.row0 <= b.row1 && b.row0 <= a.row1;
}

// Overlap as 0 or 1 worked out with no branch, for loops that try many rects whose answers
// follow no pattern.
inline int OverlapBit(CellRect a, CellRect b) {
    return static_cast<int>(a.col0 <= b.col1) & static_cast<int>(b.col0 <= a.col1) &
           static_cast<int>(a.row0 <= b.row1) & static_cast<int>(b.row0 <= a.row1);
}

// Inclusive span of cells along one axis.
struct CellSpan {
    std::int32_t first;
    std::int32_t last;
};

#pragma pack(push, 1)
struct BlobRecord {
    std::int32_t minX;
    std::int32_t minY;
    std::int32_t maxX;
    std::int32_t maxY;
    std::int32_t sumX;
    std::int32_t sumY;
    std::int32_t count;

    std::int32_t Area() const { return (maxX - minX) * (maxY - minY); }
};
#pragma pack(pop)
static_assert(sizeof(BlobRecord) == 28);

// Sets every cell of `rect` (clipped to the view) to `value`.
void FillRect(const GridView& grid, CellRect rect, std::uint8_t value);
inline CellRect WholeView(const GridView& grid) {
    return CellRect{0, 0, grid.width - 1, grid.height - 1};
}
// `rect` without its outermost rows and columns.
inline CellRect Shrunk(CellRect rect) {
    return CellRect{rect.col0 + 1, rect.row0 + 1, rect.col1 - 1, rect.row1 - 1};
}

// Clears the 8-connected line between the two cells, both ends included; cells off the view
// are skipped.
void ClearLine(const GridView& grid, int col0, int row0, int col1, int row1);

// The cells of that same line that lie inside `clip` (and the view), and no others. The walk
// covers only the steps whose cells lie inside the clip, so a caller that reads only part of
// the grid pays only for that part, and a line that misses the clip costs next to nothing.
void ClearLineWithin(const GridView& grid, int col0, int row0, int col1, int row1, CellRect clip);

// The same walk as ClearLineWithin, adding `delta` to each cell with 8-bit wrap-around instead
// of clearing it: a line added and later subtracted (delta 255) touches the same cells.
void AddLineWithin(const GridView& grid, int col0, int row0, int col1, int row1, CellRect clip,
                   std::uint8_t delta);

// Erosion with the cross: marks in `scratch` each cell of `interior` whose four edge neighbours
// (and the cell itself when `withCentre`) are set, then clears every cell of `area` not marked.
// The caller clears `scratch` beforehand.
void ErodeCross(const GridView& image, const GridView& scratch, CellRect interior, CellRect area,
                bool withCentre);

// ErodeCross over the whole view without the centre, with the same result; `scratch` (the
// view's size) needs no clearing, since each of its cells that is read is written first.
void ErodeCrossWhole(const GridView& image, const GridView& scratch);

// Erosion of the empty cells with the cross of reach two: marks in `scratch` each cell of
// `interior` whose eight cells at distance 1 and 2 along its row and column are all 0 (cells
// off the view count as 0; the cell itself is not tested). Marks are only set: the caller clears
// `scratch` beforehand.
void MarkEmptyCross2(const GridView& image, const GridView& scratch, CellRect interior);

// Dilation with the cross: each set cell of `interior` marks itself and its four edge
// neighbours in `scratch`, then every marked cell of `area` is set.
void DilateCross(const GridView& image, const GridView& scratch, CellRect interior, CellRect area);

// DilateCross over the whole view from its interior cells, with the same result; `scratch`
// needs no clearing.
void DilateCrossWhole(const GridView& image, const GridView& scratch);

// Keeps only outline cells: set cells of `interior` with an unset 8-neighbour stay, every other
// cell of `area` is cleared.
void KeepOutline(const GridView& image, const GridView& scratch, CellRect interior, CellRect area);

// Traces outlines found by scanning rows from `scan.row1` up to `scan.row0` and columns from
// `scan.col0` to `scan.col1`; `visited` (cleared by the caller) marks cells already seen. New
// blobs are appended at `blobs[count]` while room lasts; returns the new count. An outline
// shorter than `minLength` cells is walked (its cells marked) but makes no blob.
int TraceOutlines(const GridView& image, const GridView& visited, CellRect scan,
                  std::span<BlobRecord> blobs, int count, int minLength = 1);

// Largest bounding-box area first; blobs of equal area keep their order.
void SortBlobsByArea(std::span<BlobRecord> blobs);

// The first `count` blobs of that same order, in place; the rest follow in no set order.
void SortLargestBlobs(std::span<BlobRecord> blobs, std::size_t count);

}  // namespace yolusb::engines
