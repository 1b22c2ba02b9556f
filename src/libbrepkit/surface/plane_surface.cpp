// Plane surfaces: a rectangle of a plane whose domains map linearly onto its extents.
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "surface/surface_math.h"

#include <cmath>

// Represents a rectangle in a plane, cut out by two extents in plane coordinates and addressed
// through two separate parameter domains. A parameter is normalised over its domain and then
// looked up in the extent of the same direction; Evaluate, IsoCurve and Trim all rest on that
// mapping. SetDomain therefore changes the parameters but not the shape, while SetExtents changes
// the shape. Both intervals of a direction have to be increasing, since the mapping divides by the
// domain's length. Direction 0 follows the plane's x axis and direction 1 its y axis.
const ON_ClassId ON_PlaneSurface::m_ON_PlaneSurface_class_id{"ON_PlaneSurface", &ON_Surface::m_ON_Surface_class_id};
const ON_ClassId *ON_PlaneSurface::ClassId() const { return &m_ON_PlaneSurface_class_id; }
ON_PlaneSurface *ON_PlaneSurface::Cast(ON_Object *p) { return dynamic_cast<ON_PlaneSurface *>(p); }
const ON_PlaneSurface *ON_PlaneSurface::Cast(const ON_Object *p) { return dynamic_cast<const ON_PlaneSurface *>(p); }

ON_PlaneSurface::ON_PlaneSurface() = default;
ON_PlaneSurface::ON_PlaneSurface(const ON_Plane &plane) : m_plane(plane) {}

// Resets both domains and extents to [0, 1]. The plane is stored even when the result is false, so
// IsValid then fails as well.
bool ON_PlaneSurface::Create(const ON_Plane &plane) {
    m_plane = plane;
    m_domain[0] = m_domain[1] = m_extents[0] = m_extents[1] = ON_Interval(0.0, 1.0);
    return plane.IsValid();
}

bool ON_PlaneSurface::IsValid(ON_TextLog *log) const {
    const bool ok = m_plane.IsValid() && m_domain[0].IsIncreasing() && m_domain[1].IsIncreasing() &&
                    m_extents[0].IsIncreasing() && m_extents[1].IsIncreasing();
    if (!ok && log) log->Print("ON_PlaneSurface is not valid: bad plane, domain or extents\n");
    return ok;
}

void ON_PlaneSurface::Dump(ON_TextLog &log) const {
    log.Print("ON_PlaneSurface\n");
    log.PushIndent();
    log.Print("origin = ");
    log.Print(m_plane.origin);
    log.Print("\nx axis = ");
    log.Print(m_plane.xaxis);
    log.Print("\ny axis = ");
    log.Print(m_plane.yaxis);
    log.Print("\nextents: x ");
    log.Print(m_extents[0]);
    log.Print(" y ");
    log.Print(m_extents[1]);
    log.Print("\ndomain: u ");
    log.Print(m_domain[0]);
    log.Print(" v ");
    log.Print(m_domain[1]);
    log.PrintNewLine();
    log.PopIndent();
}

ON_Interval ON_PlaneSurface::Domain(int dir) const { return dir == 0 || dir == 1 ? m_domain[dir] : ON_Interval(); }

