#pragma once
// Piecewise Hermite cubics: one Bezier piece per span between given values and derivatives.
#include <brepkit/brepkit.h>

#include <memory>
#include <vector>

/// The Hermite cubic through the values with the derivatives (per unit of the parameter) on the
/// knots, of dimension `dim`: one Bezier piece per span, joined at triple knots, so that the
/// derivatives may differ across a knot (`before[k]` ends span k - 1, `after[k]` starts span k).
template <class V>
ON_NurbsCurve *hermite_cubic(int dim, const std::vector<ON_3dPoint> &x, const std::vector<V> &after,
                             const std::vector<V> &before, const std::vector<double> &knots) {
    const int spans = static_cast<int>(x.size()) - 1;
    auto c = std::make_unique<ON_NurbsCurve>(dim, false, 4, 3 * spans + 1);
    for (int k = 0; k < spans; ++k) {
        const double h = knots[k + 1] - knots[k];
        c->SetCV(3 * k, x[k]);
        c->SetCV(3 * k + 1, x[k] + (h / 3.0) * ON_3dVector(after[k]));
        c->SetCV(3 * k + 2, x[k + 1] - (h / 3.0) * ON_3dVector(before[k + 1]));
    }
    c->SetCV(3 * spans, x[spans]);
    int n = 0;
    for (int i = 0; i < 3; ++i) c->SetKnot(n++, knots[0]);
    for (int k = 1; k < spans; ++k)
        for (int i = 0; i < 3; ++i) c->SetKnot(n++, knots[k]);
    for (int i = 0; i < 3; ++i) c->SetKnot(n++, knots[spans]);
    return c.release();
}
