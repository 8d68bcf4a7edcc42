#include "devicelib/calibration/calib_least_squares.h"

#include <cmath>
#include <vector>

namespace devicelib {
namespace {

constexpr std::size_t kN = kLeastSquaresUnknowns;

// A diagonal entry of the reduced matrix counts as zero when it is this small against the length
// of its original column: such a column adds nothing the others do not already give.
constexpr double kRankTolerance = 1e-10;

class RowMajor {
  public:
    RowMajor(double* data, std::size_t columns) : data_(data), columns_(columns) {}
    double& operator()(std::size_t r, std::size_t c) { return data_[r * columns_ + c]; }

  private:
    double* data_;
    std::size_t columns_;
};

// Reduces a to upper-triangular form and accumulates the reflections in q (m x m), so that
// q times the original a is the reduced a.
bool Calib_HouseholderSolve(RowMajor a, RowMajor q, std::size_t m) {
    const std::size_t columns = (m == kN) ? kN - 1 : kN;
    for (std::size_t k = 0; k < columns; ++k) {
        double u = 0.0;
        for (std::size_t i = k; i < m; ++i) {
            u = std::fmax(u, std::fabs(a(i, k)));
        }
        if (u == 0.0) {
            return false;  // an all-zero column: nothing to reflect, and 0/0 below
        }
        double alpha = 0.0;
        for (std::size_t i = k; i < m; ++i) {
            const double t = a(i, k) / u;
            alpha += t * t;
        }
        if (a(k, k) > 0.0) {
            u = -u;
        }
        alpha = u * std::sqrt(alpha);
        if (std::fabs(alpha) + 1.0 == 1.0) {
            return false;
        }
        u = std::sqrt(2.0 * alpha * (alpha - a(k, k)));
        if (u + 1.0 == 1.0) {
            continue;
        }
        a(k, k) = (a(k, k) - alpha) / u;
        for (std::size_t i = k + 1; i < m; ++i) {
            a(i, k) = a(i, k) / u;
        }
        for (std::size_t j = 0; j < m; ++j) {
            double t = 0.0;
            for (std::size_t i = k; i < m; ++i) {
                t += a(i, k) * q(i, j);
            }
            for (std::size_t i = k; i < m; ++i) {
                q(i, j) -= 2.0 * t * a(i, k);
            }
        }
        for (std::size_t j = k + 1; j < kN; ++j) {
            double t = 0.0;
            for (std::size_t i = k; i < m; ++i) {
                t += a(i, k) * a(i, j);
            }
            for (std::size_t i = k; i < m; ++i) {
                a(i, j) -= 2.0 * t * a(i, k);
            }
        }
        a(k, k) = alpha;
        for (std::size_t i = k + 1; i < m; ++i) {
            a(i, k) = 0.0;
        }
    }
    return true;
}

}  // namespace

bool Calib_LeastSquares(std::span<double> a, std::span<const double> b,
                        LeastSquaresSolution& solution) {
    const std::size_t m = b.size();
    if (m < kN || a.size() != m * kN) {
        return false;
    }
    double columnLength[kN] = {};
    for (std::size_t c = 0; c < kN; ++c) {
        for (std::size_t r = 0; r < m; ++r) {
            columnLength[c] += a[r * kN + c] * a[r * kN + c];
        }
        columnLength[c] = std::sqrt(columnLength[c]);
    }
    std::vector<double> qStorage(m * m, 0.0);
    RowMajor q(qStorage.data(), m);
    for (std::size_t i = 0; i < m; ++i) {
        q(i, i) = 1.0;
    }
    RowMajor reduced(a.data(), kN);
    if (!Calib_HouseholderSolve(reduced, q, m)) {
        return false;
    }
    for (std::size_t i = 0; i < kN; ++i) {
        if (!(std::fabs(reduced(i, i)) > kRankTolerance * columnLength[i])) {
            return false;
        }
    }
    // c = Q b (the accumulated reflections applied to b), then back substitution.
    double c[kN];
    for (std::size_t i = 0; i < kN; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < m; ++j) {
            sum += q(i, j) * b[j];
        }
        c[i] = sum;
    }
    LeastSquaresSolution x{};
    for (std::size_t ii = kN; ii-- > 0;) {
        double sum = c[ii];
        for (std::size_t j = ii + 1; j < kN; ++j) {
            sum -= reduced(ii, j) * x[j];
        }
        x[ii] = sum / reduced(ii, ii);
        if (!std::isfinite(x[ii])) {
            return false;
        }
    }
    solution = x;
    return true;
}

}  // namespace devicelib
