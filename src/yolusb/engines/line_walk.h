// The part of a clipped line clear that both cell kinds share: where the walk starts and how
// it steps. Internal to the grid operations.
#pragma once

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

}  // namespace yolusb::engines::detail
