#include "yolusb/engines/grid_ops.h"

#include "yolusb/engines/line_walk.h"
#include "yolusb/engines/outline_trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace yolusb::engines {

namespace {

CellRect Clip(const GridView& grid, CellRect rect) {
    return CellRect{std::max(rect.col0, 0), std::max(rect.row0, 0),
                    std::min(rect.col1, grid.width - 1), std::min(rect.row1, grid.height - 1)};
}

// Outline directions: (column step, row step), turning one way round the cell.
using detail::kDirCol;
using detail::kDirRow;

}  // namespace

void FillRect(const GridView& grid, CellRect rect, std::uint8_t value) {
    const CellRect r = Clip(grid, rect);
    if (r.col1 < r.col0) {
        return;
    }
    for (int row = r.row0; row <= r.row1; ++row) {
        std::memset(&grid.At(r.col0, row), value, static_cast<std::size_t>(r.col1 - r.col0 + 1));
    }
}

namespace {

// Bresenham along the longer axis: `major` steps of `majorStep` bytes, a further `minorStep`
// bytes when the error term is not negative. Both ends lie inside the view.
void ClearLineInside(std::uint8_t* cell, int major, int minor, std::ptrdiff_t majorStep,
                     std::ptrdiff_t minorStep) {
    int error = 2 * minor - major;
    const int up = 2 * (minor - major);
    const int across = 2 * minor;
    for (int i = 0; i <= major; ++i) {
        *cell = 0;
        if (error >= 0) {
            cell += minorStep;
            error += up;
        } else {
            error += across;
        }
        cell += majorStep;
    }
}

// The same walk for a line with an end off the view: each cell is checked.
void ClearLineChecked(const GridView& grid, int col, int row, int major, int minor, int colStep,
                      int rowStep, bool alongColumns) {
    int error = 2 * minor - major;
    for (int i = 0; i <= major; ++i) {
        if (grid.Contains(col, row)) {
            grid.At(col, row) = 0;
        }
        if (error >= 0) {
            (alongColumns ? row : col) += alongColumns ? rowStep : colStep;
            error += 2 * (minor - major);
        } else {
            error += 2 * minor;
        }
        (alongColumns ? col : row) += alongColumns ? colStep : rowStep;
    }
}

// The rows of `rect` whose cells have all four edge neighbours inside the view.
CellRect InnerRing(const GridView& grid, CellRect rect) {
    return CellRect{std::max(rect.col0, 1), std::max(rect.row0, 1),
                    std::min(rect.col1, grid.width - 2), std::min(rect.row1, grid.height - 2)};
}

// Clears every cell of `area` whose scratch cell is 0.
void KeepMarked(const GridView& image, const GridView& scratch, CellRect area) {
    const CellRect all = Clip(image, area);
    for (int row = all.row0; row <= all.row1; ++row) {
        std::uint8_t* __restrict cells = &image.At(0, row);
        const std::uint8_t* __restrict marks = &scratch.At(0, row);
        for (int col = all.col0; col <= all.col1; ++col) {
            cells[col] = static_cast<std::uint8_t>(cells[col] & -(marks[col] != 0));
        }
    }
}

// A line is walked along its longer axis, from the end with the smaller coordinate on that axis.
struct OrientedLine {
    bool alongColumns;
    int major;  // steps along the longer axis
    int minor;  // cells moved across it
};

inline OrientedLine OrientLine(int& col0, int& row0, int& col1, int& row1) {
    const int dCol = std::abs(col1 - col0);
    const int dRow = std::abs(row1 - row0);
    const bool alongColumns = dCol >= dRow;
    if (alongColumns ? col0 > col1 : row0 > row1) {
        std::swap(col0, col1);
        std::swap(row0, row1);
    }
    return {alongColumns, alongColumns ? dCol : dRow, alongColumns ? dRow : dCol};
}

}  // namespace

void ClearLine(const GridView& grid, int col0, int row0, int col1, int row1) {
    const auto [alongColumns, major, minor] = OrientLine(col0, row0, col1, row1);
    const int colStep = col1 >= col0 ? 1 : -1;
    const int rowStep = row1 >= row0 ? 1 : -1;
    if (grid.Contains(col0, row0) && grid.Contains(col1, row1)) {
        const std::ptrdiff_t colBytes = colStep;
        const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(rowStep) * grid.stride;
        ClearLineInside(&grid.At(col0, row0), major, minor, alongColumns ? colBytes : rowBytes,
                        alongColumns ? rowBytes : colBytes);
    } else {
        ClearLineChecked(grid, col0, row0, major, minor, colStep, rowStep, alongColumns);
    }
}

