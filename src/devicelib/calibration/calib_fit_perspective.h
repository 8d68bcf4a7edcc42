// Perspective calibration fit of the Windows 8 family, all in single precision: the touch grid's
// quads mapped onto the target rectangles, the four homographies averaged.
#pragma once

#include <array>

#include "yol/calib_params.h"

namespace devicelib {

using Matrix4 = std::array<std::array<float, 4>, 4>;

struct PerspectiveInput {
    // Touches as a 4 x 4 grid in row order (grid index = 4 x row + column); four-point mode reads
    // only the corners 0, 3, 12 and 15.
    std::array<float, 16> touchX;
    std::array<float, 16> touchY;
    // X of columns 0..3 and Y of rows 0..3 (four-point mode: indices 0 and 3 only).
    std::array<float, 4> screenX;
    std::array<float, 4> screenY;
};

enum class PerspectiveMode { FourPoints, SixteenPoints };

// False (nothing written) when a quad or rectangle is degenerate or the matrix is not finite.
bool Calib_FitPerspective4(const PerspectiveInput& input, PerspectiveMode mode,
                           yol::Win8CalibParams& out);

// Corners (x0, y0) .. (x3, y3) as the images of the unit square's (0,0), (1,0), (1,1), (0,1), as
// a 4 x 4 matrix for row vectors [x, y, 0, 1].
Matrix4 Calib_SquareToQuad(const std::array<float, 4>& x, const std::array<float, 4>& y);
// Its inverse, by the adjugate.
Matrix4 Calib_QuadToSquare(const std::array<float, 4>& x, const std::array<float, 4>& y);
Matrix4 Calib_MatMul4(const Matrix4& a, const Matrix4& b);

}  // namespace devicelib
