// How many received beams cover each cell of a grid, kept from frame to frame, with one bit per
// cell set where none does. A frame changes few beams when fingers move, so an engine that keeps
// these walks only the beams whose state changed rather than carving every beam afresh.
#pragma once

#include <algorithm>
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

namespace detail {

// The clipped walk step by step: for a single cell, and lines too long to count.
template <typename Step, typename Flip>
void WalkBeamCountsStepwise(const BeamCoverView& cover, int c0, int r0, int c1, int r1,
                            CellRect clip, Step step, Flip flip) {
    const ClippedWalk w = PlanClippedWalk(c0, r0, c1, r1, clip);
    if (w.steps < 0) {
        return;
    }
    int col = w.col;
    int row = w.row;
    int err = w.error;
    for (int k = w.steps; k >= 0; --k) {
        if (step(cover.counts[static_cast<std::ptrdiff_t>(row) * cover.countStride + col])) {
            flip(col, row);
        }
        const bool move = err >= 0;
        col += w.alongColumns ? 1 : (move ? w.minorStep : 0);
        row += w.alongColumns ? (move ? w.minorStep : 0) : 1;
        err += move ? w.errorMove : w.errorStay;
    }
}

// Steps i0..i1 of a steep counted line, one cell a row, `across` the way it moves across. The
// scaled numerator grows by one addition a row and the cell's offset in its row follows from it
// by a shift; counting keeps no state a count's store could alias.
template <int across, typename Step, typename Flip>
void WalkSteepCounts(const BeamCoverView& cover, const CountedLine& line, int i0, int i1, Step step,
                     Flip flip) {
    const std::ptrdiff_t stride = cover.countStride;
    const Divider& moves = line.MovesDivider();
    const std::uint64_t twiceMinor = 2 * static_cast<std::uint64_t>(line.minor);
    const std::uint64_t scaledStep = moves.Scaled(twiceMinor);
    std::uint64_t scaled = moves.Scaled(twiceMinor * static_cast<std::uint64_t>(i0) +
                                        static_cast<std::uint64_t>(line.major));
    std::uint8_t* row = cover.counts + (line.majorStart + i0) * stride + line.minorStart;
    for (int i = i0; i <= i1; ++i) {
        const auto moved = static_cast<std::ptrdiff_t>(Divider::Unscaled(scaled));
        // A count rarely crosses 0 (only at the edges of uncovered areas): the branch is cheap.
        if (step(row[across * moved])) [[unlikely]] {
            flip(line.minorStart + across * static_cast<int>(moved), line.majorStart + i);
        }
        scaled += scaledStep;
        row += stride;
    }
}

}  // namespace detail

// The cells of steps i0..i1 of a prepared counted line along the columns, a row's run at a
// time: visit(row, firstColumn, lastColumn).
template <typename Visit>
void ForEachPreparedRowRun(const detail::CountedLine& line, int i0, int i1, Visit visit) {
    const int m1 = line.Moves(i1);
    int first = i0;
    for (int m = line.Moves(i0); m <= m1; ++m) {
        const int last = m == m1 ? i1 : line.FirstWithMoves(m + 1) - 1;
        visit(line.minorStart + line.minorStep * m, line.majorStart + first,
              line.majorStart + last);
        first = last + 1;
    }
}

// One beam more (`in`) or fewer over cells first..last of a row of the counts (inside the
// grid), eight counts at a time: a count that leaves or reaches 0 flips its bit, as the walks'
// steps and flips do. A shallow beam's run along a row of a thin band is some tens of cells.
void CountRowRun(const BeamCoverView& cover, int row, int first, int last, bool in);

// The count of step i of a counted line the caller has prepared, its cell inside the grid: a
// walk of one cell with none of a walk's set-up.
template <typename Step, typename Flip>
void CountPreparedStep(const BeamCoverView& cover, const detail::CountedLine& line, int i,
                       Step step, Flip flip) {
    const int along = line.majorStart + i;
    const int across = line.minorStart + line.minorStep * line.Moves(i);
    const int col = line.alongColumns ? along : across;
    const int row = line.alongColumns ? across : along;
    if (step(cover.counts[static_cast<std::ptrdiff_t>(row) * cover.countStride + col])) {
        flip(col, row);
    }
}

