// Least squares for eight unknowns by Householder reflections.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace devicelib {

inline constexpr std::size_t kLeastSquaresUnknowns = 8;
using LeastSquaresSolution = std::array<double, kLeastSquaresUnknowns>;

// a: m rows of eight doubles, row-major (reduced in place); b: m values. False when m < 8, when
// a.size() is not 8 m, or when a column is degenerate (the system does not fix all eight unknowns).
bool Calib_LeastSquares(std::span<double> a, std::span<const double> b,
                        LeastSquaresSolution& solution);

}  // namespace devicelib