namespace {

// Floor of a / b for b > 0.
long FloorDiv(long a, long b) {
    return a >= 0 ? a / b : -((b - 1 - a) / b);
}

// Narrows the steps [first, last] of a walk of `major` steps that moves `minor` times across to
// those after which the count of moves lies in [lo, hi]. That count is
// floor((2 minor i + major) / (2 major)) after i steps and never decreases.
void NarrowToMoves(long major, long minor, long lo, long hi, long& first, long& last) {
    if (minor == 0 || major == 0) {
        if (lo > 0 || hi < 0) {
            first = last + 1;
        }
        return;
    }
    // moves(i) >= lo  <=>  2 minor i >= 2 major lo - major
    first = std::max(first, -FloorDiv(major - 2 * major * lo, 2 * minor));
    // moves(i) <= hi  <=>  2 minor i <= 2 major (hi + 1) - major - 1
    last = std::min(last, FloorDiv(2 * major * (hi + 1) - major - 1, 2 * minor));
}

}  // namespace

namespace detail {

ClippedWalk PlanClippedWalk(int col0, int row0, int col1, int row1, CellRect box) {
    const auto [alongColumns, major, minor] = OrientLine(col0, row0, col1, row1);
    const int minorStep = (alongColumns ? row1 >= row0 : col1 >= col0) ? 1 : -1;
    const int majorStart = alongColumns ? col0 : row0;
    const int minorStart = alongColumns ? row0 : col0;
    const int clipMajor0 = alongColumns ? box.col0 : box.row0;
    const int clipMajor1 = alongColumns ? box.col1 : box.row1;
    const int clipMinor0 = alongColumns ? box.row0 : box.col0;
    const int clipMinor1 = alongColumns ? box.row1 : box.col1;
    // Steps i = first..last put the major coordinate inside the clip...
    long first = std::max(0L, static_cast<long>(clipMajor0) - majorStart);
    long last = std::min(static_cast<long>(major), static_cast<long>(clipMajor1) - majorStart);
    // ...and, since the minor coordinate moves one way only, a run of them the minor one too.
    const long lo = minorStep > 0 ? clipMinor0 - minorStart : minorStart - clipMinor1;
    const long hi = minorStep > 0 ? clipMinor1 - minorStart : minorStart - clipMinor0;
    NarrowToMoves(major, minor, lo, hi, first, last);
    if (first > last) {
        return ClippedWalk{alongColumns, 0, 0, -1, minorStep, 0, 0, 0};
    }
    // The walk keeps its error term in [2 minor - 2 major, 2 minor), so after i steps it has moved
    // floor((2 minor i + major) / (2 major)) times across; a zero-length line never moves. The
    // terms stay within a few times the grid's size, so 32 bits hold them.
    const long moves =
        major == 0 ? 0 : (2L * minor * first + major) / (2L * static_cast<long>(major));
    const long error = 2L * minor - major + 2L * minor * first - 2L * major * moves;
    const int majorAt = majorStart + static_cast<int>(first);
    const int minorAt = minorStart + static_cast<int>(moves) * minorStep;
    return ClippedWalk{alongColumns,
                       alongColumns ? majorAt : minorAt,
                       alongColumns ? minorAt : majorAt,
                       static_cast<int>(last - first),
                       minorStep,
                       static_cast<int>(error),
                       2 * (minor - major),
                       2 * minor};
}

}  // namespace detail

namespace {

// Applies `op` to every cell of the clipped walk.
template <class Op>
void WalkWithin(const GridView& grid, int col0, int row0, int col1, int row1, CellRect clip,
                Op op) {
    const CellRect box = Clip(grid, clip);
    if (box.col1 < box.col0 || box.row1 < box.row0) {
        return;
    }
    const detail::ClippedWalk w = detail::PlanClippedWalk(col0, row0, col1, row1, box);
    if (w.steps < 0) {
        return;
    }
    const std::ptrdiff_t majorBytes = w.alongColumns ? 1 : grid.stride;
    const std::ptrdiff_t minorBytes = w.alongColumns ? grid.stride : 1;
    // Branch-free steps: whether a step moves across is as good as random for most slopes.
    std::uint8_t* cell = &grid.At(w.col, w.row);
    const std::ptrdiff_t stepMove = majorBytes + w.minorStep * minorBytes;
    const std::ptrdiff_t stepStay = majorBytes;
    int err = w.error;
    for (int k = w.steps; k > 0; --k) {
        op(*cell);
        const bool move = err >= 0;
        cell += move ? stepMove : stepStay;
        err += move ? w.errorMove : w.errorStay;
    }
    op(*cell);  // the last cell: no step past it, which could leave the grid
}

}  // namespace