// The counts of steps i0..i1 of a counted line the caller has prepared (PrepareCounting), each
// step's cell inside the grid, walked as WalkBeamCounts walks them.
template <typename Step, typename Flip>
void WalkPreparedSteps(const BeamCoverView& cover, const detail::CountedLine& line, int i0, int i1,
                       Step step, Flip flip) {
    std::uint8_t* const counts = cover.counts;
    const std::ptrdiff_t stride = cover.countStride;
    if (!line.alongColumns) {
        if (line.minorStep > 0) {
            detail::WalkSteepCounts<1>(cover, line, i0, i1, step, flip);
        } else {
            detail::WalkSteepCounts<-1>(cover, line, i0, i1, step, flip);
        }
        return;
    }
    ForEachPreparedRowRun(line, i0, i1, [&](int row, int first, int last) {
        std::uint8_t* const cells = counts + row * stride;
        for (int col = first; col <= last; ++col) {
            if (step(cells[col])) [[unlikely]] {
                flip(col, row);
            }
        }
    });
}

// WalkBeamCounts of a counted line the caller has prepared (PrepareCounting), over its steps
// i0..i1 along the major axis that lie within `clip`: lines of one shape share their divisions.
template <typename Step, typename Flip>
void WalkPreparedCounts(const BeamCoverView& cover, const detail::CountedLine& line, CellRect clip,
                        int i0, int i1, Step step, Flip flip) {
    line.NarrowAcrossWithin(clip, i0, i1);
    if (i0 <= i1) {
        WalkPreparedSteps(cover, line, i0, i1, step, flip);
    }
}

// WalkPreparedCounts over every step of the line within `clip`.
template <typename Step, typename Flip>
void WalkPreparedCounts(const BeamCoverView& cover, const detail::CountedLine& line, CellRect clip,
                        Step step, Flip flip) {
    int i0 = 0;
    int i1 = 0;
    line.StepsAlongWithin(clip, i0, i1);
    if (i0 <= i1) {
        WalkPreparedCounts(cover, line, clip, i0, i1, step, flip);
    }
}

// Walks the counts of the cells of the line between two cells inside `clip` (already inside the
// grid), calling step(count) on each; a step returning true has moved the count to or from 0,
// and flip(column, row) is told which cell that was. The cells are those of the clipped walk,
// each placed by counting rather than by the step before it: a steep line one cell a row, a
// shallow one a run of cells a row.
template <typename Step, typename Flip>
void WalkBeamCounts(const BeamCoverView& cover, int c0, int r0, int c1, int r1, CellRect clip,
                    Step step, Flip flip) {
    detail::CountedLine line(c0, r0, c1, r1);
    if (!line.Countable()) {
        detail::WalkBeamCountsStepwise(cover, c0, r0, c1, r1, clip, step, flip);
        return;
    }
    int i0 = 0;
    int i1 = 0;
    line.StepsAlongWithin(clip, i0, i1);
    if (i0 > i1) {
        return;
    }
    line.PrepareCounting();
    WalkPreparedCounts(cover, line, clip, i0, i1, step, flip);
}

// One more beam over the line's cells; a cell it is the first to cover leaves the uncovered bits.
void CoverBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// One beam fewer; a cell left with none joins the uncovered bits.
void UncoverBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// One more beam over the line's cells, the uncovered bits left as they are (a whole recount).
void CountBeam(const BeamCoverView& cover, int c0, int r0, int c1, int r1);
// One beam fewer over the line's cells inside `clip`, the uncovered bits left as they are; and
// one more back.
void UncountBeamWithin(const BeamCoverView& cover, int c0, int r0, int c1, int r1, CellRect clip);
void CountBeamWithin(const BeamCoverView& cover, int c0, int r0, int c1, int r1, CellRect clip);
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
    forEachBeam(
        [&](int c0, int r0, int c1, int r1) { CountBeamWithin(cover, c0, r0, c1, r1, clip); });
}

}  // namespace yolusb::engines
