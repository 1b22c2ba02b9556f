// The circles where two surfaces turned about one line meet, from their profiles about the line.
#include "coaxial_circles.h"

#include "surface_shapes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using face_pair_shapes::append_crossing;
using face_pair_shapes::isoline_uv;
using face_pair_shapes::ShapeMemo;

// A surface of revolution: the line it turns about (a point and a unit direction) and the
// direction of its (u, v) that goes round it; its isocurves that way are circles about the line.
struct TurnedSurface {
    ON_3dPoint o;
    ON_3dVector w;
    int around = -1;
    // Where a point of the surface lies about the line: its distance from it and its height along it.
    ON_2dPoint profile(const ON_3dPoint &p) const {
        const double h = (p - o) * w;
        return ON_2dPoint(((p - o) - h * w).Length(), h);
    }
};

// The line the surface turns about, from the cylinder, cone, sphere or torus it is, or from the
// axis of a surface of revolution, checked: three isocurves across the closed direction are
// circles about the line. False for other surfaces.
bool turned_surface(const ON_Surface &s, const ON_Cone *cone, const ON_Torus *torus, TurnedSurface &t) {
    t.around = s.IsClosed(0) ? 0 : (s.IsClosed(1) ? 1 : -1);
    if (t.around < 0) return false;
    ON_Cylinder cyl;
    ON_Sphere sph;
    ON_Plane frame;
    if (const ON_RevSurface *rev = ON_RevSurface::Cast(&s)) {
        frame = ON_Plane(rev->m_axis.from, rev->m_axis.Direction());
    } else if (cone) {
        frame = cone->plane;
    } else if (torus) {
        frame = torus->plane;
    } else if (ShapeMemo::cylinder(s, &cyl, ON_ZERO_TOLERANCE)) {
        frame = cyl.circle.plane;
    } else if (ShapeMemo::sphere(s, &sph, ON_ZERO_TOLERANCE)) {
        frame = sph.plane;
    } else {
        return false;
    }
    if (!(frame.zaxis.Length() > 0.0)) return false;
    t.o = frame.origin;
    t.w = frame.zaxis / frame.zaxis.Length();
    const ON_Interval da = s.Domain(t.around), dv = s.Domain(1 - t.around);
    const double size = std::max(1.0, s.BoundingBox().Diagonal().Length());
    for (const double f : {0.25, 0.5, 0.75}) {
        const double v = dv.ParameterAt(f);
        const auto at = [&](double x) { return t.around == 0 ? s.PointAt(da.ParameterAt(x), v) : s.PointAt(v, da.ParameterAt(x)); };
        const ON_2dPoint first = t.profile(at(0.0));
        for (const double x : {0.15, 0.4, 0.55, 0.8, 0.95})
            if (t.profile(at(x)).DistanceTo(first) > 1e-10 * size) return false;
    }
    return true;
}

// The point of the surface's profile at v (where its isocurve from the seam lies about the
// line) and its derivative along v.
bool profile_at(const ON_Surface &s, const TurnedSurface &t, double v, ON_2dPoint &p, ON_2dVector &dp) {
    const double u = s.Domain(t.around).Min();
    ON_3dPoint q;
    ON_3dVector su, sv;
    if (!(t.around == 0 ? s.Ev1Der(u, v, q, su, sv) : s.Ev1Der(v, u, q, su, sv))) return false;
    const ON_3dVector d = t.around == 0 ? sv : su;
    const double h = (q - t.o) * t.w;
    ON_3dVector radial = (q - t.o) - h * t.w;
    const double rho = radial.Length();
    // On the line (a cone's apex, a sphere's pole) the profile leaves it the way the surface does.
    if (!(rho > 0.0)) radial = d - (d * t.w) * t.w;
    if (!(radial.Length() > 0.0)) return false;
    radial = radial / radial.Length();
    p = ON_2dPoint(rho, h);
    dp = ON_2dVector(d * radial, d * t.w);
    return true;
}

}  // namespace

