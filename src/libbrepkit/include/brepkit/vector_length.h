#pragma once
// The length of a vector and its scaling to unit length, inline for callers that measure
// vectors by the million.
#include <brepkit/defines.h>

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

/// Scales (x, y, z) to unit length when each coordinate is a valid number (finite and not the
/// unset value) and the length is not zero; otherwise leaves it and answers false:
/// ON_3dVector::Unitize.
inline bool bk_vector_unitize(double &x, double &y, double &z) {
    const auto valid = [](double c) {
        return std::isfinite(c) && c != ON_UNSET_VALUE && c != ON_UNSET_POSITIVE_VALUE;
    };
    if (!valid(x) || !valid(y) || !valid(z)) return false;
    const double length = bk_vector_length(x, y, z);
    if (!(length > 0.0)) return false;
    x /= length;
    y /= length;
    z /= length;
    return true;
}
