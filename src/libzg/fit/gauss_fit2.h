#pragma once
// Gaussian fit of 2D points: the mean and the orthonormal axes of their covariance.
#include <cstddef>

namespace zg::fit {

// Result of a Gaussian fit: centre and axes ordered by increasing covariance eigenvalue.
struct Gauss2 {
    double center[2];
    double axis[2][2];      // axis[0] for the smaller eigenvalue, axis[1] for the larger
    double eigenvalue[2];   // eigenvalue[0] <= eigenvalue[1]
};

// Fits the points named by indices[0..count-1] (each a pair x, y in points); false when the
// mean is not finite (including when count is 0).
bool gauss_fit2(Gauss2 *out, const double (*points)[2], const int *indices, std::size_t count);

}  // namespace zg::fit
