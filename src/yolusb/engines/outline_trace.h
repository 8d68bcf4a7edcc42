// Outline tracing shared by the byte and the bit grids: the same walk round each outline and
// the same blob records, whichever cells hold the image. Internal to the grid operations.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <concepts>
#include <cstdint>
#include <span>

#include "yolusb/engines/grid_ops.h"

namespace yolusb::engines {
struct BitGridView;
}

namespace yolusb::engines::detail {

// Outline directions: (column step, row step), turning one way round the cell.
inline constexpr int kDirCol[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
inline constexpr int kDirRow[8] = {1, 1, 1, 0, -1, -1, -1, 0};

// Grids that give a cell's eight neighbours at once (as one bit per direction) are read that
// way; the others cell by cell.
template <class Image>
concept NeighbourMasks = requires(const Image& image) {
    { image.Neighbours(0, 0) } -> std::convertible_to<unsigned>;
};

template <class Image, class Visited>
bool AnyNeighbour(const Image& image, const Visited& visited, int col, int row,
                  bool mustBeVisited) {
    if constexpr (NeighbourMasks<Image> && NeighbourMasks<Visited>) {
        const unsigned set = image.Neighbours(col, row);
        return (mustBeVisited ? set & visited.Neighbours(col, row) : set) != 0;
    }
    for (int d = 0; d < 8; ++d) {
        const int c = col + kDirCol[d];
        const int r = row + kDirRow[d];
        if (image.Get(c, r) != 0 && (!mustBeVisited || visited.Get(c, r) != 0)) {
            return true;
        }
    }
    return false;
}

template <class Image, class Visited>
void FollowOutline(const Image& image, const Visited& visited, int startCol, int startRow,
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
        if constexpr (NeighbourMasks<Image>) {
            // The first set neighbour turning forward from d.
            const unsigned around = image.Neighbours(col, row);
            if (around == 0) {
                return;
            }
            const unsigned turned = (around >> d | around << (8 - d)) & 0xFFu;
            d = (d + std::countr_zero(turned)) % 8;
        } else {
            int tries = 0;
            while (tries < 8 && image.Get(col + kDirCol[d], row + kDirRow[d]) == 0) {
                d = (d + 1) % 8;
                ++tries;
            }
            if (tries == 8) {
                return;
            }
        }
        col += kDirCol[d];
        row += kDirRow[d];
        if ((col == startCol && row == startRow) || blob.count >= maxCount) {
            return;
        }
        // Packed fields are compared by value: std::min would bind references to them.
        if (col < blob.minX)
            blob.minX = col;
        if (col > blob.maxX)
            blob.maxX = col;
        if (row < blob.minY)
            blob.minY = row;
        if (row > blob.maxY)
            blob.maxY = row;
        blob.sumX += col;
        blob.sumY += row;
        ++blob.count;
        visited.Set(col, row);
        d = (d + 6) % 8;
    }
}

// Bit grids walk by a table of their cells' windows (bit_outline_walk.cpp): the same walk.
void FollowOutline(const BitGridView& image, const BitGridView& visited, int startCol, int startRow,
                   BlobRecord& blob);

// One set, unvisited cell met by the scan: marks it and, when it starts a new outline, traces
// it into the next blob while room lasts. Returns the new blob count.
template <class Image, class Visited>
int TraceFrom(const Image& image, const Visited& visited, int col, int row,
              std::span<BlobRecord> blobs, int count, int minLength = 1) {
    visited.Set(col, row);
    bool skip = false;
    if constexpr (NeighbourMasks<Image> && NeighbourMasks<Visited>) {
        // The cell's neighbours read once for both questions.
        const unsigned set = image.Neighbours(col, row);
        skip = set == 0 || (set & visited.Neighbours(col, row)) != 0;
    } else {
        skip = AnyNeighbour(image, visited, col, row, true) ||
               !AnyNeighbour(image, visited, col, row, false);
    }
    if (skip) {
        return count;  // part of an outline already traced, or an isolated cell
    }
    if (count >= static_cast<int>(blobs.size())) {
        return count;  // table full: the outline is seen but makes no blob
    }
    BlobRecord& blob = blobs[static_cast<std::size_t>(count++)];
    blob = BlobRecord{col, row, col, row, col, row, 1};
    FollowOutline(image, visited, col, row, blob);
    return blob.count >= minLength ? count : count - 1;
}

}  // namespace yolusb::engines::detail