bool coaxial_circles(const ON_Surface &sa, const ON_Surface &sb, const ON_Cone *cone_a, const ON_Cone *cone_b,
                     const ON_Torus *torus_a, const ON_Torus *torus_b, ON_ClassArray<ON_SSX_EVENT> &events) {
    if (ON_PlaneSurface::Cast(&sa) || ON_PlaneSurface::Cast(&sb)) return false;
    TurnedSurface ta, tb;
    if (!turned_surface(sa, cone_a, torus_a, ta) || !turned_surface(sb, cone_b, torus_b, tb)) return false;
    const double size = std::max({1.0, sa.BoundingBox().Diagonal().Length(), sb.BoundingBox().Diagonal().Length()});
    if (ON_CrossProduct(ta.w, tb.w).Length() > 1e-12) return false;
    const ON_3dVector off = tb.o - ta.o;
    if ((off - (off * ta.w) * ta.w).Length() > 1e-10 * size) return false;
    // Both profiles in A's frame (B's heights measured from A's point, along A's direction).
    tb.o = ta.o;
    tb.w = ta.w;
    const ON_Interval va = sa.Domain(1 - ta.around), vb = sb.Domain(1 - tb.around);
    constexpr int kSteps = 128;
    std::vector<ON_2dPoint> pa(kSteps + 1), pb(kSteps + 1);
    ON_2dVector d;
    for (int k = 0; k <= kSteps; ++k)
        if (!profile_at(sa, ta, va.ParameterAt(k / double(kSteps)), pa[k], d) ||
            !profile_at(sb, tb, vb.ParameterAt(k / double(kSteps)), pb[k], d))
            return false;
    // Crossings of the polylines, each refined by Newton steps on both profiles at once.
    std::vector<std::pair<double, double>> found;
    for (int i = 0; i < kSteps; ++i) {
        const ON_2dVector ea = pa[i + 1] - pa[i];
        for (int j = 0; j < kSteps; ++j) {
            const ON_2dVector eb = pb[j + 1] - pb[j];
            const double den = ea.x * eb.y - ea.y * eb.x;
            const ON_2dVector g = pb[j] - pa[i];
            const double scale = ea.Length() * eb.Length();
            if (std::fabs(den) <= 1e-9 * scale) {
                // Parallel pieces on one line: the profiles run along each other.
                if (std::fabs(g.x * ea.y - g.y * ea.x) <= 1e-9 * ea.Length() * size) {
                    const double l2 = ea * ea;
                    const double s0 = (g * ea) / l2, s1 = ((pb[j + 1] - pa[i]) * ea) / l2;
                    if (std::max(s0, s1) > -1e-9 && std::min(s0, s1) < 1 + 1e-9) return false;
                }
                continue;
            }
            const double s = (g.x * eb.y - g.y * eb.x) / den, r = (g.x * ea.y - g.y * ea.x) / den;
            const double slack = 1e-6;
            if (s < -slack || s > 1 + slack || r < -slack || r > 1 + slack) continue;
            double x = va.ParameterAt((i + std::clamp(s, 0.0, 1.0)) / kSteps);
            double y = vb.ParameterAt((j + std::clamp(r, 0.0, 1.0)) / kSteps);
            bool converged = false;
            // Steps that no longer shrink below the roundings of the surfaces' points end where
            // the profiles meet within 1e-12 of the size.
            double residual = HUGE_VAL;
            for (int it = 0; it < 30; ++it) {
                ON_2dPoint qa, qb;
                ON_2dVector da, db;
                if (!profile_at(sa, ta, x, qa, da) || !profile_at(sb, tb, y, qb, db)) return false;
                const ON_2dVector f = qa - qb;
                residual = f.Length();
                const double det = da.x * (-db.y) - da.y * (-db.x);
                // Profiles meeting at a shallow angle: a tangency, left to the surface intersection.
                if (!(std::fabs(det) > 1e-3 * da.Length() * db.Length())) return false;
                const double dx = (f.x * (-db.y) - f.y * (-db.x)) / det, dy = (da.x * f.y - da.y * f.x) / det;
                x -= dx;
                y -= dy;
                if (f.Length() <= 1e-14 * size && std::fabs(dx) <= 1e-15 * va.Length() && std::fabs(dy) <= 1e-15 * vb.Length()) {
                    converged = true;
                    break;
                }
                if (std::fabs(dx) <= 1e-16 * va.Length() && std::fabs(dy) <= 1e-16 * vb.Length()) {
                    converged = f.Length() <= 1e-12 * size;
                    break;
                }
            }
            converged = converged || residual <= 1e-12 * size;
            if (!converged) return false;
            // A crossing at an end of one surface's domain (a chamfer's rim on a shaft) is that
            // surface's end circle, taken as it is; at an end of both, the faces meet rim to rim,
            // which is left to the surface intersection.
            const double ends = 1e-9;
            const auto at_end = [ends](double &t, const ON_Interval &dom) {
                for (const double e : {dom.Min(), dom.Max()})
                    if (std::fabs(t - e) <= ends * dom.Length()) {
                        t = e;
                        return true;
                    }
                return false;
            };
            const bool end_a = at_end(x, va), end_b = at_end(y, vb);
            if (end_a && end_b) return false;
            if (!va.Includes(x) || !vb.Includes(y)) continue;
            ON_2dPoint q;
            if (!profile_at(sa, ta, x, q, d) || !(q.x > 1e-9 * size)) return false;
            bool seen = false;
            for (const auto &[fx, fy] : found) seen = seen || std::fabs(fx - x) <= 1e-9 * va.Length();
            if (!seen) found.emplace_back(x, y);
        }
    }
    ON_ClassArray<ON_SSX_EVENT> out;
    for (const auto &[x, y] : found) {
        const std::unique_ptr<ON_Curve> iso(sa.IsoCurve(ta.around, x));
        auto c3 = std::make_unique<ON_NurbsCurve>();
        if (!iso || !iso->GetNurbForm(*c3)) return false;
        c3->SetDomain(0.0, 1.0);
        append_crossing(out, std::move(c3), isoline_uv(sa, ta.around, x), isoline_uv(sb, tb.around, y));
    }
    events = out;
    return true;
}
