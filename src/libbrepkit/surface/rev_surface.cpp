// Surfaces of revolution: exact evaluation by rotating the profile's derivatives, and the exact
// NURBS form with rational quadratic arcs of at most 90 degrees.
#include <brepkit/arc_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/rev_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "surface/surface_math.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Sweeps a profile curve around an axis, over the angles in m_angle. The interval m_t holds the
// surface parameters for that sweep and maps linearly onto m_angle, while the other direction uses
// the profile's own domain. Normally u is the angle and v the profile; m_bTransposed swaps them,
// and (dir == 0) != m_bTransposed is the test for the angle direction throughout. The surface owns
// m_curve: it is duplicated on copy and deleted in Destroy. Methods that alter the shape also
// clear the cached box m_bbox.
const ON_ClassId ON_RevSurface::m_ON_RevSurface_class_id{"ON_RevSurface", &ON_Surface::m_ON_Surface_class_id};
const ON_ClassId *ON_RevSurface::ClassId() const { return &m_ON_RevSurface_class_id; }
ON_RevSurface *ON_RevSurface::Cast(ON_Object *p) { return dynamic_cast<ON_RevSurface *>(p); }
const ON_RevSurface *ON_RevSurface::Cast(const ON_Object *p) { return dynamic_cast<const ON_RevSurface *>(p); }
ON_RevSurface *ON_RevSurface::New() { return new ON_RevSurface(); }
ON_RevSurface *ON_RevSurface::New(const ON_RevSurface &other) { return new ON_RevSurface(other); }

// Delegates to the assignment, which starts with Destroy and deletes m_curve, so that pointer must
// be null by then.
ON_RevSurface::ON_RevSurface(const ON_RevSurface &o) : ON_Surface(o) { *this = o; }
ON_RevSurface::~ON_RevSurface() { Destroy(); }

ON_RevSurface &ON_RevSurface::operator=(const ON_RevSurface &o) {
    // Without this test, self-assignment would delete the profile before duplicating it.
    if (this == &o) return *this;
    Destroy();
    m_curve = o.m_curve ? o.m_curve->DuplicateCurve() : nullptr;
    m_axis = o.m_axis;
    m_angle = o.m_angle;
    m_t = o.m_t;
    m_bTransposed = o.m_bTransposed;
    m_bbox = o.m_bbox;
    return *this;
}

// Clearing the pointer makes repeated calls harmless. Axis, angle and parameters keep their
// values.
void ON_RevSurface::Destroy() {
    delete m_curve;
    m_curve = nullptr;
    m_bbox.Destroy();
}

namespace {

// Relative allowance that lets a full turn through when rounding puts it just above 2π.
constexpr double kFullTurnSlack = 1e-12;

bool angle_ok(const ON_Interval &a) { return a.IsIncreasing() && a.Length() <= ON_2PI * (1.0 + kFullTurnSlack); }

// Rotation of a vector about the unit axis a by the angle.
ON_3dVector rotate(const ON_3dVector &w, const ON_3dVector &a, double c, double s) {
    // Rodrigues' formula, with c and s the cosine and sine of the angle; a must have unit length.
    // Turning x about z with c = 0, s = 1 leaves only z × x = y.
    return w * c + ON_CrossProduct(a, w) * s + a * ((a * w) * (1.0 - c));
}

// The number of arcs of at most 90 degrees that make up the angle.
int arc_count(double angle) { return std::max(1, static_cast<int>(std::ceil(angle / ON_HALFPI - 1e-9))); }

} // namespace

// Takes ownership of curve whether or not it succeeds: on failure the unique_ptr deletes it. The
// previous profile is gone by then too, so curve must not be the one this surface already holds.
bool ON_RevSurface::Create(ON_Curve *curve, const ON_Line &axis, const ON_Interval &angle) {
    Destroy();
    std::unique_ptr<ON_Curve> owned(curve);
    if (!curve || !axis.IsValid() || !angle_ok(angle)) return false;
    m_curve = owned.release();
    m_axis = axis;
    // The parameters start out as the angle in radians; call SetDomain afterwards for another
    // range.
    m_angle = m_t = angle;
    m_bTransposed = false;
    return true;
}

bool ON_RevSurface::Create(const ON_Curve &curve, const ON_Line &axis, const ON_Interval &angle) {
    // Hands over a duplicate, so the caller's curve stays independent.
    return Create(curve.DuplicateCurve(), axis, angle);
}

bool ON_RevSurface::SetAngleRadians(double a0, double a1) {
    const ON_Interval a(a0, a1);
    if (!angle_ok(a)) return false;
    // Also resets the angle parameters to radians, so an interval set earlier through SetDomain is
    // lost.
    m_angle = m_t = a;
    m_bbox.Destroy();
    return true;
}