bool ON_PlaneSurface::SetDomain(int dir, double t0, double t1) {
    // Written as !(t0 < t1) so that a NaN bound is refused along with an empty or reversed
    // interval.
    if ((dir != 0 && dir != 1) || !(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
    m_domain[dir] = ON_Interval(t0, t1);
    return true;
}

// With bSyncDomain the parameter equals the plane coordinate in that direction. Without it the old
// domain stays and is stretched over the new extents, which changes the length of the derivative.
bool ON_PlaneSurface::SetExtents(int dir, ON_Interval extents, bool bSyncDomain) {
    if ((dir != 0 && dir != 1) || !extents.IsIncreasing()) return false;
    m_extents[dir] = extents;
    if (bSyncDomain) m_domain[dir] = extents;
    return true;
}

ON_Interval ON_PlaneSurface::Extents(int dir) const { return dir == 0 || dir == 1 ? m_extents[dir] : ON_Interval(); }

int ON_PlaneSurface::SpanCount(int dir) const { return dir == 0 || dir == 1 ? 1 : 0; }

bool ON_PlaneSurface::GetSpanVector(int dir, double *s) const {
    if ((dir != 0 && dir != 1) || !s) return false;
    s[0] = m_domain[dir][0];
    s[1] = m_domain[dir][1];
    return true;
}

int ON_PlaneSurface::Degree(int dir) const { return dir == 0 || dir == 1 ? 1 : 0; }

// The last two arguments, quadrant and hint, are ignored because a plane has no breaks or spans to
// choose between. Parameters outside the domain are accepted and extrapolate the plane.
bool ON_PlaneSurface::Evaluate(double u, double v, int der_count, int v_stride, double *value, int, int *) const {
    if (!value || der_count < 0 || v_stride < 3 || !std::isfinite(u) || !std::isfinite(v)) return false;
    if (!m_domain[0].IsIncreasing() || !m_domain[1].IsIncreasing()) return false;
    // With domain [0, 10] and extents [0, 5], u = 4 normalises to 0.4 and gives x = 2.
    const double x = m_extents[0].ParameterAt(m_domain[0].NormalizedParameterAt(u));
    const double y = m_extents[1].ParameterAt(m_domain[1].NormalizedParameterAt(v));
    const ON_3dPoint p = m_plane.PointAt(x, y);
    // Chain rule for the linear map: the same intervals give a u derivative of 0.5 times the x
    // axis, constant over the surface.
    const ON_3dVector su = m_plane.xaxis * (m_extents[0].Length() / m_domain[0].Length());
    const ON_3dVector sv = m_plane.yaxis * (m_extents[1].Length() / m_domain[1].Length());
    // Clearing the whole block first leaves the second and higher derivatives at zero, which is
    // exact for a linear map.
    const int count = bk_surface_der_count(der_count);
    for (int k = 0; k < count; ++k)
        for (int d = 0; d < 3; ++d) value[k * v_stride + d] = 0.0;
    for (int d = 0; d < 3; ++d) {
        value[d] = p[d];
        if (der_count >= 1) {
            value[v_stride + d] = su[d];
            value[2 * v_stride + d] = sv[d];
        }
    }
    return true;
}

// The tolerance is unused because the surface lies in its plane exactly; plane may be null when
// just the answer is wanted.
bool ON_PlaneSurface::IsPlanar(ON_Plane *plane, double) const {
    if (plane) *plane = m_plane;
    return true;
}

// The curve runs along dir while the other parameter stays at c. It keeps the domain of dir, so a
// parameter on the line matches the one on the surface. The caller owns the result.
ON_Curve *ON_PlaneSurface::IsoCurve(int dir, double c) const {
    if (dir != 0 && dir != 1) return nullptr;
    const ON_Interval d = m_domain[dir];
    const ON_3dPoint a = dir == 0 ? PointAt(d[0], c) : PointAt(c, d[0]);
    const ON_3dPoint b = dir == 0 ? PointAt(d[1], c) : PointAt(c, d[1]);
    if (a.IsUnset() || b.IsUnset()) return nullptr;
    return new ON_LineCurve(ON_Line(a, b), d[0], d[1]);
}

bool ON_PlaneSurface::Trim(int dir, const ON_Interval &domain) {
    if ((dir != 0 && dir != 1) || !domain.IsIncreasing()) return false;
    const ON_Interval d = m_domain[dir];
    // The slack grows with the domain's length, so rounding in large parameters does not reject a
    // trim to the full domain.
    const double tol = ON_ZERO_TOLERANCE * std::fmax(1.0, d.Length());
    if (domain[0] < d[0] - tol || domain[1] > d[1] + tol) return false;
    // The new extents must be found from the old domain and extents before either is overwritten.
    // With domain [0, 10] and extents [0, 5], trimming to [2, 4] gives extents [1, 2], and points
    // keep their parameters.
    const ON_Interval e(m_extents[dir].ParameterAt(d.NormalizedParameterAt(domain[0])),
                        m_extents[dir].ParameterAt(d.NormalizedParameterAt(domain[1])));
    m_extents[dir] = e;
    m_domain[dir] = domain;
    return true;
}

bool ON_PlaneSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const {
    if (!boxmin || !boxmax) return false;
    // The four corners are enough, since a rectangle's box is reached at its corners. The first
    // corner restarts the box and the other three enlarge it.
    ON_BoundingBox box;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) box.Set(m_plane.PointAt(m_extents[0][i], m_extents[1][j]), i + j > 0);
    // An incoming box with any minimum above its maximum counts as empty and is replaced instead
    // of merged.
    if (grow && boxmin[0] <= boxmax[0] && boxmin[1] <= boxmax[1] && boxmin[2] <= boxmax[2])
        box.Union(ON_BoundingBox(ON_3dPoint(boxmin[0], boxmin[1], boxmin[2]), ON_3dPoint(boxmax[0], boxmax[1], boxmax[2])));
    for (int d = 0; d < 3; ++d) {
        boxmin[d] = box.m_min[d];
        boxmax[d] = box.m_max[d];
    }
    return true;
}

bool ON_PlaneSurface::Transform(const ON_Xform &xform) {
    // The axes are transformed as vectors; their new lengths scale the extents, so that a
    // similarity keeps every parameter at the transformed point.
    const ON_3dPoint o = xform * m_plane.origin;
    // Subtracting the moved origin cancels the translation and leaves the direction and scale of
    // the axis.
    ON_3dVector x = xform * (m_plane.origin + m_plane.xaxis) - o;
    ON_3dVector y = xform * (m_plane.origin + m_plane.yaxis) - o;
    const double sx = x.Length(), sy = y.Length();
    // A transform that flattens an axis is refused here, before any member is written, so failure
    // leaves the surface as it was.
    if (!(sx > 0.0) || !(sy > 0.0)) return false;
    ON_Plane p(o, x, y);
    if (!p.IsValid()) return false;
    // The transformed y axis may lean on x: keep the x coordinate exact and the y scale.
    m_plane = p;
    // Doubling all coordinates turns extents [0, 1] into [0, 2] on unit axes; u = 0.5 then lands
    // at x = 1, twice its old place, with the domain untouched.
    m_extents[0] = ON_Interval(m_extents[0][0] * sx, m_extents[0][1] * sx);
    m_extents[1] = ON_Interval(m_extents[1][0] * sy, m_extents[1][1] * sy);
    return true;
}

// Builds a bilinear patch with the rectangle's corners as control points. The two knots per
// direction are the domain's ends, so it has the same point at the same parameters. Returns 0 on
// failure.
int ON_PlaneSurface::GetNurbForm(ON_NurbsSurface &n, double) const {
    if (!IsValid() || !n.Create(3, false, 2, 2, 2, 2)) return 0;
    for (int dir = 0; dir < 2; ++dir) {
        n.m_knot[dir][0] = m_domain[dir][0];
        n.m_knot[dir][1] = m_domain[dir][1];
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) n.SetCV(i, j, m_plane.PointAt(m_extents[0][i], m_extents[1][j]));
    return 1;
}
