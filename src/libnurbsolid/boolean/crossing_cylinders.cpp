// The ellipses where two cylinders of one radius whose axes cross meet, from the planes that halve
// the angles between the axes.
#include "crossing_cylinders.h"

#include "surface_shapes.h"
#include "sweep_section.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using face_pair_shapes::append_crossing;
using face_pair_shapes::ShapeMemo;

// A cylinder's surface as its NURBS form shows it: a circle of rational quadratic spans swept
// straight along the axis, S(t, s) = C(t) + s·D with s running from 0 to 1 over the other
// direction's domain.
struct SweptCircle {
    int around = -1;                 // the direction of (u, v) that goes round the axis
    ON_NurbsCurve circle;            // the isocurve at the start of the sweep, homogeneous
    ON_Interval along;               // the domain of the sweep's direction
    ON_3dVector sweep;               // D
    ON_3dPoint centre;               // the centre of that isocurve
    double radius = 0.0;
    ON_3dVector axis;                // unit, along D
};

// The surface as a swept circle; false where its NURBS form is not a closed quadratic profile
// swept along a line.
bool swept_circle(const ON_Surface &s, const ON_Cylinder &cyl, SweptCircle &out) {
    ON_NurbsSurface ns;
    LineSweep sw;
    if (!s.GetNurbForm(ns) || !line_sweep_form(ns, sw)) return false;
    const int around = 1 - sw.along;
    if (sw.profile.Order() != 3 || !s.IsClosed(around)) return false;
    out.circle = sw.profile;
    out.around = around;
    out.along = sw.line;
    out.sweep = sw.a;
    out.axis = sw.a / sw.a.Length();
    out.radius = cyl.circle.radius;
    const ON_3dPoint o = cyl.circle.plane.origin;
    const ON_3dPoint p = out.circle.PointAtStart();
    out.centre = o + ((p - o) * out.axis) * out.axis;
    return true;
}

// Where the plane through `o` square to the unit `n` crosses the swept circle: the fraction s of
// the sweep at each of the circle's points lies within [0, 1]. The section is an ellipse, and s
// a sinusoid about the circle whose extremes are exact.
bool section_within(const SweptCircle &c, const ON_3dPoint &o, const ON_3dVector &n) {
    const double nd = n * c.sweep;
    if (!(std::fabs(nd) > 1e-12 * c.sweep.Length())) return false;
    const double mid = (n * (o - c.centre)) / nd;
    const ON_3dVector across = n - (n * c.axis) * c.axis;
    const double swing = c.radius * across.Length() / std::fabs(nd);
    const double slack = 1e-12;
    return mid - swing >= -slack && mid + swing <= 1 + slack;
}

