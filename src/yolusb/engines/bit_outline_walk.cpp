// The outline walk of bit grids: the walk of outline_trace.h, each step looked up in one table
// from the cell's three-by-three window and the direction the walk turns from. The walk holds
// the five rows round its cell, 64 columns of each, as words: the window of the next cell lies
// in them whichever way the walk moves, so that a step waits for one read only, its table
// entry, and the row a move brings within reach is read while the walk goes on.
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

// Columns col0 .. col0 + 63 of a row, bit i for column col0 + i (col0 may lie before the view);
// cells outside the view read as empty.
[[gnu::always_inline]] inline Word RowBitsFrom(const BitGridView& image, int row, int col0) {
    if (row < 0 || row >= image.height)
        return 0;
    const Word* const cells = image.Row(row);
    const int words = BitWordsFor(image.width);
    const int k = col0 >= 0 ? col0 / kBitsPerWord : -((kBitsPerWord - 1 - col0) / kBitsPerWord);
    const auto shift = static_cast<unsigned>(col0 - k * kBitsPerWord);
    const Word low = k >= 0 && k < words ? cells[k] : 0;
    const Word high = k + 1 >= 0 && k + 1 < words ? cells[k + 1] : 0;
    // The cells past the width are clear in the row's last word.
    return shift == 0 ? low : low >> shift | high << (kBitsPerWord - shift);
}

// The rows row - 2 .. row + 2 round a cell of the walk, columns col0 .. col0 + 63 of each.
struct HeldRows {
    Word rows[5];
    int col0;

    // Held afresh with (col, row) in the middle.
    void Take(const BitGridView& image, int col, int row) {
        col0 = col - kBitsPerWord / 2;
        for (int r = 0; r < 5; ++r)
            rows[r] = RowBitsFrom(image, row - 2 + r, col0);
    }
    // The cell's window, bits 0..2 the row below (columns -1..+1), 3..5 its own, 6..8 above.
    unsigned WindowAt(int col) const {
        const auto shift = static_cast<unsigned>(col - 1 - col0);
        return static_cast<unsigned>((rows[3] >> shift & 7u) | (rows[2] >> shift & 7u) << 3 |
                                     (rows[1] >> shift & 7u) << 6);
    }
    // Moved `moveRow` rows (-1, 0 or 1) to `row`: the rows in reach are those held, and the row
    // two on the other way is read. With no branch: which way a walk moves follows no pattern.
    void Move(const BitGridView& image, int moveRow, int row) {
        const Word fresh = RowBitsFrom(image, row + 2 * moveRow, col0);
        const bool down = moveRow > 0;
        const bool up = moveRow < 0;
        const Word r0 = down ? rows[1] : up ? fresh : rows[0];
        const Word r1 = down ? rows[2] : up ? rows[0] : rows[1];
        const Word r2 = down ? rows[3] : up ? rows[1] : rows[2];
        const Word r3 = down ? rows[4] : up ? rows[2] : rows[3];
        const Word r4 = down ? fresh : up ? rows[3] : rows[4];
        rows[0] = r0;
        rows[1] = r1;
        rows[2] = r2;
        rows[3] = r3;
        rows[4] = r4;
    }
    // Whether a cell's window lies within the held columns.
    bool Holds(int col) const { return static_cast<unsigned>(col - 1 - col0) <= kBitsPerWord - 3u; }
};

}  // namespace

void FollowOutline(const BitGridView& image, const BitGridView& visited, int startCol, int startRow,
                   BlobRecord& blob) {
    // The same bounds as the generic walk: a walk stops after so many steps, or once the blob
    // would count too many cells. A step is counted once the walk moves on from it, so both
    // bounds come to one on the steps.
    const long maxSteps = 8L * image.width * image.height + 8;
    const std::int32_t maxCount = INT32_MAX / std::max({image.width, image.height, 1});
    const long steps = std::min(maxSteps, std::max(0L, static_cast<long>(maxCount) - blob.count));
    std::int32_t minX = blob.minX, maxX = blob.maxX, minY = blob.minY, maxY = blob.maxY;
    std::int32_t sumX = blob.sumX, sumY = blob.sumY;
    int col = startCol;
    int row = startRow;
    unsigned from = 0;
    HeldRows held;
    held.Take(image, col, row);
    long step = 0;
    for (; step < steps; ++step) {
        // An outline wider than the held columns: held afresh round the cell.
        if (!held.Holds(col)) [[unlikely]]
            held.Take(image, col, row);
        const unsigned window = held.WindowAt(col);
        const std::uint8_t next = kSteps[window][from];
        if (next == kNoStep)
            break;
        const int moveRow = ((next >> 5) & 3) - 1;
        col += ((next >> 3) & 3) - 1;
        row += moveRow;
        held.Move(image, moveRow, row);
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