bool ON_RevSurface::IsValid(ON_TextLog *log) const {
    const bool ok = m_curve && m_curve->IsValid() && m_axis.IsValid() && angle_ok(m_angle) && m_t.IsIncreasing();
    if (!ok && log) log->Print("ON_RevSurface is not valid: bad profile, axis, angle or parameter interval\n");
    return ok;
}

void ON_RevSurface::Dump(ON_TextLog &log) const {
    log.Print("ON_RevSurface\n");
    log.PushIndent();
    log.Print("axis from ");
    log.Print(m_axis.from);
    log.Print(" to ");
    log.Print(m_axis.to);
    log.Print("\nangle ");
    log.Print(m_angle);
    log.Print(" radians, parameters ");
    log.Print(m_t);
    log.Print("\ntransposed %d\n", m_bTransposed ? 1 : 0);
    if (m_curve) m_curve->Dump(log);
    log.PopIndent();
}

bool ON_RevSurface::Transform(const ON_Xform &xform) {
    // The profile goes first, so if it refuses the transform the axis and the cached box are left
    // alone.
    if (!m_curve || !m_curve->Transform(xform)) return false;
    m_axis.Transform(xform);
    m_bbox.Destroy();
    return true;
}

ON_Interval ON_RevSurface::Domain(int dir) const {
    if (dir != 0 && dir != 1) return ON_Interval();
    const bool angle_dir = (dir == 0) != m_bTransposed;
    if (angle_dir) return m_t;
    return m_curve ? m_curve->Domain() : ON_Interval();
}

bool ON_RevSurface::SetDomain(int dir, double t0, double t1) {
    if ((dir != 0 && dir != 1) || !(t0 < t1)) return false;
    if ((dir == 0) != m_bTransposed) {
        // Only the parameters change. The angles and so the shape stay, which is why the cached
        // box is kept.
        m_t = ON_Interval(t0, t1);
        return true;
    }
    return m_curve && m_curve->SetDomain(t0, t1);
}

int ON_RevSurface::SpanCount(int dir) const {
    if (dir != 0 && dir != 1) return 0;
    if ((dir == 0) != m_bTransposed) return arc_count(m_angle.Length());
    return m_curve ? m_curve->SpanCount() : 0;
}

bool ON_RevSurface::GetSpanVector(int dir, double *s) const {
    if ((dir != 0 && dir != 1) || !s) return false;
    if ((dir == 0) != m_bTransposed) {
        // The array needs one entry more than the number of arcs. The breaks match the knots that
        // GetNurbForm writes.
        const int n = arc_count(m_angle.Length());
        for (int i = 0; i <= n; ++i) s[i] = m_t.ParameterAt(static_cast<double>(i) / n);
        // Sets the last break to the exact end, free of the rounding in ParameterAt.
        s[n] = m_t[1];
        return true;
    }
    return m_curve && m_curve->GetSpanVector(s);
}

int ON_RevSurface::Degree(int dir) const {
    if (dir != 0 && dir != 1) return 0;
    // Degree of the quadratic arcs used in the NURBS form, not of the trigonometric evaluation.
    if ((dir == 0) != m_bTransposed) return 2;
    return m_curve ? m_curve->Degree() : 0;
}