// The section's curves on the swept circle, exact on each span of the circle: in space a rational
// quadratic with the circle's weights, each point moved along the sweep onto the plane; in (u, v)
// a rational cubic, (t·W(t), v(t)·W(t), W(t)) with W the circle's weight function. Both run on
// the circle's parameter from its seam round to it.
bool section_curves(const SweptCircle &c, const ON_3dPoint &o, const ON_3dVector &n, std::unique_ptr<ON_NurbsCurve> &c3,
                    std::unique_ptr<ON_NurbsCurve> &uv) {
    const double nd = n * c.sweep;
    std::vector<ON_BezierCurve> spans;
    std::vector<ON_Interval> domains;
    for (int k = 0; k <= c.circle.CVCount() - c.circle.Order(); ++k) {
        ON_BezierCurve b;
        if (!c.circle.ConvertSpanToBezier(k, b)) continue;
        spans.push_back(b);
        domains.emplace_back(c.circle.Knot(k + 1), c.circle.Knot(k + 2));
    }
    if (spans.empty()) return false;
    const int m = static_cast<int>(spans.size());
    c3 = std::make_unique<ON_NurbsCurve>(3, true, 3, 2 * m + 1);
    uv = std::make_unique<ON_NurbsCurve>(2, true, 4, 3 * m + 1);
    double scale = 1.0;  // matches each span's weights to the one before at their joint
    for (int k = 0; k < m; ++k) {
        ON_4dPoint h[3];
        for (int i = 0; i < 3; ++i) spans[static_cast<size_t>(k)].GetCV(i, h[i]);
        if (k > 0) {
            ON_4dPoint last;
            c3->GetCV(2 * k, last);
            scale = last.w / h[0].w;
        }
        double w[3], v[3];
        for (int i = 0; i < 3; ++i) {
            for (int q = 0; q < 4; ++q) h[i][q] *= scale;
            w[i] = h[i].w;
            if (!(w[i] > 0.0)) return false;
            const ON_3dPoint x(h[i].x / w[i], h[i].y / w[i], h[i].z / w[i]);
            const double s = (n * (o - x)) / nd;
            const ON_3dPoint q = x + s * c.sweep;
            v[i] = c.along.ParameterAt(s);
            if (i > 0 || k == 0) c3->SetCV(2 * k + i, ON_4dPoint(q.x * w[i], q.y * w[i], q.z * w[i], w[i]));
        }
        // The cubic forms of W, v·W and t·W on the span.
        const double t0 = domains[static_cast<size_t>(k)][0], t1 = domains[static_cast<size_t>(k)][1];
        const double W3[4] = {w[0], (w[0] + 2 * w[1]) / 3, (2 * w[1] + w[2]) / 3, w[2]};
        const double V3[4] = {v[0] * w[0], (v[0] * w[0] + 2 * v[1] * w[1]) / 3, (2 * v[1] * w[1] + v[2] * w[2]) / 3,
                              v[2] * w[2]};
        const double T3[4] = {t0 * w[0], (2 * t0 * w[1] + t1 * w[0]) / 3, (t0 * w[2] + 2 * t1 * w[1]) / 3, t1 * w[2]};
        for (int i = k == 0 ? 0 : 1; i < 4; ++i) {
            double p[2];
            p[c.around] = T3[i];
            p[1 - c.around] = V3[i];
            uv->SetCV(3 * k + i, ON_4dPoint(p[0], p[1], 0.0, W3[i]));
        }
    }
    for (int k = 0; k <= m; ++k) {
        const double t = k < m ? domains[static_cast<size_t>(k)][0] : domains[static_cast<size_t>(m - 1)][1];
        for (int r = 0; r < 2; ++r) c3->SetKnot(2 * k + r, t);
        for (int r = 0; r < 3; ++r) uv->SetKnot(3 * k + r, t);
    }
    return c3->IsValid() && uv->IsValid();
}

}  // namespace

bool crossing_cylinder_ellipses(const ON_Surface &sa, const ON_Surface &sb, ON_ClassArray<ON_SSX_EVENT> &events) {
    ON_Cylinder ca, cb;
    if (!ShapeMemo::cylinder(sa, &ca, ON_ZERO_TOLERANCE) || !ShapeMemo::cylinder(sb, &cb, ON_ZERO_TOLERANCE)) return false;
    const double r = ca.circle.radius;
    if (!(std::fabs(cb.circle.radius - r) <= 1e-12 * r)) return false;
    ON_3dVector a = ca.Axis(), b = cb.Axis();
    a.Unitize();
    b.Unitize();
    const ON_3dVector normal = ON_CrossProduct(a, b);
    if (!(normal.Length() > 1e-3)) return false;
    // The axes cross: the points of each nearest the other coincide.
    const ON_3dPoint pa = ca.circle.plane.origin, pb = cb.circle.plane.origin;
    const ON_3dVector g = pb - pa;
    const double ab = a * b, den = 1 - ab * ab;
    const double ta = (g * a - (g * b) * ab) / den, tb = ((g * a) * ab - g * b) / den;
    const ON_3dPoint qa = pa + ta * a, qb = pb + tb * b;
    if (!(qa.DistanceTo(qb) <= 1e-12 * (r + g.Length()))) return false;
    const ON_3dPoint o = 0.5 * (qa + qb);

    SweptCircle wa, wb;
    if (!swept_circle(sa, ca, wa) || !swept_circle(sb, cb, wb)) return false;
    ON_3dVector planes[2] = {a - b, a + b};
    ON_ClassArray<ON_SSX_EVENT> out;
    for (ON_3dVector &n : planes) {
        n.Unitize();
        if (!section_within(wa, o, n) || !section_within(wb, o, n)) return false;
        std::unique_ptr<ON_NurbsCurve> c3, uva, c3b, uvb;
        if (!section_curves(wa, o, n, c3, uva) || !section_curves(wb, o, n, c3b, uvb)) return false;
        append_crossing(out, std::move(c3), std::move(uva), std::move(uvb));
    }
    events = out;
    return true;
}
