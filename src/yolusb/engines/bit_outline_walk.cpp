// The outline walk of bit grids: the walk of outline_trace.h, each step looked up in one table
// from the cell's three-by-three window and the direction the walk turns from. A step then
// reads three words and one table entry, and its direction, move and next turn come at once.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>

#include "yolusb/engines/bit_grid_ops.h"
#include "yolusb/engines/outline_trace.h"

namespace yolusb::engines::detail {

namespace {

using Word = std::uint64_t;

// Window bit of each direction's neighbour: bits 0..2 the row below (columns -1..+1), 3..5 the
// cell's own row, 6..8 the row above.
constexpr int kWindowBit[8] = {0, 1, 2, 5, 8, 7, 6, 3};

// One step: the direction the walk turns from next (bits 0..2), and the move, column and row
// each plus one (bits 3..4 and 5..6); kNoStep when no neighbour is set.
constexpr std::uint8_t kNoStep = 0x80;

constexpr std::uint8_t StepOf(unsigned window, int from) {
    for (int turn = 0; turn < 8; ++turn) {
        const int d = (from + turn) % 8;
        if ((window >> kWindowBit[d]) & 1u) {
            return static_cast<std::uint8_t>((d + 6) % 8 | (kDirCol[d] + 1) << 3 |
                                             (kDirRow[d] + 1) << 5);
        }
    }
    return kNoStep;
}

constexpr auto kSteps = [] {
    std::array<std::array<std::uint8_t, 8>, 512> steps{};
    for (unsigned window = 0; window < 512; ++window)
        for (int from = 0; from < 8; ++from)
            steps[window][static_cast<std::size_t>(from)] = StepOf(window, from);
    return steps;
}();

// The window of a cell from its neighbour mask (BitGridView::Neighbours' order).
unsigned WindowOf(unsigned neighbours) {
    unsigned window = 0;
    for (int d = 0; d < 8; ++d)
        window |= ((neighbours >> d) & 1u) << kWindowBit[d];
    return window;
}

}  // namespace

void FollowOutline(const BitGridView& image, const BitGridView& visited, int startCol, int startRow,
                   BlobRecord& blob) {
    // The same bounds as the generic walk: a walk stops after so many steps, or once the blob
    // would count too many cells. A step is counted once the walk moves on from it, so both
    // bounds come to one on the steps.
    const long maxSteps = 8L * image.width * image.height + 8;
    const std::int32_t maxCount = INT32_MAX / std::max({image.width, image.height, 1});
    const long steps = std::min(maxSteps, std::max(0L, static_cast<long>(maxCount) - blob.count));
    const std::ptrdiff_t stride = image.stride;
    const Word* const cells = image.words;
    // The cells whose window lies inside the view: column - 1 and row - 1 below these.
    const auto innerCols = static_cast<unsigned>(std::max(image.width - 2, 0));
    const auto innerRows = static_cast<unsigned>(std::max(image.height - 2, 0));
    std::int32_t minX = blob.minX, maxX = blob.maxX, minY = blob.minY, maxY = blob.maxY;
    std::int32_t sumX = blob.sumX, sumY = blob.sumY;
    int col = startCol;
    int row = startRow;
    unsigned from = 0;
    long step = 0;
    for (; step < steps; ++step) {
        unsigned window = 0;
        const auto first = static_cast<unsigned>(col - 1);
        if (first < innerCols && static_cast<unsigned>(row - 1) < innerRows) {
            // The three rows' columns column - 1 .. column + 1 at one word offset and shift,
            // the next word read only where they reach into it.
            const unsigned shift = first % kBitsPerWord;
            const Word* const mid = cells + row * stride + first / kBitsPerWord;
            Word below = mid[stride] >> shift;
            Word level = mid[0] >> shift;
            Word above = mid[-stride] >> shift;
            if (shift > kBitsPerWord - 3) {
                const unsigned back = kBitsPerWord - shift;
                below |= mid[stride + 1] << back;
                level |= mid[1] << back;
                above |= mid[1 - stride] << back;
            }
            window = static_cast<unsigned>((below & 7u) | (level & 7u) << 3 | (above & 7u) << 6);
        } else {
            window = WindowOf(image.Neighbours(col, row));
        }
        const std::uint8_t next = kSteps[window][from];
        if (next == kNoStep)
            break;
        col += ((next >> 3) & 3) - 1;
        row += ((next >> 5) & 3) - 1;
        // One test for both: the column alone meets the start's on many steps of a walk.
        if (((col ^ startCol) | (row ^ startRow)) == 0)
            break;
        minX = std::min(minX, col);
        maxX = std::max(maxX, col);
        minY = std::min(minY, row);
        maxY = std::max(maxY, row);
        sumX += col;
        sumY += row;
        // The walk moves only onto set cells of the view.
        visited.Row(row)[static_cast<unsigned>(col) / kBitsPerWord] |=
            Word{1} << (static_cast<unsigned>(col) % kBitsPerWord);
        from = next & 7u;
    }
    // Each step that went on counted one cell.
    const auto count = static_cast<std::int32_t>(blob.count + step);
    blob = BlobRecord{minX, minY, maxX, maxY, sumX, sumY, count};
}

}  // namespace yolusb::engines::detail