void ClearLineWithin(const GridView& grid, int col0, int row0, int col1, int row1, CellRect clip) {
    WalkWithin(grid, col0, row0, col1, row1, clip, [](std::uint8_t& cell) { cell = 0; });
}

void AddLineWithin(const GridView& grid, int col0, int row0, int col1, int row1, CellRect clip,
                   std::uint8_t delta) {
    WalkWithin(grid, col0, row0, col1, row1, clip,
               [delta](std::uint8_t& cell) { cell = static_cast<std::uint8_t>(cell + delta); });
}

void ErodeCross(const GridView& image, const GridView& scratch, CellRect interior, CellRect area,
                bool withCentre) {
    // A cell on the view's border lacks a neighbour and is never marked.
    const CellRect in = InnerRing(image, interior);
    for (int row = in.row0; row <= in.row1; ++row) {
        const std::uint8_t* __restrict up = &image.At(0, row - 1);
        const std::uint8_t* __restrict mid = &image.At(0, row);
        const std::uint8_t* __restrict down = &image.At(0, row + 1);
        std::uint8_t* __restrict marks = &scratch.At(0, row);
        const std::uint8_t centre = withCentre ? 1 : 0;
        for (int col = in.col0; col <= in.col1; ++col) {
            const bool set = (mid[col - 1] != 0) & (mid[col + 1] != 0) & (up[col] != 0) &
                             (down[col] != 0) & ((mid[col] != 0) | !centre);
            marks[col] = static_cast<std::uint8_t>(marks[col] | set);
        }
    }
    KeepMarked(image, scratch, area);
}

void ErodeCrossWhole(const GridView& image, const GridView& scratch) {
    const int w = image.width;
    const int h = image.height;
    if (w <= 0 || h <= 0) {
        return;
    }
    // Marks first, for all rows, since clearing a row changes its neighbours' tests.
    for (int row = 1; row < h - 1; ++row) {
        const std::uint8_t* __restrict up = &image.At(0, row - 1);
        const std::uint8_t* __restrict mid = &image.At(0, row);
        const std::uint8_t* __restrict down = &image.At(0, row + 1);
        std::uint8_t* __restrict marks = &scratch.At(0, row);
        for (int col = 1; col < w - 1; ++col) {
            marks[col] = static_cast<std::uint8_t>((mid[col - 1] != 0) & (mid[col + 1] != 0) &
                                                   (up[col] != 0) & (down[col] != 0));
        }
    }
    // Cells on the view's border lack a neighbour and are always cleared.
    std::memset(&image.At(0, 0), 0, static_cast<std::size_t>(w));
    std::memset(&image.At(0, h - 1), 0, static_cast<std::size_t>(w));
    for (int row = 1; row < h - 1; ++row) {
        std::uint8_t* __restrict cells = &image.At(0, row);
        const std::uint8_t* __restrict marks = &scratch.At(0, row);
        cells[0] = 0;
        cells[w - 1] = 0;
        for (int col = 1; col < w - 1; ++col) {
            cells[col] = static_cast<std::uint8_t>(cells[col] & -(marks[col] != 0));
        }
    }
}

void MarkEmptyCross2(const GridView& image, const GridView& scratch, CellRect interior) {
    const CellRect in = Clip(image, interior);
    const auto empty = [&](int col, int row) { return image.Get(col, row) == 0; };
    for (int row = in.row0; row <= in.row1; ++row) {
        std::uint8_t* __restrict marks = &scratch.At(0, row);
        const bool rowsInside = row >= 2 && row <= image.height - 3;
        const std::uint8_t* __restrict up2 = rowsInside ? &image.At(0, row - 2) : nullptr;
        const std::uint8_t* __restrict up1 = rowsInside ? &image.At(0, row - 1) : nullptr;
        const std::uint8_t* __restrict mid = &image.At(0, row);
        const std::uint8_t* __restrict down1 = rowsInside ? &image.At(0, row + 1) : nullptr;
        const std::uint8_t* __restrict down2 = rowsInside ? &image.At(0, row + 2) : nullptr;
        int col = in.col0;
        // Cells near the view's edge read their missing neighbours as 0.
        const auto checked = [&](int c) {
            const bool set = empty(c - 1, row) && empty(c + 1, row) && empty(c, row - 1) &&
                             empty(c, row + 1) && empty(c - 2, row) && empty(c + 2, row) &&
                             empty(c, row - 2) && empty(c, row + 2);
            marks[c] = static_cast<std::uint8_t>(marks[c] | set);
        };
        if (!rowsInside) {
            for (; col <= in.col1; ++col)
                checked(col);
            continue;
        }
        for (; col <= in.col1 && col < 2; ++col)
            checked(col);
        const int fastLast = std::min(in.col1, image.width - 3);
        for (; col <= fastLast; ++col) {
            const std::uint8_t any = static_cast<std::uint8_t>(
                mid[col - 2] | mid[col - 1] | mid[col + 1] | mid[col + 2] | up2[col] | up1[col] |
                down1[col] | down2[col]);
            marks[col] = static_cast<std::uint8_t>(marks[col] | (any == 0));
        }
        for (; col <= in.col1; ++col)
            checked(col);
    }
}

