// Line, polyline and arc curves.
#include <brepkit/arc_curve.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/polyline_curve.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "curve/curve_math.h"

#include <algorithm>
#include <cmath>

namespace {
// Checks the output slots before a split writes to them. A null slot passes, since a new curve can
// go there. A filled slot must already hold a T, and two filled slots must be different objects,
// or the right piece would overwrite the left one.
template <class T>
bool split_slots_ok(ON_Curve *left, ON_Curve *right) {
    return (!left || dynamic_cast<T *>(left)) && (!right || dynamic_cast<T *>(right)) && (!left || left != right);
}

// Writes just the first dim coordinates, so a 2D curve leaves z out and any further room in the
// stride stays untouched.
void write(double *v, int dim, const ON_3dVector &x) {
    for (int d = 0; d < dim; ++d) v[d] = x[d];
}

// With grow set, lo and hi must already hold a box, which is widened to take in the points.
// Without it, their old contents are ignored. With no points it returns false and leaves both
// arrays alone, even when growing.
bool box_of_points(const ON_3dPoint *pts, int n, int dim, double *lo, double *hi, bool grow) {
    if (n < 1 || !lo || !hi) return false;
    for (int i = 0; i < n; ++i)
        for (int d = 0; d < dim; ++d) {
            // The first point seeds both corners, so x values 3, 1, 5 start as [3, 3], then become
            // [1, 3] and [1, 5].
            if (!grow && i == 0) {
                lo[d] = hi[d] = pts[i][d];
            } else {
                lo[d] = std::min(lo[d], pts[i][d]);
                hi[d] = std::max(hi[d], pts[i][d]);
            }
        }
    return true;
}
}  // namespace

// ---- Line curves

const ON_ClassId ON_LineCurve::m_ON_LineCurve_class_id{"ON_LineCurve", &ON_Curve::m_ON_Curve_class_id};
const ON_ClassId *ON_LineCurve::ClassId() const { return &m_ON_LineCurve_class_id; }
ON_LineCurve *ON_LineCurve::Cast(ON_Object *p) { return dynamic_cast<ON_LineCurve *>(p); }
const ON_LineCurve *ON_LineCurve::Cast(const ON_Object *p) { return dynamic_cast<const ON_LineCurve *>(p); }

// The 2D constructor is the one that sets m_dim here; the others keep the class's own default.
ON_LineCurve::ON_LineCurve(const ON_2dPoint &a, const ON_2dPoint &b) : m_line(a, b), m_dim(2) {}
ON_LineCurve::ON_LineCurve(const ON_3dPoint &a, const ON_3dPoint &b) : m_line(a, b) {}
ON_LineCurve::ON_LineCurve(const ON_Line &l) : m_line(l) {}
ON_LineCurve::ON_LineCurve(const ON_Line &l, double t0, double t1) : m_line(l), m_t(t0, t1) {}

bool ON_LineCurve::IsValid(ON_TextLog *log) const {
    bool ok = m_line.IsValid() && m_t.IsIncreasing() && (m_dim == 2 || m_dim == 3);
    if (!ok && log) log->Print("ON_LineCurve is not valid\n");
    return ok;
}

void ON_LineCurve::Dump(ON_TextLog &log) const {
    log.Print("ON_LineCurve dim = %d domain = [%g, %g]\n", m_dim, m_t[0], m_t[1]);
    log.PushIndent();
    log.Print("from (%g, %g, %g) to (%g, %g, %g)\n", m_line.from.x, m_line.from.y, m_line.from.z, m_line.to.x,
              m_line.to.y, m_line.to.z);
    log.PopIndent();
}

// A straight segment never leaves the box of its two ends, so those two points are enough.
bool ON_LineCurve::GetBBox(double *lo, double *hi, bool grow) const {
    const ON_3dPoint pts[2] = {m_line.from, m_line.to};
    return box_of_points(pts, 2, m_dim, lo, hi, grow);
}

bool ON_LineCurve::Transform(const ON_Xform &x) { return m_line.Transform(x); }

