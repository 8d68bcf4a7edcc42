// The parts of a line walk that both cell kinds and the beam counts share: where a clipped walk
// starts and how it steps, and the same cells counted without waiting from step to step.
// Internal to the grid operations.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "yolusb/engines/grid_ops.h"

namespace yolusb::engines::detail {

// A Bresenham walk of `steps + 1` cells from (col, row): each step moves one cell along the
// longer axis and, when the error term is not negative, one cell across it (`minorStep`).
struct ClippedWalk {
    bool alongColumns;
    int col;
    int row;
    int steps;  // -1: no cell lies inside the clip
    int minorStep;
    int error;
    int errorMove;  // added after a step that moves across
    int errorStay;
};

// The cells of the 8-connected line between the two cells that lie inside `clip`, which the
// caller has already clipped to its grid.
ClippedWalk PlanClippedWalk(int col0, int row0, int col1, int row1, CellRect clip);

// floor(n / d) as a multiply and a shift: exact for 0 <= n < 2^26 and 0 < d <= 2^13.
class Divider {
  public:
    explicit Divider(std::uint64_t d) : magic_(((std::uint64_t{1} << kShift) + d - 1) / d) {}
    // A divider kept as its multiplier, with no division.
    static Divider WithMultiplier(std::uint64_t multiplier) {
        Divider d(1);
        d.magic_ = multiplier;
        return d;
    }
    std::uint64_t Multiplier() const { return magic_; }
    std::uint64_t Of(std::uint64_t n) const { return Unscaled(Scaled(n)); }
    // Of(n) in two halves: the scaled numerator grows by Scaled(d) when n grows by d, so a walk
    // that adds a constant to n at each step adds one to it instead, with no multiply.
    std::uint64_t Scaled(std::uint64_t n) const { return n * magic_; }
    static std::uint64_t Unscaled(std::uint64_t scaled) { return scaled >> kShift; }

  private:
    static constexpr int kShift = 40;
    std::uint64_t magic_;
};

// Longest line the counted form takes: its numerators stay below 2 (major + 1)^2 < 2^26.
inline constexpr int kMaxCountedMajor = 4095;

// The cells of the 8-connected line between two cells, as the clipped walk visits them, with
// no step waiting on the one before: oriented along its longer axis as the walk is, cell i
// lies i cells along that axis from the start and Moves(i) cells across it, Moves(i) being
// floor((2 minor i + major) / (2 major)).
class CountedLine {
  public:
    CountedLine(int col0, int row0, int col1, int row1) {
        const int dCol = std::abs(col1 - col0);
        const int dRow = std::abs(row1 - row0);
        alongColumns = dCol >= dRow;
        if (alongColumns ? col0 > col1 : row0 > row1) {
            std::swap(col0, col1);
            std::swap(row0, row1);
        }
        major = alongColumns ? dCol : dRow;
        minor = alongColumns ? dRow : dCol;
        majorStart = alongColumns ? col0 : row0;
        minorStart = alongColumns ? row0 : col0;
        minorStep = (alongColumns ? row1 >= row0 : col1 >= col0) ? 1 : -1;
    }

    // Only lines up to kMaxCountedMajor long, and not a single cell, may be counted.
    bool Countable() const { return major > 0 && major <= kMaxCountedMajor; }
    void PrepareCounting() { PrepareCounting(Divider(2 * static_cast<std::uint64_t>(major))); }
    // With the divider by 2 major already at hand (lines of one length share it).
    void PrepareCounting(const Divider& byTwiceMajor) {
        moves_ = byTwiceMajor;
        if (minor > 0) {
            firstAt_ = Divider(2 * static_cast<std::uint64_t>(minor));
        }
    }

    // With both dividers kept from an earlier PrepareCounting of the same line.
    void PrepareCounting(const Divider& moves, const Divider& firstAt) {
        moves_ = moves;
        firstAt_ = firstAt;
    }

    const Divider& MovesDivider() const { return moves_; }
    const Divider& FirstAtDivider() const { return firstAt_; }
    int Moves(int i) const {
        return static_cast<int>(moves_.Of(2 * static_cast<std::uint64_t>(minor) * i + major));
    }
    // The first step after which the walk has moved at least m times across; major + 1 when
    // it never does.
    int FirstWithMoves(int m) const {
        if (m <= 0) {
            return 0;
        }
        if (minor == 0) {
            return major + 1;
        }
        return static_cast<int>(firstAt_.Of(2 * static_cast<std::uint64_t>(major) * m - major +
                                            2 * static_cast<std::uint64_t>(minor) - 1));
    }
    // The steps whose cell lies along the major axis within `r`, as i0..i1 (none when i0 > i1).
    void StepsAlongWithin(CellRect r, int& i0, int& i1) const {
        i0 = std::max((alongColumns ? r.col0 : r.row0) - majorStart, 0);
        i1 = std::min((alongColumns ? r.col1 : r.row1) - majorStart, major);
    }
    // The steps i0..i1 narrowed to those whose cell lies across the major axis within `r`.
    void NarrowAcrossWithin(CellRect r, int& i0, int& i1) const {
        NarrowAcross(alongColumns ? r.row0 : r.col0, alongColumns ? r.row1 : r.col1, i0, i1);
    }
    // The steps i0..i1 narrowed to those whose cell lies across the major axis within
    // lo..hi (cells, either order of the walk).
    void NarrowAcross(int lo, int hi, int& i0, int& i1) const {
        const int movesLo = minorStep > 0 ? lo - minorStart : minorStart - hi;
        const int movesHi = minorStep > 0 ? hi - minorStart : minorStart - lo;
        i0 = std::max(i0, FirstWithMoves(movesLo));
        i1 = std::min(i1, FirstWithMoves(movesHi + 1) - 1);
    }
    // The walk PlanClippedWalk plans for the line inside `clip`, the divisions taken from
    // PrepareCounting rather than made: a walk's planning is most of its cost on a clip a few
    // tens of cells long.
    ClippedWalk WalkWithin(CellRect clip) const {
        int i0 = 0;
        int i1 = 0;
        StepsAlongWithin(clip, i0, i1);
        if (i0 <= i1) {
            NarrowAcrossWithin(clip, i0, i1);
        }
        if (i0 > i1) {
            return ClippedWalk{alongColumns, 0, 0, -1, minorStep, 0, 0, 0};
        }
        const int moves = Moves(i0);
        const int majorAt = majorStart + i0;
        const int minorAt = minorStart + moves * minorStep;
        return ClippedWalk{alongColumns,
                           alongColumns ? majorAt : minorAt,
                           alongColumns ? minorAt : majorAt,
                           i1 - i0,
                           minorStep,
                           2 * minor - major + 2 * minor * i0 - 2 * major * moves,
                           2 * (minor - major),
                           2 * minor};
    }
    // Cells of steps i0..i1 across the major axis, lowest first.
    CellSpan Across(int i0, int i1) const {
        const int a = minorStart + minorStep * Moves(i0);
        const int b = minorStart + minorStep * Moves(i1);
        return CellSpan{std::min(a, b), std::max(a, b)};
    }

    bool alongColumns;
    int major;
    int minor;
    int majorStart;
    int minorStart;
    int minorStep;

  private:
    Divider moves_{1};
    Divider firstAt_{1};
};

}  // namespace yolusb::engines::detail
