// How many received beams cover each cell of a grid, kept from frame to frame, with one bit per
// cell set where none does. A frame changes few beams when fingers move, so an engine that keeps
// these walks only the beams whose state changed rather than carving every beam afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yolusb/engines/bit_grid_ops.h"
#include "yolusb/engines/line_walk.h"

namespace yolusb::engines {

struct BeamCoverView {
    std::uint8_t* counts;  // one byte per cell, `countStride` bytes a row
    int countStride;
    BitGridView uncovered;  // the grid's width and height

    CellRect Cells() const { return CellRect{0, 0, uncovered.width - 1, uncovered.height - 1}; }
};

// Walks the counts of the cells of the line between two cells inside `clip` (already inside the
// grid), calling step(count) on each; a step returning true has moved the count to or from 0,
// and flip(column, row) is told which cell that was.
template <typename Step, typename Flip>
void WalkBeamCounts(const BeamCoverView& cover, int c0, int r0, int c1, int r1, CellRect clip,
                    Step step, Flip flip) {
    const detail::ClippedWalk w = detail::PlanClippedWalk(c0, r0, c1, r1, clip);
    if (w.steps < 0) {
        return;
    }
    const std::ptrdiff_t stride = cover.countStride;
    const std::ptrdiff_t majorStep = w.alongColumns ? 1 : stride;
    const std::ptrdiff_t minorStep = (w.alongColumns ? stride : 1) * w.minorStep;
    // The offset may pass the grid after the last cell, which is never read.
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(w.row) * stride + w.col;
    int err = w.error;
    for (int k = w.steps; k >= 0; --k) {
        // A count rarely crosses 0 (only at the edges of uncovered areas): the branch is cheap.
        if (step(cover.counts[at])) [[unlikely]] {
            flip(static_cast<int>(at % stride), static_cast<int>(at / stride));
        }
        const bool move = err >= 0;
        at += move ? majorStep + minorStep : majorStep;
        err += move ? w.errorMove : w.errorStay;
    }
}

// One more beam over the line's cells; a cell it is the first to cover leaves the uncovered bits.
void CoverBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// One beam fewer; a cell left with none joins the uncovered bits.
void UncoverBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// One more beam over the line's cells, the uncovered bits left as they are (a whole recount).
void CountBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// CountBeam that leaves a count of 255 as it is and returns false when it meets one: whether
// the counts still hold the beams counted.
bool CountBeamChecked(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// Zero counts, for a whole recount.
void ClearBeamCounts(const BeamCoverView& cover);

// Every beam forEachBeam(visit) gives as visit(c0, r0, c1, r1), counted once over clear counts:
// how many there are, and whether byte counts hold them all (no cell reaches 255). The counts
// are clear again after.
struct BeamCensus {
    int beams;
    bool fits;
};
template <typename ForEachBeam>
BeamCensus TakeBeamCensus(const BeamCoverView& cover, ForEachBeam forEachBeam) {
    BeamCensus census{0, true};
    forEachBeam([&](int c0, int r0, int c1, int r1) {
        ++census.beams;
        census.fits = CountBeamChecked(cover, c0, r0, c1, r1) && census.fits;
    });
    ClearBeamCounts(cover);
    return census;
}
// The uncovered bits of the counts as they stand.
void UncoveredFromCounts(const BeamCoverView& cover);

// Beams from one cell to far ends that share one row (or, with `farOnColumn`, one column) at
// `far`, spread between `farLo` and `farHi` across.
struct BeamSpread {
    int nearCol;
    int nearRow;
    int far;
    int farLo;
    int farHi;
    bool farOnColumn;
};

// Whether a beam of the spread may have a cell in `rect`: where the rect lies between the ends,
// each beam's cells stray at most half a cell from its ideal line, which lies between those of
// the spread's outer beams. False only when none can.
bool SpreadMayMeet(const BeamSpread& spread, CellRect rect);

// Sets in `image` each cell of `clip` that `inside(column, row)` takes and that no beam covers
// but those forEachBeam(visit) gives as visit(c0, r0, c1, r1): beams the counts hold that a frame
// does not carve. The counts are taken down by those beams and put back after.
template <typename ForEachBeam, typename Inside>
void SetCellsCoveredOnlyBy(const BeamCoverView& cover, const BitGridView& image, CellRect clip,
                           ForEachBeam forEachBeam, Inside inside) {
    forEachBeam([&](int c0, int r0, int c1, int r1) {
        WalkBeamCounts(
            cover, c0, r0, c1, r1, clip, [](std::uint8_t& count) { return --count == 0; },
            [&](int col, int row) {
                if (inside(col, row)) {
                    image.Set(col, row);
                }
            });
    });
    forEachBeam([&](int c0, int r0, int c1, int r1) {
        WalkBeamCounts(
            cover, c0, r0, c1, r1, clip,
            [](std::uint8_t& count) {
                ++count;
                return false;
            },
            [](int, int) {});
    });
}

}  // namespace yolusb::engines
