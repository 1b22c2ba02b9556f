#pragma once
// The length of a vector, inline for callers that measure vectors by the million.
#include <algorithm>
#include <cmath>

/// The length of (x, y, z), scaled by the largest coordinate so that tiny and huge vectors
/// neither underflow nor overflow: ON_3dVector::Length.
inline double bk_vector_length(double x, double y, double z) {
    double a = std::fabs(x), b = std::fabs(y), c = std::fabs(z);
    const double m = std::max({a, b, c});
    if (!(m > 0.0)) return 0.0;
    if (!std::isfinite(m)) return m;
    a /= m;
    b /= m;
    c /= m;
    return m * std::sqrt(a * a + b * b + c * c);
}