void DilateCross(const GridView& image, const GridView& scratch, CellRect interior, CellRect area) {
    // Gathered per target cell: a target is marked when a set source cell of `interior` is the
    // cell itself or one of its four edge neighbours.
    const CellRect in = Clip(image, interior);
    if (in.col0 <= in.col1) {
        auto source = [&](const std::uint8_t* src, int col) {
            return col >= in.col0 && col <= in.col1 && src[col] != 0;
        };
        for (int row = std::max(in.row0 - 1, 0); row <= std::min(in.row1 + 1, image.height - 1);
             ++row) {
            std::uint8_t* __restrict dst = &scratch.At(0, row);
            for (int sourceRow : {row - 1, row + 1}) {
                if (sourceRow < in.row0 || sourceRow > in.row1) {
                    continue;
                }
                const std::uint8_t* __restrict src = &image.At(0, sourceRow);
                for (int col = in.col0; col <= in.col1; ++col) {
                    dst[col] = static_cast<std::uint8_t>(dst[col] | (src[col] != 0));
                }
            }
            if (row < in.row0 || row > in.row1) {
                continue;
            }
            const std::uint8_t* __restrict src = &image.At(0, row);
            const int first = std::max(in.col0 - 1, 0);
            const int last = std::min(in.col1 + 1, image.width - 1);
            for (int col = first; col <= last; ++col) {
                if (col == in.col0 + 1 && in.col0 + 1 <= in.col1 - 1) {
                    // Every source of these targets lies inside `interior`.
                    for (; col <= in.col1 - 1; ++col) {
                        dst[col] = static_cast<std::uint8_t>(
                            dst[col] | ((src[col - 1] | src[col] | src[col + 1]) != 0));
                    }
                    --col;
                    continue;
                }
                const bool set = source(src, col - 1) || source(src, col) || source(src, col + 1);
                dst[col] = static_cast<std::uint8_t>(dst[col] | set);
            }
        }
    }
    const CellRect all = Clip(image, area);
    for (int row = all.row0; row <= all.row1; ++row) {
        std::uint8_t* __restrict cells = &image.At(0, row);
        const std::uint8_t* __restrict marks = &scratch.At(0, row);
        for (int col = all.col0; col <= all.col1; ++col) {
            cells[col] = static_cast<std::uint8_t>(cells[col] | (marks[col] != 0));
        }
    }
}

void DilateCrossWhole(const GridView& image, const GridView& scratch) {
    const int w = image.width;
    const int h = image.height;
    // Only interior cells (rows 1..h-2, columns 1..w-2) spread.
    auto source = [&](int col, int row) {
        return row >= 1 && row <= h - 2 && col >= 1 && col <= w - 2 && image.At(col, row) != 0;
    };
    auto markOf = [&](int col, int row) {
        return static_cast<std::uint8_t>(source(col, row) || source(col - 1, row) ||
                                         source(col + 1, row) || source(col, row - 1) ||
                                         source(col, row + 1));
    };
    for (int row = 0; row < h; ++row) {
        std::uint8_t* __restrict marks = &scratch.At(0, row);
        if (row < 2 || row > h - 3) {
            for (int col = 0; col < w; ++col) {
                marks[col] = markOf(col, row);
            }
            continue;
        }
        // Every source of columns 2..w-3 of this row is an interior cell.
        const std::uint8_t* __restrict up = &image.At(0, row - 1);
        const std::uint8_t* __restrict mid = &image.At(0, row);
        const std::uint8_t* __restrict down = &image.At(0, row + 1);
        for (int col = 0; col < std::min(2, w); ++col) {
            marks[col] = markOf(col, row);
        }
        for (int col = 2; col <= w - 3; ++col) {
            marks[col] = static_cast<std::uint8_t>(
                (mid[col - 1] | mid[col] | mid[col + 1] | up[col] | down[col]) != 0);
        }
        for (int col = std::max(w - 2, 2); col < w; ++col) {
            marks[col] = markOf(col, row);
        }
    }
    for (int row = 0; row < h; ++row) {
        std::uint8_t* __restrict cells = &image.At(0, row);
        const std::uint8_t* __restrict marks = &scratch.At(0, row);
        for (int col = 0; col < w; ++col) {
            cells[col] = static_cast<std::uint8_t>(cells[col] | marks[col]);
        }
    }
}

