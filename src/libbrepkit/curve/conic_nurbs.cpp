// Exact rational quadratic forms of circles, arcs and ellipses.
#include <brepkit/conic.h>
#include <brepkit/nurbs_curve.h>

#include <algorithm>
#include <cmath>

namespace {
// Writes the arc of the circle (centre, radii along x and y) from angle a0 to a1 as n equal
// rational quadratic pieces; the knots are the piece angles, each inner one twice.
bool conic_nurbs(const ON_Plane &plane, double rx, double ry, double a0, double a1, int n, ON_NurbsCurve &c) {
    if (n < 1 || !c.Create(3, true, 3, 2 * n + 1)) return false;
    const double step = (a1 - a0) / n;
    // The middle point of a piece lies where the end tangents meet: at radius 1/cos(step/2)
    // in the bisecting direction, with weight cos(step/2).
    const double w = std::cos(0.5 * step);
    auto at = [&](double a, double scale) {
        return plane.PointAt(rx * scale * std::cos(a), ry * scale * std::sin(a));
    };
    // Angles that are exact multiples of 90 degrees give exact cosines and sines.
    auto exact_at = [&](double a) {
        double q = a / ON_HALFPI;
        if (q == std::floor(q)) {
            static const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
            int k = static_cast<int>(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
            return plane.PointAt(rx * cs[k][0], ry * cs[k][1]);
        }
        return at(a, 1.0);
    };
    for (int i = 0; i <= n; ++i) {
        double a = i == n ? a1 : a0 + i * step;
        c.SetCV(2 * i, exact_at(a));
    }
    for (int i = 0; i < n; ++i) {
        double a = a0 + (i + 0.5) * step;
        ON_3dPoint m = at(a, 1.0 / w);
        c.SetCV(2 * i + 1, ON_4dPoint(w * m.x, w * m.y, w * m.z, w));
    }
    // Knot vector of 2n + 2 values: a0, a0, a0 + step, a0 + step, …, a1, a1.
    for (int i = 0; i <= n; ++i) {
        double a = i == n ? a1 : a0 + i * step;
        c.m_knot[2 * i] = a;
        if (2 * i + 1 < c.KnotCount()) c.m_knot[2 * i + 1] = a;
    }
    return true;
}

int pieces_for(double angle) { return std::max(1, static_cast<int>(std::ceil(angle / ON_HALFPI - 1e-12))); }
}  // namespace

int ON_Circle::GetNurbForm(ON_NurbsCurve &c) const {
    if (!IsValid()) return 0;
    return conic_nurbs(plane, radius, radius, 0.0, 2.0 * ON_PI, 4, c) ? 2 : 0;
}

int ON_Arc::GetNurbForm(ON_NurbsCurve &c) const {
    if (!IsValid()) return 0;
    return conic_nurbs(plane, radius, radius, m_angle[0], m_angle[1], pieces_for(AngleRadians()), c) ? 2 : 0;
}

int ON_Ellipse::GetNurbForm(ON_NurbsCurve &c) const {
    if (!IsValid()) return 0;
    return conic_nurbs(plane, radius[0], radius[1], 0.0, 2.0 * ON_PI, 4, c) ? 2 : 0;
}
