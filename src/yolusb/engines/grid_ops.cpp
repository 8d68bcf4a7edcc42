#include "yolusb/engines/grid_ops.h"

#include <algorithm>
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
constexpr int kDirCol[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kDirRow[8] = {1, 1, 1, 0, -1, -1, -1, 0};

bool AnyNeighbour(const GridView& image, const GridView& visited, int col, int row,
                  bool mustBeVisited) {
    for (int d = 0; d < 8; ++d) {
        const int c = col + kDirCol[d];
        const int r = row + kDirRow[d];
        if (image.Get(c, r) != 0 && (!mustBeVisited || visited.Get(c, r) != 0)) {
            return true;
        }
    }
    return false;
}

void FollowOutline(const GridView& image, const GridView& visited, int startCol, int startRow,
                   BlobRecord& blob) {
    // A closed outline returns to its start; the bound only guards against a grid that never
    // lets it, since each cell can be entered from at most eight sides.
    const long maxSteps = 8L * image.width * image.height + 8;
    // The sums are 32-bit: stop before a pathological outline could overflow them.
    const std::int32_t maxCount = INT32_MAX / std::max({image.width, image.height, 1});
    int col = startCol;
    int row = startRow;
    int d = 0;
    for (long step = 0; step < maxSteps; ++step) {
        int tries = 0;
        while (tries < 8 && image.Get(col + kDirCol[d], row + kDirRow[d]) == 0) {
            d = (d + 1) % 8;
            ++tries;
        }
        if (tries == 8) {
            return;
        }
        col += kDirCol[d];
        row += kDirRow[d];
        if ((col == startCol && row == startRow) || blob.count >= maxCount) {
            return;
        }
        blob.minX = std::min(blob.minX, col);
        blob.maxX = std::max(blob.maxX, col);
        blob.minY = std::min(blob.minY, row);
        blob.maxY = std::max(blob.maxY, row);
        blob.sumX += col;
        blob.sumY += row;
        ++blob.count;
        visited.At(col, row) = 1;
        d = (d + 6) % 8;
    }
}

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

void ClearLine(const GridView& grid, int col0, int row0, int col1, int row1) {
    const int dCol = std::abs(col1 - col0);
    const int dRow = std::abs(row1 - row0);
    const bool alongColumns = dCol >= dRow;
    // Step along the longer axis from the end with the smaller coordinate on it.
    if (alongColumns ? col0 > col1 : row0 > row1) {
        std::swap(col0, col1);
        std::swap(row0, row1);
    }
    const int major = alongColumns ? dCol : dRow;
    const int minor = alongColumns ? dRow : dCol;
    const int minorStep = alongColumns ? (row1 >= row0 ? 1 : -1) : (col1 >= col0 ? 1 : -1);
    int col = col0;
    int row = row0;
    int error = 2 * minor - major;
    for (int i = 0; i <= major; ++i) {
        if (grid.Contains(col, row)) {
            grid.At(col, row) = 0;
        }
        if (error >= 0) {
            if (alongColumns) {
                row += minorStep;
            } else {
                col += minorStep;
            }
            error += 2 * (minor - major);
        } else {
            error += 2 * minor;
        }
        if (alongColumns) {
            ++col;
        } else {
            ++row;
        }
    }
}

void ErodeCross(const GridView& image, const GridView& scratch, CellRect interior, CellRect area,
                bool withCentre) {
    const CellRect in = Clip(image, interior);
    for (int row = in.row0; row <= in.row1; ++row) {
        for (int col = in.col0; col <= in.col1; ++col) {
            if (image.Get(col - 1, row) && image.Get(col + 1, row) && image.Get(col, row - 1) &&
                image.Get(col, row + 1) && (!withCentre || image.At(col, row))) {
                scratch.At(col, row) = 1;
            }
        }
    }
    const CellRect all = Clip(image, area);
    for (int row = all.row0; row <= all.row1; ++row) {
        for (int col = all.col0; col <= all.col1; ++col) {
            if (scratch.At(col, row) == 0) {
                image.At(col, row) = 0;
            }
        }
    }
}

void DilateCross(const GridView& image, const GridView& scratch, CellRect interior, CellRect area) {
    const CellRect in = Clip(image, interior);
    for (int row = in.row0; row <= in.row1; ++row) {
        for (int col = in.col0; col <= in.col1; ++col) {
            if (image.At(col, row) == 0) {
                continue;
            }
            scratch.At(col, row) = 1;
            if (col > 0)
                scratch.At(col - 1, row) = 1;
            if (col + 1 < image.width)
                scratch.At(col + 1, row) = 1;
            if (row > 0)
                scratch.At(col, row - 1) = 1;
            if (row + 1 < image.height)
                scratch.At(col, row + 1) = 1;
        }
    }
    const CellRect all = Clip(image, area);
    for (int row = all.row0; row <= all.row1; ++row) {
        for (int col = all.col0; col <= all.col1; ++col) {
            if (scratch.At(col, row) != 0) {
                image.At(col, row) = 1;
            }
        }
    }
}

void KeepOutline(const GridView& image, const GridView& scratch, CellRect interior, CellRect area) {
    const CellRect in = Clip(image, interior);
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
    const CellRect all = Clip(image, area);
    for (int row = all.row0; row <= all.row1; ++row) {
        for (int col = all.col0; col <= all.col1; ++col) {
            if (scratch.At(col, row) == 0) {
                image.At(col, row) = 0;
            }
        }
    }
}

int TraceOutlines(const GridView& image, const GridView& visited, CellRect scan,
                  std::span<BlobRecord> blobs, int count) {
    const CellRect s = Clip(image, scan);
    for (int row = s.row1; row >= s.row0; --row) {
        for (int col = s.col0; col <= s.col1; ++col) {
            if (image.At(col, row) == 0 || visited.At(col, row) != 0) {
                continue;
            }
            visited.At(col, row) = 1;
            if (AnyNeighbour(image, visited, col, row, true) ||
                !AnyNeighbour(image, visited, col, row, false)) {
                continue;  // part of an outline already traced, or an isolated cell
            }
            if (count >= static_cast<int>(blobs.size())) {
                continue;  // table full: the outline is seen but makes no blob
            }
            BlobRecord& blob = blobs[static_cast<std::size_t>(count++)];
            blob = BlobRecord{col, row, col, row, col, row, 1};
            FollowOutline(image, visited, col, row, blob);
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

}  // namespace yolusb::engines