void KeepOutline(const GridView& image, const GridView& scratch, CellRect interior, CellRect area) {
    const CellRect in = Clip(image, interior);
    const CellRect ring = InnerRing(image, in);
    if (ring.col0 == in.col0 && ring.row0 == in.row0 && ring.col1 == in.col1 &&
        ring.row1 == in.row1) {
        // Every neighbour lies inside the view: whole rows at a time, which the compiler can
        // vectorise.
        for (int row = in.row0; row <= in.row1; ++row) {
            const std::uint8_t* __restrict up = &image.At(0, row - 1);
            const std::uint8_t* __restrict mid = &image.At(0, row);
            const std::uint8_t* __restrict down = &image.At(0, row + 1);
            std::uint8_t* __restrict marks = &scratch.At(0, row);
            for (int col = in.col0; col <= in.col1; ++col) {
                const bool full = (up[col - 1] != 0) & (up[col] != 0) & (up[col + 1] != 0) &
                                  (mid[col - 1] != 0) & (mid[col + 1] != 0) & (down[col - 1] != 0) &
                                  (down[col] != 0) & (down[col + 1] != 0);
                const bool outline = (mid[col] != 0) & !full;
                marks[col] = static_cast<std::uint8_t>(marks[col] | outline);
            }
        }
        KeepMarked(image, scratch, area);
        return;
    }
    for (int row = in.row0; row <= in.row1; ++row) {
        for (int col = in.col0; col <= in.col1; ++col) {
            if (image.At(col, row) == 0) {
                continue;
            }
            int set = 0;
            for (int d = 0; d < 8; ++d) {
                set += image.Get(col + kDirCol[d], row + kDirRow[d]) != 0;
            }
            if (set < 8) {
                scratch.At(col, row) = 1;
            }
        }
    }
    KeepMarked(image, scratch, area);
}

int TraceOutlines(const GridView& image, const GridView& visited, CellRect scan,
                  std::span<BlobRecord> blobs, int count, int minLength) {
    const CellRect s = Clip(image, scan);
    for (int row = s.row1; row >= s.row0; --row) {
        const std::uint8_t* cells = s.col0 <= s.col1 ? &image.At(0, row) : nullptr;
        for (int col = s.col0; col <= s.col1; ++col) {
            // Most cells are empty: skip them eight at a time.
            while (col + 8 <= s.col1 + 1) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, cells + col, sizeof eight);
                if (eight != 0)
                    break;
                col += 8;
            }
            if (col > s.col1)
                break;
            if (cells[col] != 0 && visited.At(col, row) == 0) {
                count = detail::TraceFrom(image, visited, col, row, blobs, count, minLength);
            }
        }
    }
    return count;
}

void SortBlobsByArea(std::span<BlobRecord> blobs) {
    // Insertion sort: stable and allocation-free, the same order as swapping neighbours only
    // when the first is strictly smaller.
    for (std::size_t i = 1; i < blobs.size(); ++i) {
        const BlobRecord item = blobs[i];
        const std::int32_t area = item.Area();
        std::size_t j = i;
        while (j > 0 && blobs[j - 1].Area() < area) {
            blobs[j] = blobs[j - 1];
            --j;
        }
        blobs[j] = item;
    }
}

void SortLargestBlobs(std::span<BlobRecord> blobs, std::size_t count) {
    // Stable selection: the first of the largest remaining moves up, the others keep their order.
    count = std::min(count, blobs.size());
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t best = k;
        for (std::size_t i = k + 1; i < blobs.size(); ++i)
            if (blobs[i].Area() > blobs[best].Area())
                best = i;
        const BlobRecord item = blobs[best];
        for (std::size_t i = best; i > k; --i)
            blobs[i] = blobs[i - 1];
        blobs[k] = item;
    }
}

}  // namespace yolusb::engines