bool ON_RevSurface::Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant,
                             int *hint) const {
    if (!m_curve || !value || der_count < 0 || v_stride < 3 || !std::isfinite(u) || !std::isfinite(v)) return false;
    if (!m_t.IsIncreasing()) return false;
    ON_3dVector a = m_axis.Direction();
    if (!a.Unitize()) return false;
    int side[2];
    // Only the profile's side is used below, since the rotation is smooth at any angle.
    bk_quadrant_sides(quadrant, &side[0], &side[1]);
    const int angle_dir = m_bTransposed ? 1 : 0;
    const double t = angle_dir == 0 ? u : v, s = angle_dir == 0 ? v : u;
    // Radians per unit of parameter. With m_t = [0, 1] and angles [0, π] the rate is π, and t =
    // 0.5 gives phi = π/2.
    const double rate = m_angle.Length() / m_t.Length();
    const double phi = m_angle[0] + (t - m_t[0]) * rate;

    // The profile's point and derivatives (a 2D profile lies in z = 0).
    std::vector<double> c(static_cast<size_t>(3 * (der_count + 1)), 0.0);
    // The profile reads the side and the hint slot of its own direction, which is the opposite of
    // angle_dir.
    if (m_curve->Dimension() > 3 ||
        !m_curve->Evaluate(s, der_count, 3, c.data(), side[1 - angle_dir], hint ? hint + (1 - angle_dir) : nullptr))
        return false;

    // The k-th derivative in angle of R_φ(w) is R_{φ+kπ/2} of w's part across the axis (k ≥ 1).
    const int count = bk_surface_der_count(der_count);
    // Goes through the derivatives by total order n, with i taken in u and j in v. Each splits
    // into a rotation part and a profile part because the surface is a rotation applied to the
    // profile.
    for (int n = 0; n <= der_count; ++n) {
        for (int i = n; i >= 0; --i) {
            const int j = n - i;
            const int k_angle = angle_dir == 0 ? i : j, k_profile = angle_dir == 0 ? j : i;
            ON_3dVector w(c[3 * k_profile], c[3 * k_profile + 1], c[3 * k_profile + 2]);
            // Only the point is moved to an origin on the axis before rotating, and moved back
            // after; derivatives are vectors and do not depend on the origin.
            if (k_profile == 0) w = w - ON_3dVector(m_axis.from.x, m_axis.from.y, m_axis.from.z);
            ON_3dVector r;
            if (k_angle == 0) {
                r = rotate(w, a, std::cos(phi), std::sin(phi));
                if (k_profile == 0) r = r + ON_3dVector(m_axis.from.x, m_axis.from.y, m_axis.from.z);
            } else {
                // The part along the axis does not change with the angle, so it drops out of angle
                // derivatives.
                const ON_3dVector across = w - a * (a * w);
                const double ang = phi + k_angle * ON_HALFPI;
                // Each angle derivative adds a quarter turn and, by the chain rule, one factor of
                // rate. For w = (r, 0, 0), axis z and phi = 0, the first derivative is (0, r·rate,
                // 0).
                r = rotate(across, a, std::cos(ang), std::sin(ang)) * std::pow(rate, k_angle);
            }
            double *out = value + bk_surface_der_index(i, j) * v_stride;
            out[0] = r.x;
            out[1] = r.y;
            out[2] = r.z;
        }
    }
    (void)count;
    return true;
}

bool ON_RevSurface::IsClosed(int dir) const {
    if (dir != 0 && dir != 1) return false;
    if ((dir == 0) != m_bTransposed) return m_angle.Length() >= ON_2PI - ON_ZERO_TOLERANCE;
    return m_curve && m_curve->IsClosed();
}

bool ON_RevSurface::IsPeriodic(int dir) const {
    // A full turn joins smoothly, so closed and periodic are the same in the angle direction.
    if ((dir == 0) != m_bTransposed) return IsClosed(dir);
    return m_curve && m_curve->IsPeriodic();
}

bool ON_RevSurface::IsSingular(int side) const {
    if (!m_curve || side < 0 || side > 3) return false;
    // The profile's ends are the sides of constant profile parameter: south and north when the
    // profile runs along v, west and east when it runs along u.
    int end;
    if (!m_bTransposed) {
        if (side == 0) end = 0;
        else if (side == 2) end = 1;
        else return false;
    } else {
        if (side == 3) end = 0;
        else if (side == 1) end = 1;
        else return false;
    }
    // A profile end on the axis does not move under the rotation, so the whole side shrinks to one
    // point.
    const ON_3dPoint p = end == 0 ? m_curve->PointAtStart() : m_curve->PointAtEnd();
    const ON_3dPoint foot = m_axis.ClosestPointTo(p);
    return bk_points_coincide(p, foot);
}

ON_Curve *ON_RevSurface::IsoCurve(int dir, double c) const {
    if (!m_curve || (dir != 0 && dir != 1) || !std::isfinite(c)) return nullptr;
    ON_3dVector a = m_axis.Direction();
    if (!a.Unitize()) return nullptr;
    const bool angle_varies = (dir == 0) != m_bTransposed;
    if (!angle_varies) {
        // The profile turned to the angle of c.
        const double phi = m_angle[0] + (c - m_t[0]) * (m_angle.Length() / m_t.Length());
        std::unique_ptr<ON_Curve> curve(m_curve->DuplicateCurve());
        // Works on a duplicate, leaving the stored profile unturned. The result keeps the
        // profile's parameters and belongs to the caller.
        if (!curve || !curve->Rotate(phi, a, m_axis.from)) return nullptr;
        return curve.release();
    }
    // The circle (arc) that the profile point at c sweeps, parametrized over m_t.
    const ON_3dPoint p = m_curve->PointAt(c);
    if (p.IsUnset()) return nullptr;
    const ON_3dPoint centre = m_axis.ClosestPointTo(p);
    ON_3dVector x = p - centre;
    const double r = x.Length();
    // Must come before the arc is built, as a point on the axis gives no x direction for the
    // circle's plane.
    if (bk_points_coincide(p, centre) || !x.Unitize()) {
        // On the axis the sweep is one point: a collapsed line of the right parametrization.
        auto n = std::make_unique<ON_NurbsCurve>(3, false, 2, 2);
        n->m_knot[0] = m_t[0];
        n->m_knot[1] = m_t[1];
        n->SetCV(0, p);
        n->SetCV(1, p);
        return n.release();
    }
    // With x towards the profile point and y = a × x, angles on the circle grow in the same sense
    // as in Evaluate and start from the unturned profile, so m_angle can be used directly.
    const ON_Circle circle(ON_Plane(centre, x, ON_CrossProduct(a, x)), r);
    return new ON_ArcCurve(ON_Arc(circle, m_angle), m_t[0], m_t[1]);
}

