// Gaussian fit of 2D points: the mean and the orthonormal axes of their covariance.
#include "fit/gauss_fit2.h"

#include <cmath>

namespace zg::fit {

bool gauss_fit2(Gauss2 *out, const double (*points)[2], const int *indices, std::size_t count)
{
    if (count == 0) return false;

    // Mean of the points
    double mean[2] = {0.0, 0.0};
    for (std::size_t i = 0; i < count; i++) {
        mean[0] += points[indices[i]][0];
        mean[1] += points[indices[i]][1];
    }
    double inv_n = 1.0 / static_cast<double>(count);
    mean[0] *= inv_n;
    mean[1] *= inv_n;
    if (!std::isfinite(mean[0]) || !std::isfinite(mean[1])) return false;

    // Covariance, each sum divided by the point count
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < count; i++) {
        double dx = points[indices[i]][0] - mean[0];
        double dy = points[indices[i]][1] - mean[1];
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    sxx *= inv_n;
    sxy *= inv_n;
    syy *= inv_n;

    // Eigen-decomposition of the symmetric 2x2 matrix by its rotation angle: the angle's
    // direction belongs to the larger eigenvalue, its perpendicular to the smaller one.
    double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    double c = std::cos(angle), s = std::sin(angle);
    double half_sum = 0.5 * (sxx + syy);
    double radius = std::hypot(0.5 * (sxx - syy), sxy);

    out->center[0] = mean[0];
    out->center[1] = mean[1];
    out->axis[1][0] = c;
    out->axis[1][1] = s;
    out->axis[0][0] = -s;
    out->axis[0][1] = c;
    out->eigenvalue[0] = half_sum - radius;
    out->eigenvalue[1] = half_sum + radius;
    return true;
}

}  // namespace zg::fit
