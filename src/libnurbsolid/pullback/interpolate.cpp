// Local cubic interpolation of point chains: Akima tangents, one Bezier piece per span with its
// inner control points on the tangents, the pieces joined at double knots.
#include <nurbsolid/pullback.h>

#include <brepkit/brepkit.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Null for fewer than two points; otherwise the caller owns a non-rational curve of order 4 with
// 2n control points and 2n + 2 knots on [0, 1].
ON_NurbsCurve *local_cubic(const std::vector<ON_3dPoint> &P, int dimension) {
    const int n = static_cast<int>(P.size());
    if (n < 2) return nullptr;
    // d[k + 2] holds chord d(k) for k = -2 .. n. Two points have one chord: every extrapolated
    // chord is that chord.
    std::vector<ON_3dVector> d(static_cast<size_t>(n + 3));
    auto D = [&](int k) -> ON_3dVector & { return d[static_cast<size_t>(k + 2)]; };
    for (int k = 0; k <= n - 2; ++k) D(k) = P[static_cast<size_t>(k + 1)] - P[static_cast<size_t>(k)];
    if (n == 2) {
        D(-2) = D(-1) = D(1) = D(2) = D(0);
    } else {
        // The order matters: D(-2) is built from D(-1), and D(n) from D(n - 1).
        D(-1) = 2.0 * D(0) - D(1);
        D(-2) = 2.0 * D(-1) - D(0);
        D(n - 1) = 2.0 * D(n - 2) - D(n - 3);
        D(n) = 2.0 * D(n - 1) - D(n - 2);
    }
    std::vector<ON_3dVector> T(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double c1 = ON_CrossProduct(D(k - 2), D(k - 1)).Length();
        const double c2 = ON_CrossProduct(D(k), D(k + 1)).Length();
        // The weight leans towards the chord whose side is straighter: c1 = 3 and c2 = 1 give w =
        // 0.75, mostly the outgoing chord.
        const double w = c1 >= 1e-6 ? c1 / (c1 + c2) : 1.0;
        ON_3dVector t = (1.0 - w) * D(k - 1) + w * D(k);
        t.Unitize();
        T[static_cast<size_t>(k)] = t;
    }
    auto curve = std::make_unique<ON_NurbsCurve>(dimension, false, 4, 2 * n);
    std::vector<double> u{0.0};
    curve->SetCV(0, P[0]);
    for (int k = 0; k < n - 1; ++k) {
        const ON_3dVector &Ta = T[static_cast<size_t>(k)], &Tb = T[static_cast<size_t>(k + 1)];
        const ON_3dVector S = Ta + Tb, span = P[static_cast<size_t>(k + 1)] - P[static_cast<size_t>(k)];
        // Root of the condition that the piece's speed at its middle equals alpha, its speed at
        // both ends. It needs unit tangents: then |S| <= 2, a >= 12 and c <= 0, so the root is
        // real and not negative. On a straight span of length L, a = 12, b = 24L and c = -36L²,
        // giving alpha = L and inner points at the thirds.
        const double a = 16.0 - S.LengthSquared(), b = 12.0 * (S * span), c = -36.0 * span.LengthSquared();
        const double alpha = (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
        const ON_3dPoint inner0 = P[static_cast<size_t>(k)] + (alpha / 3.0) * Ta;
        const ON_3dPoint inner1 = P[static_cast<size_t>(k + 1)] - (alpha / 3.0) * Tb;
        // Interior data points are not control points; the curve passes through P[k] because the
        // knot steps match the distances to the inner points on either side.
        curve->SetCV(2 * k + 1, inner0);
        curve->SetCV(2 * k + 2, inner1);
        u.push_back(u.back() + 3.0 * inner0.DistanceTo(P[static_cast<size_t>(k)]));
    }
    curve->SetCV(2 * n - 1, P.back());
    int knot = 0;
    for (int i = 0; i < 3; ++i) curve->SetKnot(knot++, 0.0);
    for (int k = 1; k <= n - 2; ++k)
        for (int i = 0; i < 2; ++i) curve->SetKnot(knot++, u[static_cast<size_t>(k)] / u.back());
    for (int i = 0; i < 3; ++i) curve->SetKnot(knot++, 1.0);
    return curve.release();
}

}  // namespace

ON_Curve *interpolateCurve(const ON_2dPointArray &samples) {
    // Two samples give a straight line; none or one gives null through local_cubic.
    if (samples.Count() == 2) return new ON_LineCurve(samples[0], samples[1]);
    std::vector<ON_3dPoint> P;
    for (int i = 0; i < samples.Count(); ++i) P.emplace_back(samples[i].x, samples[i].y, 0.0);
    return local_cubic(P, 2);
}

// Unlike interpolateCurve, two points here still give a cubic, with four control points.
ON_NurbsCurve *interpolateLocalCubicCurve(const ON_3dPointArray &Q) {
    std::vector<ON_3dPoint> P;
    for (int i = 0; i < Q.Count(); ++i) P.push_back(Q[i]);
    return local_cubic(P, 3);
}