bool ON_RevSurface::Trim(int dir, const ON_Interval &domain) {
    if ((dir != 0 && dir != 1) || !domain.IsIncreasing() || !m_curve) return false;
    if ((dir == 0) != m_bTransposed) {
        const double tol = ON_ZERO_TOLERANCE * std::max(1.0, m_t.Length());
        if (domain[0] < m_t[0] - tol || domain[1] > m_t[1] + tol) return false;
        // Taken from the old intervals, before they are replaced. With angles [0, π] over m_t =
        // [0, 1], trimming to [0.25, 0.5] leaves [π/4, π/2], so points keep their parameters.
        const double rate = m_angle.Length() / m_t.Length();
        m_angle = ON_Interval(m_angle[0] + (domain[0] - m_t[0]) * rate, m_angle[0] + (domain[1] - m_t[0]) * rate);
        m_t = domain;
    } else if (!m_curve->Trim(domain)) {
        return false;
    }
    m_bbox.Destroy();
    return true;
}

int ON_RevSurface::GetNurbForm(ON_NurbsSurface &srf, double) const {
    if (!IsValid()) return 0;
    ON_NurbsCurve profile;
    if (!m_curve->GetNurbForm(profile) || profile.m_dim > 3) return 0;
    ON_3dVector a = m_axis.Direction();
    if (!a.Unitize()) return 0;

    // The arc: 2n + 1 points, the odd ones at the corners (radius 1/cos(Δ/2), weight cos(Δ/2)).
    const int n = arc_count(m_angle.Length());
    // A quarter arc has half_cos ≈ 0.707, placing its corner at 1.414 times the radius. Arcs of at
    // most 90 degrees keep this cosine well away from zero, where the corner would run off to
    // infinity.
    const double delta = m_angle.Length() / n, half_cos = std::cos(0.5 * delta);
    const int arc_cvs = 2 * n + 1, pc = profile.m_cv_count;
    int order[2], count[2];
    const int ad = m_bTransposed ? 1 : 0, pd = 1 - ad;
    order[ad] = 3;
    count[ad] = arc_cvs;
    order[pd] = profile.m_order;
    count[pd] = pc;
    if (!srf.Create(3, true, order[0], order[1], count[0], count[1])) return 0;
    for (int k = 0; k <= n; ++k) {
        // Double knots separate the arcs; four of them have 9 control points and 10 knots. The
        // last knot takes the interval's end exactly.
        const double t = k == n ? m_t[1] : m_t.ParameterAt(static_cast<double>(k) / n);
        srf.m_knot[ad][2 * k] = t;
        srf.m_knot[ad][2 * k + 1] = t;
    }
    // Copying the knots keeps the parametrisation of the profile's NURBS form.
    for (int i = 0; i < profile.KnotCount(); ++i) srf.m_knot[pd][i] = profile.m_knot[i];

    const ON_3dVector origin(m_axis.from.x, m_axis.from.y, m_axis.from.z);
    for (int j = 0; j < pc; ++j) {
        ON_3dPoint p;
        if (!profile.GetCV(j, p)) return 0;
        const double w = profile.Weight(j);
        const ON_3dVector rel = ON_3dVector(p.x, p.y, p.z) - origin;
        // Only the part across the axis turns and grows at a corner; the part along it is the same
        // around the whole row.
        const ON_3dVector along = a * (a * rel), across = rel - along;
        for (int i = 0; i < arc_cvs; ++i) {
            const double phi = m_angle[0] + i * 0.5 * delta;
            const bool corner = (i % 2) == 1;
            // The weight of the arc multiplies that of the profile's control point, which makes
            // the product exact for rational profiles too.
            const double grow = corner ? 1.0 / half_cos : 1.0, weight = (corner ? half_cos : 1.0) * w;
            const ON_3dVector q = origin + along + rotate(across, a, std::cos(phi), std::sin(phi)) * grow;
            const ON_4dPoint h(q.x * weight, q.y * weight, q.z * weight, weight);
            // The angle index comes first or second depending on the transposition.
            if (!(ad == 0 ? srf.SetCV(i, j, h) : srf.SetCV(j, i, h))) return 0;
        }
    }
    // Exact in shape, but within an arc the parameter is not proportional to the angle as it is in
    // Evaluate; failures return 0.
    return 2;
}