// Changes the parameters alone: the points stay put, while derivatives scale by old length over
// new length. Writing the test as !(t0 < t1) also turns away NaN.
bool ON_LineCurve::SetDomain(double t0, double t1) {
    if (!(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
    m_t.Set(t0, t1);
    return true;
}

bool ON_LineCurve::GetSpanVector(double *k) const {
    if (!k) return false;
    k[0] = m_t[0];
    k[1] = m_t[1];
    return m_t.IsIncreasing();
}

// One span covers the whole curve, so side and hint are not used. A t outside the domain is not
// clamped but runs on along the line. With domain [2, 6], t = 3 gives the fraction 0.25, and the
// first derivative is the direction divided by 4.
bool ON_LineCurve::Evaluate(double t, int der_count, int v_stride, double *v, int, int *) const {
    if (!v || der_count < 0 || v_stride < m_dim || !std::isfinite(t) || !m_t.IsIncreasing()) return false;
    const double len = m_t.Length();
    write(v, m_dim, ON_3dVector(m_line.PointAt((t - m_t[0]) / len)));
    if (der_count >= 1) write(v + v_stride, m_dim, m_line.Direction() / len);
    // The point is linear in t, so derivatives from the second on are zero. They are still
    // written, because the caller asked for der_count of them.
    for (int k = 2; k <= der_count; ++k) write(v + k * v_stride, m_dim, ON_3dVector::ZeroVector);
    return true;
}

// The tolerance plays no part: a valid line is straight at any tolerance.
bool ON_LineCurve::IsLinear(double) const { return IsValid(); }

// The ends and the interval have to turn together, so that the domain still increases and the
// point once found at t is now found at -t.
bool ON_LineCurve::Reverse() {
    m_line.Reverse();
    m_t.Reverse();
    return true;
}

// t must lie strictly inside the domain, so neither piece gets an empty interval. Both pieces are
// finished as local copies before a slot is written, so nothing is read from this curve after
// that.
bool ON_LineCurve::Split(double t, ON_Curve *&left, ON_Curve *&right) const {
    if (!split_slots_ok<ON_LineCurve>(left, right) || !(m_t[0] < t && t < m_t[1])) return false;
    // Both pieces take this one computed point, so they meet exactly at the cut.
    ON_3dPoint p = PointAt(t);
    ON_LineCurve l(*this), r(*this);
    l.m_line.to = p;
    l.m_t.Set(m_t[0], t);
    r.m_line.from = p;
    r.m_t.Set(t, m_t[1]);
    return bk_assign_or_new(left, l) && bk_assign_or_new(right, r);
}

bool ON_LineCurve::Trim(const ON_Interval &in) {
    if (!in.IsIncreasing() || !m_t.Includes(in)) return false;
    // Both points are worked out before either end moves, because PointAt reads m_line and m_t. On
    // a line from x = 0 to 10 with domain [0, 1], trimming to [0.2, 0.5] leaves x = 2 to 5 and
    // keeps [0.2, 0.5] as the domain.
    ON_3dPoint a = PointAt(in[0]), b = PointAt(in[1]);
    m_line.from = a;
    m_line.to = b;
    m_t = in;
    return true;
}

// Moving an end keeps the domain, so the derivative changes with the new length.
bool ON_LineCurve::SetStartPoint(ON_3dPoint p) {
    m_line.from = p;
    return true;
}
bool ON_LineCurve::SetEndPoint(ON_3dPoint p) {
    m_line.to = p;
    return true;
}

// Order 2 with two control points needs two knots, which are the ends of the domain. The result 1
// says that the NURBS form has the same parameters as the line; the arc version returns 2 because
// its form does not.
int ON_LineCurve::GetNurbForm(ON_NurbsCurve &n, double, const ON_Interval *sub) const {
    if (!m_t.IsIncreasing() || !n.Create(m_dim, false, 2, 2)) return 0;
    n.m_knot[0] = m_t[0];
    n.m_knot[1] = m_t[1];
    n.SetCV(0, m_line.from);
    n.SetCV(1, m_line.to);
    // sub is given in this curve's parameters, so trimming has to wait until the knots are set.
    if (sub && !n.Trim(*sub)) return 0;
    return 1;
}

// ---- Polyline curves

const ON_ClassId ON_PolylineCurve::m_ON_PolylineCurve_class_id{"ON_PolylineCurve", &ON_Curve::m_ON_Curve_class_id};
const ON_ClassId *ON_PolylineCurve::ClassId() const { return &m_ON_PolylineCurve_class_id; }
ON_PolylineCurve *ON_PolylineCurve::Cast(ON_Object *p) { return dynamic_cast<ON_PolylineCurve *>(p); }
const ON_PolylineCurve *ON_PolylineCurve::Cast(const ON_Object *p) { return dynamic_cast<const ON_PolylineCurve *>(p); }

// Point i gets parameter i, so five points give the domain [0, 4] whatever their spacing.
ON_PolylineCurve::ON_PolylineCurve(const ON_3dPointArray &pts) : m_pline(pts) {
    for (int i = 0; i < pts.Count(); ++i) m_t.Append(i);
}
ON_PolylineCurve::ON_PolylineCurve(const ON_2dPointArray &pts) : m_dim(2) {
    for (int i = 0; i < pts.Count(); ++i) {
        m_pline.Append(ON_3dPoint(pts[i]));
        m_t.Append(i);
    }
}

// Each loop runs only while ok holds, so the parameters are compared after the counts are known to
// match. Strictly increasing parameters keep every span length above zero, which Evaluate divides
// by.
bool ON_PolylineCurve::IsValid(ON_TextLog *log) const {
    bool ok = m_pline.Count() >= 2 && m_t.Count() == m_pline.Count() && (m_dim == 2 || m_dim == 3);
    for (int i = 1; ok && i < m_t.Count(); ++i) ok = m_t[i - 1] < m_t[i];
    for (int i = 0; ok && i < m_pline.Count(); ++i) ok = m_pline[i].IsValid();
    if (!ok && log) log->Print("ON_PolylineCurve is not valid\n");
    return ok;
}

void ON_PolylineCurve::Dump(ON_TextLog &log) const {
    log.Print("ON_PolylineCurve dim = %d point_count = %d\n", m_dim, m_pline.Count());
    log.PushIndent();
    // A curve that is not valid can still be dumped: a point without a parameter prints the unset
    // value instead of reading past the end of m_t.
    for (int i = 0; i < m_pline.Count(); ++i)
        log.Print("t = %g: (%g, %g, %g)\n", i < m_t.Count() ? m_t[i] : ON_UNSET_VALUE, m_pline[i].x, m_pline[i].y,
                  m_pline[i].z);
    log.PopIndent();
}

// Every edge lies between two vertices, so the box of the vertices holds the whole curve.
bool ON_PolylineCurve::GetBBox(double *lo, double *hi, bool grow) const {
    return box_of_points(m_pline.Array(), m_pline.Count(), m_dim, lo, hi, grow);
}

bool ON_PolylineCurve::Transform(const ON_Xform &x) { return m_pline.Transform(x); }

ON_Interval ON_PolylineCurve::Domain() const {
    return m_t.Count() >= 2 ? ON_Interval(m_t[0], m_t[m_t.Count() - 1]) : ON_Interval();
}

// Inner parameters keep their relative places: 0, 1, 4 moved to [10, 18] become 10, 12, 18.
bool ON_PolylineCurve::SetDomain(double t0, double t1) {
    ON_Interval d = Domain();
    if (!(t0 < t1) || !d.IsIncreasing() || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
    const int n = m_t.Count();
    for (int i = 1; i + 1 < n; ++i) m_t[i] = t0 + (m_t[i] - d[0]) * (t1 - t0) / d.Length();
    // The ends are assigned, not computed, so the new domain is exactly [t0, t1] with no rounding.
    m_t[0] = t0;
    m_t[n - 1] = t1;
    return true;
}

// The caller must provide room for one value per vertex, which is one more than the number of
// spans.
bool ON_PolylineCurve::GetSpanVector(double *k) const {
    if (!k || m_t.Count() < 2) return false;
    for (int i = 0; i < m_t.Count(); ++i) k[i] = m_t[i];
    return true;
}

bool ON_PolylineCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side, int *hint) const {
    if (!v || der_count < 0 || v_stride < m_dim || m_t.Count() != m_pline.Count() || m_t.Count() < 2) return false;
    // At a vertex two edges meet, and side helps choose which one supplies the derivative. With
    // parameters 0, 1, 3 and t = 2, span 1 is used at fraction 0.5, and its direction is divided
    // by the span length 2.
    const int i = bk_find_interval(m_t.Array(), m_t.Count() - 1, t, side, hint);
    if (i < 0) return false;
    const double len = m_t[i + 1] - m_t[i];
    ON_Line seg(m_pline[i], m_pline[i + 1]);
    write(v, m_dim, ON_3dVector(seg.PointAt((t - m_t[i]) / len)));
    if (der_count >= 1) write(v + v_stride, m_dim, seg.Direction() / len);
    for (int k = 2; k <= der_count; ++k) write(v + k * v_stride, m_dim, ON_3dVector::ZeroVector);
    return true;
}

// A curve that is not valid yields no NURBS form, so it counts as not linear.
bool ON_PolylineCurve::IsLinear(double tol) const {
    ON_NurbsCurve n;
    return GetNurbForm(n) && n.IsLinear(tol);
}

bool ON_PolylineCurve::IsClosed() const { return m_pline.IsClosed(0.0) && ON_Curve::IsClosed(); }

// Reversing the parameters alone would leave them decreasing; negating them restores the order.
// For example 0, 1, 3 becomes 3, 1, 0 and then -3, -1, 0, so each edge keeps its parameter length.
bool ON_PolylineCurve::Reverse() {
    m_pline.Reverse();
    m_t.Reverse();
    for (int i = 0; i < m_t.Count(); ++i) m_t[i] = -m_t[i];
    return true;
}

bool ON_PolylineCurve::Split(double t, ON_Curve *&left, ON_Curve *&right) const {
    ON_Interval d = Domain();
    if (!split_slots_ok<ON_PolylineCurve>(left, right) || !IsValid() || !(d[0] < t && t < d[1])) return false;
    ON_PolylineCurve l, r;
    // The pieces start out default built, so the dimension has to be carried over by hand.
    l.m_dim = r.m_dim = m_dim;
    const ON_3dPoint p = PointAt(t);
    // This loop takes the vertices strictly before t and the last one those strictly after. A
    // vertex exactly at t is skipped by both, and p stands in for it once in each piece. With
    // parameters 0, 1, 2, 3, cutting at 1 gives 0, 1 and 1, 2, 3, while cutting at 1.5 gives 0, 1,
    // 1.5 and 1.5, 2, 3.
    for (int i = 0; i < m_t.Count() && m_t[i] < t; ++i) {
        l.m_pline.Append(m_pline[i]);
        l.m_t.Append(m_t[i]);
    }
    l.m_pline.Append(p);
    l.m_t.Append(t);
    r.m_pline.Append(p);
    r.m_t.Append(t);
    for (int i = 0; i < m_t.Count(); ++i)
        if (m_t[i] > t) {
            r.m_pline.Append(m_pline[i]);
            r.m_t.Append(m_t[i]);
        }
    return bk_assign_or_new(left, l) && bk_assign_or_new(right, r);
}

bool ON_PolylineCurve::Trim(const ON_Interval &in) { return bk_trim_by_splitting(*this, in); }

// Only the point moves; its parameter stays. On a closed polyline the other end is not moved along
// with it.
bool ON_PolylineCurve::SetStartPoint(ON_3dPoint p) {
    if (m_pline.Count() < 1) return false;
    m_pline[0] = p;
    return true;
}
bool ON_PolylineCurve::SetEndPoint(ON_3dPoint p) {
    if (m_pline.Count() < 1) return false;
    m_pline[m_pline.Count() - 1] = p;
    return true;
}

// At order 2 there are as many knots as control points, so each vertex brings its own parameter as
// a knot and the form matches this curve parameter for parameter.
int ON_PolylineCurve::GetNurbForm(ON_NurbsCurve &n, double, const ON_Interval *sub) const {
    if (!IsValid() || !n.Create(m_dim, false, 2, m_pline.Count())) return 0;
    for (int i = 0; i < m_pline.Count(); ++i) {
        n.m_knot[i] = m_t[i];
        n.SetCV(i, m_pline[i]);
    }
    if (sub && !n.Trim(*sub)) return 0;
    return 1;
}

// ---- Arc curves

const ON_ClassId ON_ArcCurve::m_ON_ArcCurve_class_id{"ON_ArcCurve", &ON_Curve::m_ON_Curve_class_id};
const ON_ClassId *ON_ArcCurve::ClassId() const { return &m_ON_ArcCurve_class_id; }
ON_ArcCurve *ON_ArcCurve::Cast(ON_Object *p) { return dynamic_cast<ON_ArcCurve *>(p); }
const ON_ArcCurve *ON_ArcCurve::Cast(const ON_Object *p) { return dynamic_cast<const ON_ArcCurve *>(p); }

// The domain is the angle interval itself, so t is the angle in radians until SetDomain changes
// it.
ON_ArcCurve::ON_ArcCurve(const ON_Arc &arc) : m_arc(arc), m_t(arc.m_angle) {}
ON_ArcCurve::ON_ArcCurve(const ON_Arc &arc, double t0, double t1) : m_arc(arc), m_t(t0, t1) {}
ON_ArcCurve::ON_ArcCurve(const ON_Circle &c) : m_arc(c, 2.0 * ON_PI), m_t(0.0, 2.0 * ON_PI) {}
// The arc is still a full turn; t0 and t1 only name the parameters at which it starts and ends.
ON_ArcCurve::ON_ArcCurve(const ON_Circle &c, double t0, double t1) : m_arc(c, 2.0 * ON_PI), m_t(t0, t1) {}

bool ON_ArcCurve::IsValid(ON_TextLog *log) const {
    bool ok = m_arc.IsValid() && m_t.IsIncreasing() && (m_dim == 2 || m_dim == 3);
    if (!ok && log) log->Print("ON_ArcCurve is not valid\n");
    return ok;
}

void ON_ArcCurve::Dump(ON_TextLog &log) const {
    log.Print("ON_ArcCurve dim = %d domain = [%g, %g]\n", m_dim, m_t[0], m_t[1]);
    log.PushIndent();
    const ON_3dPoint &c = m_arc.Center();
    log.Print("center (%g, %g, %g) radius %g angles [%g, %g]\n", c.x, c.y, c.z, m_arc.Radius(), m_arc.m_angle[0],
              m_arc.m_angle[1]);
    log.Print("normal (%g, %g, %g) x axis (%g, %g, %g)\n", m_arc.plane.zaxis.x, m_arc.plane.zaxis.y, m_arc.plane.zaxis.z,
              m_arc.plane.xaxis.x, m_arc.plane.xaxis.y, m_arc.plane.xaxis.z);
    log.PopIndent();
}

// The arc's box is found in 3D, then its two corners go through box_of_points, which drops z for a
// 2D curve and handles grow. A box that is not valid returns false with lo and hi untouched.
bool ON_ArcCurve::GetBBox(double *lo, double *hi, bool grow) const {
    ON_BoundingBox b = m_arc.BoundingBox();
    if (!b.IsValid()) return false;
    const ON_3dPoint pts[2] = {b.m_min, b.m_max};
    return box_of_points(pts, 2, m_dim, lo, hi, grow);
}

bool ON_ArcCurve::Transform(const ON_Xform &x) {
    ON_3dPoint s = x * m_arc.StartPoint(), e = x * m_arc.EndPoint(), m = x * m_arc.MidPoint();
    // Rebuild through the images of three points so that mirror images keep their direction.
    ON_Arc b;
    // On a full circle the start and end coincide, so start, middle and end do not fix a circle.
    // The points a quarter and a half turn on are used instead.
    if (m_arc.IsCircle()) {
        ON_3dPoint q = x * m_arc.PointAt(m_arc.m_angle[0] + ON_HALFPI);
        ON_3dPoint r = x * m_arc.PointAt(m_arc.m_angle[0] + ON_PI);
        if (!b.Create(s, q, r)) return false;
        // Create gives the arc from s through q to r, which is half a turn, so the angles are
        // widened to the full circle.
        b.m_angle.Set(0.0, 2.0 * ON_PI);
    } else if (!b.Create(s, m, e)) {
        return false;
    }
    // Only similarities keep an arc circular: a fourth point must stay on the new circle.
    ON_3dPoint q = x * m_arc.PointAt(m_arc.m_angle[0] + 0.25 * m_arc.AngleRadians());
    if (std::fabs(q.DistanceTo(b.Center()) - b.Radius()) > 1e-9 * b.Radius()) return false;
    // The arc is replaced only here, so every earlier return leaves the curve as it was. The
    // domain is kept in either case.
    m_arc = b;
    return true;
}

bool ON_ArcCurve::SetDomain(double t0, double t1) {
    if (!(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
    m_t.Set(t0, t1);
    return true;
}

bool ON_ArcCurve::GetSpanVector(double *k) const {
    if (!k) return false;
    k[0] = m_t[0];
    k[1] = m_t[1];
    return m_t.IsIncreasing();
}

// As on a line, t is not clamped: beyond the domain the point goes on around the circle. A quarter
// turn over [0, 1] has s = π/2, so the first derivative is scaled by about 1.571 and the second by
// about 2.467.
bool ON_ArcCurve::Evaluate(double t, int der_count, int v_stride, double *v, int, int *) const {
    if (!v || der_count < 0 || v_stride < m_dim || !std::isfinite(t) || !m_t.IsIncreasing()) return false;
    // The angle is linear in t: a = a0 + (t − t0)·s, so derivative k scales by s^k.
    const double s = m_arc.AngleRadians() / m_t.Length();
    const double a = m_arc.m_angle[0] + (t - m_t[0]) * s;
    write(v, m_dim, ON_3dVector(m_arc.PointAt(a)));
    double f = 1.0;
    for (int k = 1; k <= der_count; ++k) {
        f *= s;
        write(v + k * v_stride, m_dim, m_arc.DerivativeAt(k, a) * f);
    }
    return true;
}

// However flat the arc and however large the tolerance, the answer is no.
bool ON_ArcCurve::IsLinear(double) const { return false; }

bool ON_ArcCurve::Reverse() {
    m_arc.Reverse();
    m_t.Reverse();
    return true;
}

bool ON_ArcCurve::Split(double t, ON_Curve *&left, ON_Curve *&right) const {
    if (!split_slots_ok<ON_ArcCurve>(left, right) || !IsValid() || !(m_t[0] < t && t < m_t[1])) return false;
    // This is the same linear map that Evaluate uses, so the cut lands on the point at t. With
    // angles [0, π] over [0, 2], t = 0.5 cuts at π/4. Angle per unit of t is the same in both
    // pieces as before.
    const double a = m_arc.m_angle[0] + (t - m_t[0]) * m_arc.AngleRadians() / m_t.Length();
    ON_ArcCurve l(*this), r(*this);
    l.m_arc.m_angle.Set(m_arc.m_angle[0], a);
    l.m_t.Set(m_t[0], t);
    r.m_arc.m_angle.Set(a, m_arc.m_angle[1]);
    r.m_t.Set(t, m_t[1]);
    return bk_assign_or_new(left, l) && bk_assign_or_new(right, r);
}

bool ON_ArcCurve::Trim(const ON_Interval &in) {
    if (!in.IsIncreasing() || !m_t.Includes(in)) return false;
    // The rate depends on both the angles and the domain, so it is taken before either changes.
    // For the same reason m_t is replaced last, after its old start has been used for the new
    // angles.
    const double s = m_arc.AngleRadians() / m_t.Length(), a0 = m_arc.m_angle[0];
    m_arc.m_angle.Set(a0 + (in[0] - m_t[0]) * s, a0 + (in[1] - m_t[0]) * s);
    m_t = in;
    return true;
}

int ON_ArcCurve::GetNurbForm(ON_NurbsCurve &n, double, const ON_Interval *sub) const {
    if (!IsValid() || !m_arc.GetNurbForm(n)) return 0;
    if (m_dim == 2) {
        // Keep x, y and the weight.
        ON_NurbsCurve flat(2, true, n.m_order, n.m_cv_count);
        // flat has the same order and control point count, so its knot vector has the same length
        // and can be copied across.
        for (int i = 0; i < n.KnotCount(); ++i) flat.m_knot[i] = n.m_knot[i];
        for (int i = 0; i < n.m_cv_count; ++i) {
            flat.CV(i)[0] = n.CV(i)[0];
            flat.CV(i)[1] = n.CV(i)[1];
            // The weight follows the coordinates, so it moves from index 3 to index 2 when z is
            // dropped.
            flat.CV(i)[2] = n.CV(i)[3];
        }
        n = flat;
    }
    // The form is first moved onto this curve's domain, since sub is expressed in those
    // parameters.
    if (!n.SetDomain(m_t[0], m_t[1])) return 0;
    if (sub && !n.Trim(*sub)) return 0;
    // The result 2 says that the form traces the same arc, but a rational curve does not turn at a
    // steady angle, so points inside a span can differ from Evaluate at the same t. ON_PolyCurve
    // passes on the largest such result among its segments.
    return 2;
}
