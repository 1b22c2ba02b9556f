// Reduction of overlap polylines to lines and elliptic arcs, and surface parameter tolerances.
#include "intersect/intersect_common.h"

#include <cmath>
#include <vector>

using namespace ns_intersect;

namespace {

// Eccentric angle in [0, 2π) of the point of the ellipse nearest p (given in the ellipse's frame).
double ellipse_closest_angle(double a, double b, double px, double py) {
    double t = std::atan2(a * py, b * px);
    for (int i = 0; i < kMaxNewtonSteps; ++i) {
        const double s = std::sin(t), c = std::cos(t);
        const double f = (a * a - b * b) * s * c - a * px * s + b * py * c;
        const double df = (a * a - b * b) * (c * c - s * s) - a * px * c - b * py * s;
        if (std::fabs(df) < kZeroTol) break;
        const double step = f / df;
        t -= step;
        if (std::fabs(step) < 1e-15) break;
    }
    t = std::fmod(t, 2.0 * ON_PI);
    if (t < 0.0) t += 2.0 * ON_PI;
    return t;
}

struct PlaneEllipse {
    ON_2dPoint center;
    ON_2dVector major, minor;
    double a = 0.0, b = 0.0;

    void local(const ON_3dPoint &p, double &x, double &y) const {
        const ON_2dVector d(p.x - center.x, p.y - center.y);
        x = d * major;
        y = d * minor;
    }
    double angle(const ON_3dPoint &p) const {
        double x, y;
        local(p, x, y);
        return ellipse_closest_angle(a, b, x, y);
    }
    double distance(const ON_3dPoint &p) const {
        double x, y;
        local(p, x, y);
        const double t = ellipse_closest_angle(a, b, x, y);
        return std::hypot(x - a * std::cos(t), y - b * std::sin(t));
    }
};

// The polyline without vertices that neither turn nor turn back; the input when none goes.
ON_PolylineCurve *drop_straight_vertices(ON_PolylineCurve *pl) {
    const ON_Polyline &p = pl->m_pline;
    const int n = p.Count();
    if (n < 3) return pl;
    ON_3dPointArray kept;
    kept.Append(p[0]);
    for (int i = 1; i + 1 < n; ++i) {
        const ON_3dVector in = p[i] - *kept.Last(), out = p[i + 1] - p[i];
        const bool turns = ON_CrossProduct(in, out).Length() >= kZeroTol;
        if (turns || in * out < -kZeroTol) kept.Append(p[i]);
    }
    kept.Append(p[n - 1]);
    if (kept.Count() == n) return pl;
    auto *out = new ON_PolylineCurve(kept);
    out->m_dim = pl->m_dim;
    delete pl;
    return out;
}

}  // namespace

ON_Curve *fit_polyline_curve(ON_PolylineCurve *polyline, double tolerance) {
    if (!polyline) return nullptr;
    ON_PolylineCurve *pl = drop_straight_vertices(polyline);
    if (pl->IsLinear(tolerance)) {
        auto *line = new ON_LineCurve(pl->PointAtStart(), pl->PointAtEnd());
        line->m_dim = pl->m_dim;
        delete pl;
        return line;
    }
    const int n = pl->SpanCount();
    if (n < 10) return pl;

    const bool closed = pl->IsClosed();
    const int d = closed ? 6 : 5;
    double xy[12];
    for (int i = 0; i < 6; ++i) {
        const int k = static_cast<int>(std::lround(static_cast<double>(i) * n / d));
        xy[2 * i] = pl->m_pline[k].x;
        xy[2 * i + 1] = pl->m_pline[k].y;
    }
    double conic[6];
    PlaneEllipse e;
    if (!ON_GetConicEquationThrough6Points(2, xy, conic, nullptr, nullptr, nullptr) ||
        !ON_IsConicEquationAnEllipse(conic, e.center, e.major, e.minor, &e.a, &e.b))
        return pl;
    for (int i = 0; i < pl->PointCount(); ++i)
        if (e.distance(pl->m_pline[i]) > tolerance) return pl;

    const ON_Plane frame(ON_3dPoint(e.center.x, e.center.y, 0.0), ON_3dVector(e.major.x, e.major.y, 0.0),
                         ON_3dVector(e.minor.x, e.minor.y, 0.0));
    ON_NurbsCurve nurbs;
    if (!ON_Ellipse(frame, e.a, e.b).GetNurbForm(nurbs)) return pl;
    // The rational form's parameter is the eccentric angle only at its knots: each vertex's
    // parameter is found on the curve itself, starting from its angle.
    auto param = [&](const ON_3dPoint &p) {
        const double t = curve_closest_newton(nurbs, ON_3dPoint(p.x, p.y, 0.0), e.angle(p));
        return std::isnan(t) ? e.angle(p) : clamp_to(nurbs.Domain(), t);
    };
    // The arc runs as the polyline does, from its start: the event's curves run together, and
    // a closed curve on one surface starts where the curve in space and on the other surface do.
    const double t0 = param(pl->PointAtStart());
    ON_Interval range;
    bool reverse = false;
    if (closed) {
        // The way round the polyline turns, against the ellipse's own.
        double area = 0.0;
        for (int i = 0; i + 1 < pl->PointCount(); ++i) {
            const ON_3dPoint &p = pl->m_pline[i], &q = pl->m_pline[i + 1];
            area += (p.x - e.center.x) * (q.y - e.center.y) - (q.x - e.center.x) * (p.y - e.center.y);
        }
        reverse = (area < 0.0) != (e.major.x * e.minor.y - e.major.y * e.minor.x < 0.0);
        range.Set(t0, t0 + 2.0 * ON_PI);
    } else {
        const double t1 = param(pl->PointAtEnd());
        const double tm = param(pl->m_pline[n / 2]);
        range.Set(std::fmin(t0, t1), std::fmax(t0, t1));
        reverse = t0 > t1;
        if (!range.Includes(tm)) {
            range.Set(std::fmax(t0, t1), std::fmin(t0, t1) + 2.0 * ON_PI);
            reverse = !reverse;
        }
    }
    // Twice round, so that an arc across the seam has a parameter range to live in.
    if (range.Max() > nurbs.Domain().Max()) {
        const ON_NurbsCurve once = nurbs;
        if (!nurbs.Append(once)) return pl;
    }
    ON_Curve *arc = nullptr;
    try {
        arc = sub_curve(&nurbs, range.Min(), range.Max());
    } catch (const InvalidInterval &) {
        return pl;
    }
    if (reverse && !arc->Reverse()) {
        delete arc;
        return pl;
    }
    delete pl;
    return arc;
}

double surface_param_tolerance(const ON_Geometry &geometry, const ON_Surface &surf, const ON_Interval *u_domain,
                               const ON_Interval *v_domain, double tolerance) {
    const double du = (u_domain ? *u_domain : surf.Domain(0)).Length();
    const double dv = (v_domain ? *v_domain : surf.Domain(1)).Length();
    return param_tolerance(tolerance, std::hypot(du, dv), geometry.BoundingBox());
}
