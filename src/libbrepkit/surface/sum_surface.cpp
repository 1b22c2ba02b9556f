// Sum surfaces A(u) + B(v) + base and extrusions of planar profiles along a line; both are
// translational surfaces, so their NURBS forms are tensor products of the curves' forms.
#include <brepkit/brep.h>
#include <brepkit/extrusion.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane_surface.h>
#include <brepkit/poly_curve.h>
#include <brepkit/sum_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "surface/surface_math.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Point and derivatives up to der_count of a curve as 3D vectors (a 2D curve lies in z = 0).
bool curve_ders(const ON_Curve &c, double t, int der_count, int side, int *hint, std::vector<double> &out) {
    // For der_count 1 this gives six doubles, the point in 0 to 2 and the derivative in 3 to 5.
    // The zero fill supplies z for a 2D curve, and a dimension above 3 is refused because it would
    // not fit the stride of 3.
    out.assign(static_cast<size_t>(3 * (der_count + 1)), 0.0);
    return c.Dimension() <= 3 && c.Evaluate(t, der_count, 3, out.data(), side, hint);
}

// The tensor product of two NURBS curves: CV(i, j) = P_i + Q_j + offset with weight w_i·ω_j.
bool translational_form(const ON_NurbsCurve &a, const ON_NurbsCurve &b, const ON_3dVector &offset,
                        ON_NurbsSurface &srf) {
    // One rational factor is enough to make the product rational; the other curve then contributes
    // weights of 1.
    const bool rat = a.IsRational() || b.IsRational();
    if (a.m_dim > 3 || b.m_dim > 3 || !srf.Create(3, rat, a.m_order, b.m_order, a.m_cv_count, b.m_cv_count))
        return false;
    // Each direction takes its curve's knots unchanged, so the surface runs over the same
    // parameters as the two curves.
    for (int i = 0; i < a.KnotCount(); ++i) srf.m_knot[0][i] = a.m_knot[i];
    for (int i = 0; i < b.KnotCount(); ++i) srf.m_knot[1][i] = b.m_knot[i];
    for (int i = 0; i < a.m_cv_count; ++i) {
        ON_3dPoint p;
        if (!a.GetCV(i, p)) return false;
        for (int j = 0; j < b.m_cv_count; ++j) {
            ON_3dPoint q;
            if (!b.GetCV(j, q)) return false;
            // GetCV gives Euclidean points, so they are added first and multiplied by the weight
            // only for storage. With P = (1, 0, 0) of weight 0.5, Q = (2, 0, 0) of weight 1 and no
            // offset, the sum is (3, 0, 0) and the stored control point is (1.5, 0, 0, 0.5).
            const double w = a.Weight(i) * b.Weight(j);
            const ON_3dPoint s = p + ON_3dVector(q.x, q.y, q.z) + offset;
            if (!srf.SetCV(i, j, ON_4dPoint(s.x * w, s.y * w, s.z * w, w))) return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sum surfaces

const ON_ClassId ON_SumSurface::m_ON_SumSurface_class_id{"ON_SumSurface", &ON_Surface::m_ON_Surface_class_id};
const ON_ClassId *ON_SumSurface::ClassId() const { return &m_ON_SumSurface_class_id; }
// Gives null for a null pointer as well as for an object of another class, as dynamic_cast does.
ON_SumSurface *ON_SumSurface::Cast(ON_Object *p) { return dynamic_cast<ON_SumSurface *>(p); }
const ON_SumSurface *ON_SumSurface::Cast(const ON_Object *p) { return dynamic_cast<const ON_SumSurface *>(p); }
ON_SumSurface *ON_SumSurface::New() { return new ON_SumSurface(); }
ON_SumSurface *ON_SumSurface::New(const ON_SumSurface &other) { return new ON_SumSurface(other); }

// The assignment starts with Destroy, which deletes both curve pointers, so they must already be
// null by default when this body runs.
ON_SumSurface::ON_SumSurface(const ON_SumSurface &o) : ON_Surface(o) { *this = o; }
ON_SumSurface::~ON_SumSurface() { Destroy(); }

ON_SumSurface &ON_SumSurface::operator=(const ON_SumSurface &o) {
    // Without this test Destroy would free the curves that the next line duplicates.
    if (this == &o) return *this;
    Destroy();
    for (int i = 0; i < 2; ++i) m_curve[i] = o.m_curve[i] ? o.m_curve[i]->DuplicateCurve() : nullptr;
    m_basepoint = o.m_basepoint;
    m_bbox = o.m_bbox;
    return *this;
}

// Leaves an empty surface that can be filled again. Nulling the pointers makes a second call
// harmless, such as the destructor's after a failed Create.
void ON_SumSurface::Destroy() {
    for (auto &c : m_curve) {
        delete c;
        c = nullptr;
    }
    m_basepoint = ON_3dVector::ZeroVector;
    m_bbox.Destroy();
}

// Takes ownership of both curves even when it fails: they are stored before they are checked, so
// Destroy deletes them on a refusal. The caller must not use or free them after a false result,
// and the two pointers must be different objects because each is deleted separately.
bool ON_SumSurface::Create(ON_Curve *curveA, ON_Curve *curveB) {
    Destroy();
    m_curve[0] = curveA;
    m_curve[1] = curveB;
    if (!curveA || !curveB || !curveA->Domain().IsIncreasing() || !curveB->Domain().IsIncreasing()) {
        Destroy();
        return false;
    }
    const ON_3dPoint b0 = curveB->PointAtStart();
    if (b0.IsUnset()) {
        Destroy();
        return false;
    }
    // Subtracting B's start makes the surface run exactly along A at the start of v. With A(u) =
    // (u, 0, 0) and B going from (2, 0, 0) to (2, 0, 5), the base point is (-2, 0, 0) and the
    // surface starts on A instead of 2 units away.
    m_basepoint = ON_3dVector(-b0.x, -b0.y, -b0.z);
    return true;
}

bool ON_SumSurface::Create(const ON_Curve &curveA, const ON_Curve &curveB) {
    // The copies go to the owning overload, so the caller's curves stay untouched and the copies
    // are freed if that overload refuses them.
    return Create(curveA.DuplicateCurve(), curveB.DuplicateCurve());
}

bool ON_SumSurface::IsValid(ON_TextLog *log) const {
    const bool ok = m_curve[0] && m_curve[1] && m_curve[0]->IsValid() && m_curve[1]->IsValid() &&
                    m_basepoint.IsValid();
    if (!ok && log) log->Print("ON_SumSurface is not valid: missing or bad curves\n");
    return ok;
}

void ON_SumSurface::Dump(ON_TextLog &log) const {
    log.Print("ON_SumSurface\n");
    log.PushIndent();
    log.Print("base point ");
    log.Print(m_basepoint);
    log.PrintNewLine();
    for (int i = 0; i < 2; ++i)
        if (m_curve[i]) m_curve[i]->Dump(log);
    log.PopIndent();
}

bool ON_SumSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const {
    if (!m_curve[0] || !m_curve[1] || !boxmin || !boxmax) return false;
    ON_BoundingBox a, b;
    if (!m_curve[0]->GetBoundingBox(a) || !m_curve[1]->GetBoundingBox(b)) return false;
    // u and v vary independently, so the extremes of the sum are the sums of the extremes. If A
    // spans 0 to 4 in x, B spans 2 to 3 and the base point has x = -2, the box spans 0 to 5.
    ON_BoundingBox box(a.m_min + ON_3dVector(b.m_min.x, b.m_min.y, b.m_min.z) + m_basepoint,
                       a.m_max + ON_3dVector(b.m_max.x, b.m_max.y, b.m_max.z) + m_basepoint);
    // An incoming box with a minimum above its maximum counts as empty, so growing from it gives
    // this surface's box alone.
    if (grow && boxmin[0] <= boxmax[0] && boxmin[1] <= boxmax[1] && boxmin[2] <= boxmax[2])
        box.Union(ON_BoundingBox(ON_3dPoint(boxmin[0], boxmin[1], boxmin[2]), ON_3dPoint(boxmax[0], boxmax[1], boxmax[2])));
    for (int d = 0; d < 3; ++d) {
        boxmin[d] = box.m_min[d];
        boxmax[d] = box.m_max[d];
    }
    return true;
}

bool ON_SumSurface::Transform(const ON_Xform &xform) {
    if (!m_curve[0] || !m_curve[1]) return false;
    // T(A + B + b) = T(A) + T(B) + L(b) − t for the affine T with linear part L and translation t.
    const ON_3dPoint t = xform * ON_3dPoint::Origin;
    // lb is T(b) = L(b) + t, so t is subtracted twice below. For a translation by (1, 0, 0) with b
    // = 0, both curves move by 1 and b becomes (-1, 0, 0), which leaves the surface moved by 1 and
    // not by 2.
    const ON_3dPoint lb = xform * ON_3dPoint(m_basepoint.x, m_basepoint.y, m_basepoint.z);
    if (!m_curve[0]->Transform(xform) || !m_curve[1]->Transform(xform)) return false;
    m_basepoint = (lb - t) - ON_3dVector(t.x, t.y, t.z);
    m_bbox.Destroy();
    return true;
}

// Direction 0 belongs to the first curve and direction 1 to the second, here and in the other
// methods that take a direction. A bad direction or a missing curve gives a default interval.
ON_Interval ON_SumSurface::Domain(int dir) const {
    return (dir == 0 || dir == 1) && m_curve[dir] ? m_curve[dir]->Domain() : ON_Interval();
}

bool ON_SumSurface::SetDomain(int dir, double t0, double t1) {
    return (dir == 0 || dir == 1) && m_curve[dir] && m_curve[dir]->SetDomain(t0, t1);
}

int ON_SumSurface::SpanCount(int dir) const {
    return (dir == 0 || dir == 1) && m_curve[dir] ? m_curve[dir]->SpanCount() : 0;
}

bool ON_SumSurface::GetSpanVector(int dir, double *s) const {
    return (dir == 0 || dir == 1) && m_curve[dir] && m_curve[dir]->GetSpanVector(s);
}

int ON_SumSurface::Degree(int dir) const { return (dir == 0 || dir == 1) && m_curve[dir] ? m_curve[dir]->Degree() : 0; }

bool ON_SumSurface::Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant,
                             int *hint) const {
    // With a stride below 3, one derivative would overwrite part of the one before it.
    if (!m_curve[0] || !m_curve[1] || !value || der_count < 0 || v_stride < 3) return false;
    int side[2];
    bk_quadrant_sides(quadrant, &side[0], &side[1]);
    std::vector<double> a, b;
    // The hint array holds one slot per direction, the first for u and the second for v, so a
    // caller that passes one must provide two ints.
    if (!curve_ders(*m_curve[0], u, der_count, side[0], hint, a) ||
        !curve_ders(*m_curve[1], v, der_count, side[1], hint ? hint + 1 : nullptr, b))
        return false;
    for (int n = 0; n <= der_count; ++n)
        for (int i = n; i >= 0; --i) {
            // i counts derivatives in u and j those in v. Because u and v sit in separate terms, a
            // derivative in both is zero, and the base point enters only the point itself. For
            // der_count 2 the results are S, A', B', A'', 0 and B''.
            const int j = n - i;
            double *out = value + bk_surface_der_index(i, j) * v_stride;
            for (int d = 0; d < 3; ++d) {
                if (i == 0 && j == 0) out[d] = a[static_cast<size_t>(d)] + b[static_cast<size_t>(d)] + m_basepoint[d];
                else if (j == 0) out[d] = a[static_cast<size_t>(3 * i + d)];
                else if (i == 0) out[d] = b[static_cast<size_t>(3 * j + d)];
                else out[d] = 0.0;
            }
        }
    return true;
}

bool ON_SumSurface::IsClosed(int dir) const {
    // The other curve and the base point add the same vector at both ends of this direction, so
    // the surface closes here when this one curve does.
    return (dir == 0 || dir == 1) && m_curve[dir] && m_curve[dir]->IsClosed();
}

ON_Curve *ON_SumSurface::IsoCurve(int dir, double c) const {
    if ((dir != 0 && dir != 1) || !m_curve[0] || !m_curve[1]) return nullptr;
    // dir is the direction that varies and c is a parameter of the other one. Fixing c turns the
    // other curve into a constant vector, so the isocurve is a translated copy of m_curve[dir],
    // which the caller then owns.
    const ON_3dPoint other = m_curve[1 - dir]->PointAt(c);
    if (other.IsUnset()) return nullptr;
    std::unique_ptr<ON_Curve> curve(m_curve[dir]->DuplicateCurve());
    if (!curve || !curve->Translate(ON_3dVector(other.x, other.y, other.z) + m_basepoint)) return nullptr;
    return curve.release();
}

bool ON_SumSurface::Trim(int dir, const ON_Interval &domain) {
    if ((dir != 0 && dir != 1) || !m_curve[dir]) return false;
    // Trimming B moves its start: keep the surface in place by keeping B's original start.
    if (!m_curve[dir]->Trim(domain)) return false;
    // A stored box would still describe the untrimmed surface.
    m_bbox.Destroy();
    return true;
}

int ON_SumSurface::GetNurbForm(ON_NurbsSurface &srf, double) const {
    if (!m_curve[0] || !m_curve[1]) return 0;
    ON_NurbsCurve a, b;
    const int ra = m_curve[0]->GetNurbForm(a), rb = m_curve[1]->GetNurbForm(b);
    if (!ra || !rb || !translational_form(a, b, m_basepoint, srf)) return 0;
    // The larger code is the weaker result, so the surface claims no more than the worse of its
    // two curves. The base class builds isocurves from a form only when the code is 1.
    return std::max(ra, rb);
}

// ---------------------------------------------------------------------------------------------
// Extrusions

const ON_ClassId ON_Extrusion::m_ON_Extrusion_class_id{"ON_Extrusion", &ON_Surface::m_ON_Surface_class_id};
const ON_ClassId *ON_Extrusion::ClassId() const { return &m_ON_Extrusion_class_id; }
ON_Extrusion *ON_Extrusion::Cast(ON_Object *p) { return dynamic_cast<ON_Extrusion *>(p); }
const ON_Extrusion *ON_Extrusion::Cast(const ON_Object *p) { return dynamic_cast<const ON_Extrusion *>(p); }

ON_Extrusion::ON_Extrusion(const ON_Extrusion &o) : ON_Surface(o) { *this = o; }
ON_Extrusion::~ON_Extrusion() { Destroy(); }

// The profile is duplicated so that both extrusions can free their own. Path, domain, up vector,
// cap flag and profile count are plain values.
ON_Extrusion &ON_Extrusion::operator=(const ON_Extrusion &o) {
    if (this == &o) return *this;
    Destroy();
    m_path = o.m_path;
    m_t = o.m_t;
    m_up = o.m_up;
    m_profile = o.m_profile ? o.m_profile->DuplicateCurve() : nullptr;
    m_bCap = o.m_bCap;
    m_profile_count = o.m_profile_count;
    return *this;
}

// Frees the profile only. The path, up vector and domain keep their values, but with a null
// profile IsValid fails and Evaluate refuses to run.
void ON_Extrusion::Destroy() {
    delete m_profile;
    m_profile = nullptr;
}

// Keeps only the part of up that is perpendicular to the path. For a path along z and up = (0, 1,
// 1), m_up becomes (0, 1, 0). A path without length, or an up vector parallel to it, is refused
// before any member changes.
bool ON_Extrusion::SetPathAndUp(const ON_3dPoint &A, const ON_3dPoint &B, const ON_3dVector &up) {
    const ON_Line path(A, B);
    ON_3dVector z = path.Direction();
    if (!path.IsValid() || !z.Unitize()) return false;
    ON_3dVector y = up - z * (up * z);
    if (!y.Unitize()) return false;
    m_path = path;
    m_up = y;
    return true;
}

// On success the extrusion owns the profile and the former one is deleted. A null profile is
// refused, and the old one then stays in place.
bool ON_Extrusion::SetOuterProfile(ON_Curve *outer_profile, bool bCap) {
    if (!outer_profile) return false;
    delete m_profile;
    m_profile = outer_profile;
    m_bCap = bCap;
    return true;
}

// Builds the frame in which the profile's x and y are measured, with its origin at the path's
// start and z along the path. The up vector is made perpendicular again, so x, y and z are
// orthonormal and right-handed: a path along z with up along y gives x = y × z = (1, 0, 0). The
// Unitize results are not tested here, so callers check the plane.
ON_Plane ON_Extrusion::ProfilePlane() const {
    ON_3dVector z = m_path.Direction();
    z.Unitize();
    ON_3dVector y = m_up - z * (m_up * z);
    y.Unitize();
    const ON_3dVector x = ON_CrossProduct(y, z);
    ON_Plane p;
    p.origin = m_path.from;
    p.xaxis = x;
    p.yaxis = y;
    p.zaxis = z;
    p.UpdateEquation();
    return p;
}

bool ON_Extrusion::IsValid(ON_TextLog *log) const {
    // The terms run left to right, so the profile is known to exist before it is asked anything.
    // The plane test at the end catches an up vector that has no part perpendicular to the path.
    const bool ok = m_profile && m_profile->IsValid() && m_path.IsValid() && m_t.IsIncreasing() &&
                    ProfilePlane().IsValid();
    if (!ok && log) log->Print("ON_Extrusion is not valid: bad profile, path or up direction\n");
    return ok;
}

void ON_Extrusion::Dump(ON_TextLog &log) const {
    log.Print("ON_Extrusion\n");
    log.PushIndent();
    log.Print("path from ");
    log.Print(m_path.from);
    log.Print(" to ");
    log.Print(m_path.to);
    log.Print(" over ");
    log.Print(m_t);
    log.Print("\nup ");
    log.Print(m_up);
    log.PrintNewLine();
    if (m_profile) m_profile->Dump(log);
    log.PopIndent();
}

bool ON_Extrusion::Transform(const ON_Xform &xform) {
    // Similarities only: the profile's plane coordinates scale by the transform's scale.
    if (!m_profile) return false;
    const ON_Plane p = ProfilePlane();
    // Subtracting the image of the origin from the image of another point cancels the translation,
    // so sx, sy and up come from the linear part alone.
    const ON_3dPoint o = xform * p.origin;
    const double sx = (xform * (p.origin + p.xaxis) - o).Length();
    const double sy = (xform * (p.origin + p.yaxis) - o).Length();
    // Written as a negated comparison so that a NaN scale is refused along with zero. This happens
    // before anything is modified.
    if (!(sx > 0.0) || std::fabs(sx - sy) > ON_SQRT_EPSILON * sx) return false;
    const ON_3dVector up = xform * (p.origin + m_up) - o;
    // The path's end is transformed as a point, so the path takes the scale by itself and only the
    // profile still needs it. Under a uniform scale of 2 the path doubles here and the profile is
    // scaled by 2 below, while m_t keeps its values.
    if (!SetPathAndUp(o, xform * m_path.to, up)) return false;
    if (sx != 1.0 && !m_profile->Scale(sx)) return false;
    return true;
}

ON_Interval ON_Extrusion::Domain(int dir) const {
    if (dir == 0) return m_profile ? m_profile->Domain() : ON_Interval();
    return dir == 1 ? m_t : ON_Interval();
}

bool ON_Extrusion::SetDomain(int dir, double t0, double t1) {
    if (dir == 0) return m_profile && m_profile->SetDomain(t0, t1);
    // The negated comparison also refuses NaN. Only the parameters are relabelled; the path keeps
    // its length, so a longer domain means a smaller v derivative.
    if (dir != 1 || !(t0 < t1)) return false;
    m_t = ON_Interval(t0, t1);
    return true;
}

int ON_Extrusion::SpanCount(int dir) const {
    if (dir == 0) return m_profile ? m_profile->SpanCount() : 0;
    return dir == 1 ? 1 : 0;
}

bool ON_Extrusion::GetSpanVector(int dir, double *s) const {
    if (dir == 0) return m_profile && m_profile->GetSpanVector(s);
    if (dir != 1 || !s) return false;
    // The path is a straight line, so this direction is a single span of degree 1 and needs just
    // the two ends of the domain.
    s[0] = m_t[0];
    s[1] = m_t[1];
    return true;
}

int ON_Extrusion::Degree(int dir) const {
    if (dir == 0) return m_profile ? m_profile->Degree() : 0;
    return dir == 1 ? 1 : 0;
}

bool ON_Extrusion::Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant,
                            int *hint) const {
    // v is tested here because only u goes through the profile's own evaluation. An increasing
    // domain is needed since its length is a divisor below.
    if (!m_profile || !value || der_count < 0 || v_stride < 3 || !std::isfinite(v) || !m_t.IsIncreasing()) return false;
    int side[2];
    bk_quadrant_sides(quadrant, &side[0], &side[1]);
    std::vector<double> c;
    if (!curve_ders(*m_profile, u, der_count, side[0], hint, c)) return false;
    const ON_Plane p = ProfilePlane();
    // The derivative in v is the whole path over the length of the domain. A path of length 10
    // over [0, 2] gives 5 per unit of v, and v = 0.5 puts base a quarter of the way along, at 2.5.
    const ON_3dVector path = m_path.Direction() / m_t.Length();
    const ON_3dPoint base = m_path.PointAt(m_t.NormalizedParameterAt(v));
    for (int n = 0; n <= der_count; ++n)
        for (int i = n; i >= 0; --i) {
            const int j = n - i;
            ON_3dVector r = ON_3dVector::ZeroVector;
            // Pure u derivatives are the profile's, turned into the plane's axes, and only the
            // point itself adds the position on the path. The profile's z is not used. In v the
            // surface is linear, so the first derivative is constant and both the higher and the
            // mixed ones stay zero.
            if (j == 0) {
                r = p.xaxis * c[static_cast<size_t>(3 * i)] + p.yaxis * c[static_cast<size_t>(3 * i + 1)];
                if (i == 0) r = r + ON_3dVector(base.x, base.y, base.z);
            } else if (i == 0 && j == 1) {
                r = path;
            }
            double *out = value + bk_surface_der_index(i, j) * v_stride;
            out[0] = r.x;
            out[1] = r.y;
            out[2] = r.z;
        }
    return true;
}

// The path is a straight segment whose ends differ, so the extrusion can close only around the
// profile.
bool ON_Extrusion::IsClosed(int dir) const { return dir == 0 && m_profile && m_profile->IsClosed(); }

bool ON_Extrusion::Trim(int dir, const ON_Interval &domain) {
    if (dir == 0) return m_profile && m_profile->Trim(domain);
    if (dir != 1 || !domain.IsIncreasing()) return false;
    // The slack grows with the domain's length, so rounding in a long domain does not refuse a
    // trim that ends on its boundary.
    const double tol = ON_ZERO_TOLERANCE * std::max(1.0, m_t.Length());
    if (domain[0] < m_t[0] - tol || domain[1] > m_t[1] + tol) return false;
    // The profile plane moves with the path's start.
    const ON_3dPoint a = m_path.PointAt(m_t.NormalizedParameterAt(domain[0]));
    // Both ends are found with the old path and domain, which is why neither is replaced until
    // afterwards. Trimming a path from z = 0 to z = 10 over [0, 10] to [2, 5] gives a path from z
    // = 2 to z = 5 over [2, 5], so v = 3 still lies at z = 3.
    const ON_3dPoint b = m_path.PointAt(m_t.NormalizedParameterAt(domain[1]));
    m_path = ON_Line(a, b);
    m_t = domain;
    return true;
}

namespace {

// A 2D curve of the profile plane placed in 3D as a NURBS curve; 0 when it has no NURBS form.
int place_in_plane(const ON_Curve &curve, const ON_Plane &p, ON_NurbsCurve &placed) {
    ON_NurbsCurve profile;
    const int rc = curve.GetNurbForm(profile);
    // Control points are read as 3D points, so a form of higher dimension is refused.
    if (!rc || profile.m_dim > 3) return 0;
    placed.Create(3, profile.IsRational(), profile.m_order, profile.m_cv_count);
    for (int i = 0; i < profile.KnotCount(); ++i) placed.m_knot[i] = profile.m_knot[i];
    for (int i = 0; i < profile.m_cv_count; ++i) {
        ON_3dPoint q;
        profile.GetCV(i, q);
        // Placing is an affine map, so moving the control points moves the curve, while the knots
        // and weights stay as they are. The product with w then gives the homogeneous form that is
        // stored.
        const ON_3dPoint s = p.origin + p.xaxis * q.x + p.yaxis * q.y;
        const double w = profile.Weight(i);
        placed.SetCV(i, ON_4dPoint(s.x * w, s.y * w, s.z * w, w));
    }
    return rc;
}

}  // namespace

int ON_Extrusion::PlacedProfile(ON_NurbsCurve &placed) const {
    // The validity test covers the null profile and the degenerate plane, so neither reaches the
    // call below.
    if (!IsValid()) return 0;
    return place_in_plane(*m_profile, ProfilePlane(), placed);
}

// The pointers handed out still belong to the extrusion and last only as long as its profile. The
// array may be partly filled when the result is false, so it should be read only on true.
bool ON_Extrusion::GetProfiles(ON_SimpleArray<const ON_Curve *> &profiles) const {
    profiles.Empty();
    if (!m_profile || m_profile_count < 1) return false;
    if (m_profile_count == 1) {
        profiles.Append(m_profile);
        return true;
    }
    const auto *loops = dynamic_cast<const ON_PolyCurve *>(m_profile);
    // With several profiles, each segment of the polycurve is one whole loop, so the segment count
    // must equal the profile count. The first segment is the outer loop for BrepForm and the rest
    // are holes.
    if (!loops || loops->Count() != m_profile_count) return false;
    for (int i = 0; i < m_profile_count; ++i) {
        const ON_Curve *c = loops->SegmentCurve(i);
        if (!c || !c->IsValid()) return false;
        profiles.Append(c);
    }
    return true;
}

ON_Curve *ON_Extrusion::IsoCurve(int dir, double c) const {
    if (!IsValid() || !std::isfinite(c)) return nullptr;
    if (dir == 0) {
        // The profile placed where the path is at c.
        auto *placed = new ON_NurbsCurve();
        // PlacedProfile puts the curve at the path's start, so only the offset from there to the
        // position at c is added.
        const ON_3dVector along = m_path.PointAt(m_t.NormalizedParameterAt(c)) - m_path.from;
        if (!PlacedProfile(*placed) || !placed->Translate(along)) {
            delete placed;
            return nullptr;
        }
        return placed;
    }
    if (dir != 1) return nullptr;
    // The ruling through the profile's point at c, over the path's parameters.
    auto *line = new ON_LineCurve(PointAt(c, m_t[0]), PointAt(c, m_t[1]));
    // With the path's domain on the line, a parameter of the isocurve is the surface's v. The
    // caller owns the result.
    line->SetDomain(m_t[0], m_t[1]);
    return line;
}

ON_Brep *ON_Extrusion::BrepForm(ON_Brep *brep) const {
    ON_SimpleArray<const ON_Curve *> profiles;
    if (!GetProfiles(profiles)) return nullptr;
    // One profile, uncapped or bounding no area: the side alone.
    if (profiles.Count() == 1 && (!m_bCap || !m_profile->IsClosed())) return ON_Surface::BrepForm(brep);
    // GetProfiles does not look at the path or the domain, so both are checked before a plane is
    // built from them.
    if (!m_path.IsValid() || !m_t.IsIncreasing()) return nullptr;
    const ON_Plane plane = ProfilePlane();
    if (!plane.IsValid()) return nullptr;
    // The start face: the profile's plane over the outer profile's extents (the profile's own
    // coordinates are those of the plane), bounded by the outer profile and holed by the others.
    const ON_BoundingBox box = profiles[0]->BoundingBox();
    // The margin keeps the profile clear of the plane surface's edges. A profile of 4 by 3 has a
    // diagonal of 5 and gets 0.3125 on each side, and small profiles get at least 0.0625.
    const double pad = 0.0625 * std::max(1.0, box.Diagonal().Length());
    auto *start = new ON_PlaneSurface(plane);
    for (int d = 0; d < 2; ++d) {
        const ON_Interval e(box.m_min[d] - pad, box.m_max[d] + pad);
        // The plane surface has no owner yet at this stage, so a failure has to delete it by hand.
        if (!box.IsValid() || !e.IsIncreasing() || !start->SetExtents(d, e, true)) {
            delete start;
            return nullptr;
        }
    }
    auto solid = std::make_unique<ON_Brep>();
    // From here the brep owns the plane surface, and the unique_ptr frees both on the later
    // failures.
    const int face = solid->NewFace(solid->AddSurface(start)).m_face_index;
    if (face < 0) return nullptr;
    for (int i = 0; i < profiles.Count(); ++i) {
        auto *placed = new ON_NurbsCurve();
        ON_SimpleArray<ON_Curve *> boundary;
        boundary.Append(placed);
        // An open profile cannot bound a face, so one open curve among the loops fails the whole
        // brep.
        if (!profiles[i]->IsClosed() || !place_in_plane(*profiles[i], plane, *placed) ||
            !solid->NewPlanarFaceLoop(face, i == 0 ? ON_BrepLoop::outer : ON_BrepLoop::inner, boundary, false)) {
            delete boundary[0];
            return nullptr;
        }
    }
    // The sides, and the end cap, swept from it along the path; the solid is turned outward.
    const ON_LineCurve path(m_path.from, m_path.to);
    // Sweeping the start face carries its holes along, so the inner loops get side walls as well.
    // The cap flag decides whether the far end is closed.
    if (!ON_BrepExtrudeFace(*solid, face, path, m_bCap)) return nullptr;
    if (!m_bCap) {
        // Open ends: the sides alone.
        solid->DeleteFace(solid->m_F[face], false);
        // DeleteFace leaves unused entries behind; Compact removes them and renumbers the rest, so
        // face must not be used as an index after this.
        if (!solid->Compact()) return nullptr;
    }
    // Without a target the caller receives the new brep and owns it. A given target is written
    // only here, so it keeps its content when an earlier step fails.
    if (!brep) return solid.release();
    *brep = *solid;
    return brep;
}

int ON_Extrusion::GetNurbForm(ON_NurbsSurface &srf, double) const {
    ON_NurbsCurve placed;
    const int rc = PlacedProfile(placed);
    if (!rc) return 0;
    // The profile placed in its plane at the path's start, then swept by the path.
    ON_NurbsCurve path(3, false, 2, 2);
    path.m_knot[0] = m_t[0];
    path.m_knot[1] = m_t[1];
    path.SetCV(0, ON_3dPoint::Origin);
    // A path of degree 1 with control points at zero and at the full direction vector. It starts
    // at the origin because the placed profile already contains the path's start, and adding that
    // again would shift the surface.
    path.SetCV(1, ON_3dPoint::Origin + m_path.Direction());
    // The path is linear in v here just as in Evaluate, so only the profile can weaken the result
    // and its code is returned.
    return translational_form(placed, path, ON_3dVector::ZeroVector, srf) ? rc : 0;
}
