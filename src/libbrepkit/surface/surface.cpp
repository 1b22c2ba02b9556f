// The surface base: evaluation helpers, frames, closedness and singularity by sampling, planarity,
// isoparametric tests, isocurves and sizes through the NURBS form, and the tangent-plane pullback.
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/surface.h>

#include "surface/surface_math.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// Supplies default behaviour for surfaces on top of a few primitives: Evaluate, Domain, the span
// queries and GetNurbForm. Points, derivatives, normals and frames are unpacked from one Evaluate
// call into a flat array, while closedness and singular sides are judged from points sampled along
// the spans. Planarity, isocurves and the bounding box go through the NURBS form, so they fail
// when a surface has none. Failures are reported by false, null or unset values. The pullback
// function and the owning surface array at the end stand apart from the class.
const ON_ClassId ON_Surface::m_ON_Surface_class_id{"ON_Surface", &ON_Geometry::m_ON_Geometry_class_id};
const ON_ClassId *ON_Surface::ClassId() const { return &m_ON_Surface_class_id; }
ON::object_type ON_Surface::ObjectType() const { return ON::surface_object; }
ON_Surface *ON_Surface::Cast(ON_Object *p) { return dynamic_cast<ON_Surface *>(p); }
const ON_Surface *ON_Surface::Cast(const ON_Object *p) { return dynamic_cast<const ON_Surface *>(p); }

// Either output may be null. An empty or reversed domain returns false and leaves both outputs
// untouched.
bool ON_Surface::GetDomain(int dir, double *t0, double *t1) const {
    const ON_Interval d = Domain(dir);
    if (!d.IsIncreasing()) return false;
    if (t0) *t0 = d[0];
    if (t1) *t1 = d[1];
    return true;
}

bool ON_Surface::EvPoint(double u, double v, ON_3dPoint &point, int quadrant, int *hint) const {
    double p[3];
    if (!Evaluate(u, v, 0, 3, p, quadrant, hint)) return false;
    point = ON_3dPoint(p[0], p[1], p[2]);
    return true;
}

bool ON_Surface::Ev1Der(double u, double v, ON_3dPoint &point, ON_3dVector &du, ON_3dVector &dv, int quadrant,
                        int *hint) const {
    // Three vectors packed without gaps: the point, then the u derivative, then the v derivative.
    double p[9];
    if (!Evaluate(u, v, 1, 3, p, quadrant, hint)) return false;
    point = ON_3dPoint(p[0], p[1], p[2]);
    du = ON_3dVector(p[3], p[4], p[5]);
    dv = ON_3dVector(p[6], p[7], p[8]);
    return true;
}

bool ON_Surface::Ev2Der(double u, double v, ON_3dPoint &point, ON_3dVector &du, ON_3dVector &dv, ON_3dVector &duu,
                        ON_3dVector &duv, ON_3dVector &dvv, int quadrant, int *hint) const {
    // Six vectors in the order point, u, v, uu, uv, vv. The mixed derivative therefore starts at
    // index 12, which is also where unit_normal reads it.
    double p[18];
    if (!Evaluate(u, v, 2, 3, p, quadrant, hint)) return false;
    point = ON_3dPoint(p[0], p[1], p[2]);
    du = ON_3dVector(p[3], p[4], p[5]);
    dv = ON_3dVector(p[6], p[7], p[8]);
    duu = ON_3dVector(p[9], p[10], p[11]);
    duv = ON_3dVector(p[12], p[13], p[14]);
    dvv = ON_3dVector(p[15], p[16], p[17]);
    return true;
}

namespace {

// A unit normal from the first derivatives, or at a collapsed side from the mixed derivative:
// where Su vanishes, Su ≈ (v − v0)·Suv nearby, so Su × Sv turns towards ±Suv × Sv, the sign being
// that of the step into the domain (likewise for Sv). `inward_u` and `inward_v` are those signs.
bool unit_normal(const double *p, double inward_u, double inward_v, ON_3dVector &normal) {
    const ON_3dVector du(p[3], p[4], p[5]), dv(p[6], p[7], p[8]);
    const ON_3dVector duv(p[12], p[13], p[14]);
    ON_3dVector n = ON_CrossProduct(du, dv);
    const double scale = std::max(du.Length(), dv.Length());
    // The test is relative to the larger tangent, so the size of the model does not matter. With
    // Su = (1e-12, 0, 0) and Sv = (0, 1, 0) the product has length 1e-12, below the limit of about
    // 1.5e-8, and the mixed derivative is used instead.
    if (n.Length() > ON_SQRT_EPSILON * scale * scale && n.Unitize()) {
        normal = n;
        return true;
    }
    // The shorter tangent is the collapsed one and is replaced by the mixed derivative. If both
    // vanish, the product is zero, Unitize fails and normal is left unchanged.
    if (du.Length() <= dv.Length())
        n = ON_CrossProduct(duv, dv) * inward_v;
    else
        n = ON_CrossProduct(du, duv) * inward_u;
    if (!n.Unitize()) return false;
    normal = n;
    return true;
}

} // namespace

bool ON_Surface::EvNormal(double u, double v, ON_3dPoint &point, ON_3dVector &du, ON_3dVector &dv,
                          ON_3dVector &normal, int quadrant, int *hint) const {
    double p[18];
    // Second derivatives are requested even at regular points, because unit_normal may need the
    // mixed one.
    if (!Evaluate(u, v, 2, 3, p, quadrant, hint)) return false;
    point = ON_3dPoint(p[0], p[1], p[2]);
    du = ON_3dVector(p[3], p[4], p[5]);
    dv = ON_3dVector(p[6], p[7], p[8]);
    // From the upper half of a domain (or with a side from below) the interior lies below.
    int side_u, side_v;
    bk_quadrant_sides(quadrant, &side_u, &side_v);
    // An explicit side decides first, and without one the half of the domain does. For a v domain
    // of [0, 3] and no side, v = 0 gives 1 and v = 3 gives -1, so the normal at a collapsed end
    // agrees with the normals just inside.
    const double iu = side_u < 0 || (side_u == 0 && u > Domain(0).Mid()) ? -1.0 : 1.0;
    const double iv = side_v < 0 || (side_v == 0 && v > Domain(1).Mid()) ? -1.0 : 1.0;
    return unit_normal(p, iu, iv, normal);
}

bool ON_Surface::EvNormal(double u, double v, ON_3dPoint &point, ON_3dVector &normal, int quadrant, int *hint) const {
    ON_3dVector du, dv;
    return EvNormal(u, v, point, du, dv, normal, quadrant, hint);
}

bool ON_Surface::EvNormal(double u, double v, ON_3dVector &normal, int quadrant, int *hint) const {
    ON_3dPoint point;
    return EvNormal(u, v, point, normal, quadrant, hint);
}

ON_3dPoint ON_Surface::PointAt(double u, double v) const {
    ON_3dPoint p;
    // Failure comes back as the unset point, so callers test IsUnset rather than a flag.
    return EvPoint(u, v, p) ? p : ON_3dPoint::UnsetPoint;
}

ON_3dVector ON_Surface::NormalAt(double u, double v) const {
    ON_3dVector n;
    return EvNormal(u, v, n) ? n : ON_3dVector::UnsetVector;
}

bool ON_Surface::FrameAt(double u, double v, ON_Plane &frame) const {
    ON_3dPoint p;
    ON_3dVector du, dv, n;
    if (!EvNormal(u, v, p, du, dv, n)) return false;
    // Removing the part along n leaves x in the tangent plane, pointing along u. The v tangent
    // need not be perpendicular to it, so y is built from n and x and not from dv.
    ON_3dVector x = du - n * (du * n);
    if (!x.Unitize()) {
        // A collapsed u direction: take the v direction's perpendicular instead.
        x = ON_CrossProduct(dv, n);
        if (!x.Unitize()) return false;
    }
    const ON_3dVector y = ON_CrossProduct(n, x);
    frame.origin = p;
    frame.xaxis = x;
    frame.yaxis = y;
    frame.zaxis = n;
    return frame.UpdateEquation();
}

namespace {

// Parameters spread over the spans of one direction: `per_span` steps in each span and the end.
std::vector<double> sample_parameters(const ON_Surface &s, int dir, int per_span) {
    std::vector<double> out;
    // Two spans with breaks 0, 1 and 3 and per_span 4 give nine values: 0, 0.25, 0.5, 0.75, 1,
    // 1.5, 2, 2.5 and 3. An empty result means that the spans could not be read, and callers treat
    // that as failure.
    const int n = s.SpanCount(dir);
    if (n < 1) return out;
    std::vector<double> sv(static_cast<size_t>(n) + 1);
    if (!s.GetSpanVector(dir, sv.data())) return out;
    if (n > 64) {
        // Many spans: a uniform spread keeps the count bounded.
        const int m = 256;
        // Gives 257 values, as many as 64 spans at four steps each. The breaks between spans are
        // no longer hit exactly here.
        for (int k = 0; k <= m; ++k) out.push_back(sv[0] + (sv[static_cast<size_t>(n)] - sv[0]) * k / m);
        return out;
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < per_span; ++k)
            out.push_back(sv[static_cast<size_t>(i)] +
                          (sv[static_cast<size_t>(i) + 1] - sv[static_cast<size_t>(i)]) * k / per_span);
    out.push_back(sv[static_cast<size_t>(n)]);
    return out;
}

} // namespace

bool ON_Surface::IsClosed(int dir) const {
    if (dir != 0 && dir != 1) return false;
    const ON_Interval d = Domain(dir);
    if (!d.IsIncreasing()) return false;
    // Both ends of dir are compared at samples along the other direction, so a gap that lies
    // wholly between two samples goes unnoticed.
    const std::vector<double> other = sample_parameters(*this, 1 - dir, 4);
    if (other.empty()) return false;
    bool all_one_point = true;
    ON_3dPoint first;
    for (size_t k = 0; k < other.size(); ++k) {
        ON_3dPoint a, b;
        const double c = other[k];
        if (!(dir == 0 ? EvPoint(d[0], c, a) && EvPoint(d[1], c, b) : EvPoint(c, d[0], a) && EvPoint(c, d[1], b)))
            return false;
        if (!bk_points_coincide(a, b)) return false;
        if (k == 0) first = a;
        else if (!bk_points_coincide(first, a)) all_one_point = false;
    }
    // If both sides shrink to the same single point they coincide everywhere without forming a
    // seam, and that is not reported as closed.
    return !all_one_point;
}

bool ON_Surface::IsPeriodic(int dir) const {
    (void)dir;
    // The base class makes no claim about smoothness across a seam, even where IsClosed holds.
    return false;
}

bool ON_Surface::IsSingular(int side) const {
    if (side < 0 || side > 3) return false;
    // South and north are sides of constant v, east and west of constant u.
    const int along = (side == 0 || side == 2) ? 0 : 1;
    const ON_Interval fixed = Domain(1 - along);
    if (!fixed.IsIncreasing()) return false;
    const double c = (side == 0 || side == 3) ? fixed[0] : fixed[1];
    const std::vector<double> ts = sample_parameters(*this, along, 4);
    if (ts.empty()) return false;
    ON_3dPoint first;
    for (size_t k = 0; k < ts.size(); ++k) {
        ON_3dPoint p;
        if (!(along == 0 ? EvPoint(ts[k], c, p) : EvPoint(c, ts[k], p))) return false;
        if (k == 0) first = p;
        else if (!bk_points_coincide(first, p)) return false;
    }
    return true;
}

bool ON_Surface::IsPlanar(ON_Plane *plane, double tolerance) const {
    // A NURBS surface is its own NURBS form: no copy.
    ON_NurbsSurface copy;
    const ON_NurbsSurface *nurbs = ON_NurbsSurface::Cast(this);
    // A NURBS surface without control points is refused here, before its arrays are read below.
    if (nurbs ? !nurbs->m_cv : !GetNurbForm(copy)) return false;
    const ON_NurbsSurface &ns = nurbs ? *nurbs : copy;
    if (ns.m_dim != 3) return false;
    // The normal at the first regular sample, starting with the middle of the domain. A NURBS
    // surface has samples exactly when it has spans, and the middle is regular as a rule: the
    // other samples are laid out only when it is not.
    const ON_Interval du = Domain(0), dv = Domain(1);
    ON_3dPoint origin;
    ON_3dVector su, sv, normal;
    bool found = false;
    if (nurbs) {
        // Without this test an empty surface would be evaluated at the middle of a domain it does
        // not have.
        if (nurbs->SpanCount(0) < 1 || nurbs->SpanCount(1) < 1) return false;
        found = EvNormal(du.Mid(), dv.Mid(), origin, su, sv, normal);
    }
    if (!found) {
        std::vector<double> us = sample_parameters(*this, 0, 2), vs = sample_parameters(*this, 1, 2);
        if (us.empty() || vs.empty()) return false;
        // The middle goes in front of the other samples, so a surface that was not tried above
        // still starts there.
        us.insert(us.begin(), du.Mid());
        vs.insert(vs.begin(), dv.Mid());
        for (size_t i = 0; i < us.size() && !found; ++i)
            for (size_t j = 0; j < vs.size() && !found; ++j) found = EvNormal(us[i], vs[j], origin, su, sv, normal);
    }
    if (!found) return false;
    const double tol = tolerance > 0.0 ? tolerance : 0.0;
    for (int i = 0; i < ns.m_cv_count[0]; ++i) {
        for (int j = 0; j < ns.m_cv_count[1]; ++j) {
            ON_3dPoint p;
            if (!ns.GetCV(i, j, p)) return false;
            // Testing control points is enough, since with positive weights the surface stays
            // within their convex hull. The small extra term grows with the distance from origin
            // and absorbs rounding, so a tolerance of zero still accepts a flat surface far
            // across.
            if (std::fabs((p - origin) * normal) > tol + ON_ZERO_TOLERANCE * std::max(1.0, (p - origin).Length()))
                return false;
        }
    }
    if (plane) {
        // The plane's x axis follows the u tangent where there is one, as in FrameAt.
        ON_3dVector x = su - normal * (su * normal);
        if (!x.Unitize()) {
            x = ON_CrossProduct(sv, normal);
            if (!x.Unitize()) return false;
        }
        *plane = ON_Plane(origin, x, ON_CrossProduct(normal, x));
    }
    return true;
}

int ON_Surface::IsAtSeam(double s, double t) const {
    int code = 0;
    const double x[2] = {s, t};
    for (int dir = 0; dir < 2; ++dir) {
        if (!IsClosed(dir)) continue;
        const ON_Interval dom = Domain(dir);
        // Adds 1 for a seam in u and 2 for one in v, so a corner of a surface closed both ways
        // gives 3. The comparison is exact: a parameter that is only close to the end does not
        // count.
        if (x[dir] == dom[0] || x[dir] == dom[1]) code += dir + 1;
    }
    return code;
}

ON_Surface::ISO ON_Surface::IsIsoparametric(const ON_BoundingBox &bbox) const {
    if (!bbox.IsValid()) return not_iso;
    const double tol = ON_ZERO_TOLERANCE;
    // The box lies in parameter space, with x as u and y as v. Over a u domain of [0, 2], a box of
    // no width at x = 0 is W_iso, one at x = 2 is E_iso and one at x = 1 is x_iso. A box that is
    // tiny both ways is a point and falls through to not_iso.
    const double w = bbox.m_max.x - bbox.m_min.x, h = bbox.m_max.y - bbox.m_min.y;
    if (w <= tol && h > tol) {
        const double x = 0.5 * (bbox.m_min.x + bbox.m_max.x);
        const ON_Interval d = Domain(0);
        if (std::fabs(x - d[0]) <= tol) return W_iso;
        if (std::fabs(x - d[1]) <= tol) return E_iso;
        return x_iso;
    }
    if (h <= tol && w > tol) {
        const double y = 0.5 * (bbox.m_min.y + bbox.m_max.y);
        const ON_Interval d = Domain(1);
        if (std::fabs(y - d[0]) <= tol) return S_iso;
        if (std::fabs(y - d[1]) <= tol) return N_iso;
        return y_iso;
    }
    return not_iso;
}

ON_Surface::ISO ON_Surface::IsIsoparametric(const ON_Curve &curve, const ON_Interval *curve_domain) const {
    ON_BoundingBox bbox;
    if (curve_domain && *curve_domain != curve.Domain()) {
        // The trim works on a copy because the curve belongs to the caller. Only the box of the
        // wanted piece matters, so a curve that bends elsewhere can still pass.
        std::unique_ptr<ON_Curve> piece(curve.DuplicateCurve());
        if (!piece || !piece->Trim(*curve_domain) || !piece->GetBoundingBox(bbox)) return not_iso;
    } else if (!curve.GetBoundingBox(bbox)) {
        return not_iso;
    }
    return IsIsoparametric(bbox);
}

ON_Curve *ON_Surface::IsoCurve(int dir, double c) const {
    ON_NurbsSurface ns;
    // Only code 1 is accepted, because c is handed straight to the form; if its parameters
    // differed from the surface's, the curve would come from another place.
    if (GetNurbForm(ns) != 1) return nullptr;
    return ns.IsoCurve(dir, c);
}

bool ON_Surface::Split(int dir, double c, ON_Surface *&west_or_south_side, ON_Surface *&east_or_north_side) const {
    // Generic: two trimmed copies. Only new outputs are supported here; classes that can fill
    // given surfaces override this.
    if ((dir != 0 && dir != 1) || west_or_south_side || east_or_north_side) return false;
    const ON_Interval d = Domain(dir);
    // The strict test excludes both ends, where one half would have an empty domain.
    if (!d.Includes(c, true)) return false;
    std::unique_ptr<ON_Surface> a(DuplicateSurface()), b(DuplicateSurface());
    if (!a || !b || !a->Trim(dir, ON_Interval(d[0], c)) || !b->Trim(dir, ON_Interval(c, d[1]))) return false;
    // The outputs are set only after both trims succeed. On failure they stay null and the copies
    // are freed.
    west_or_south_side = a.release();
    east_or_north_side = b.release();
    return true;
}

namespace {

// Length of the isocurve of direction dir at the other parameter c: ∫|∂S| by Gauss–Legendre on
// quarters of the spans.
double iso_length(const ON_Surface &s, int dir, double c) {
    // The positive nodes and weights of the eight-point rule on [-1, 1]. The negative half mirrors
    // them, so k below 4 takes -x8[k] and later ones take x8[k - 4].
    static const double x8[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static const double w8[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    const int n = s.SpanCount(dir);
    if (n < 1) return 0.0;
    std::vector<double> sv(static_cast<size_t>(n) + 1);
    if (!s.GetSpanVector(dir, sv.data())) return 0.0;
    double length = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int q = 0; q < 4; ++q) {
            const double a = sv[static_cast<size_t>(i)] + (sv[static_cast<size_t>(i) + 1] - sv[static_cast<size_t>(i)]) * q / 4;
            const double b = sv[static_cast<size_t>(i)] +
                             (sv[static_cast<size_t>(i) + 1] - sv[static_cast<size_t>(i)]) * (q + 1) / 4;
            // Maps the rule onto one quarter of a span. For the span [0, 4] and q = 1 the piece is
            // [1, 2], with mid 1.5 and half 0.5, and the factor half scales the weights, whose sum
            // is 2, to the piece's length of 1.
            const double mid = 0.5 * (a + b), half = 0.5 * (b - a);
            for (int k = 0; k < 8; ++k) {
                const double t = mid + (k < 4 ? -x8[k] : x8[k - 4]) * half;
                double p[9];
                const bool ok = dir == 0 ? s.Evaluate(t, c, 1, 3, p) : s.Evaluate(c, t, 1, 3, p);
                // A point that cannot be evaluated adds nothing, so the length comes out short
                // rather than failing.
                if (!ok) continue;
                const double *d = p + (dir == 0 ? 3 : 6);
                length += w8[k % 4] * half * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
        }
    }
    return length;
}

} // namespace

bool ON_Surface::GetSurfaceSize(double *width, double *height) const {
    const ON_Interval du = Domain(0), dv = Domain(1);
    if (!du.IsIncreasing() || !dv.IsIncreasing()) {
        if (width) *width = 0.0;
        if (height) *height = 0.0;
        return false;
    }
    double w = 0.0, h = 0.0;
    // The longest of three isocurves stands for the size. On a sphere the ones at the poles have
    // no length and the middle one gives the equator. A longer isocurve between these three is not
    // seen.
    for (double c : {dv[0], dv.Mid(), dv[1]}) w = std::max(w, iso_length(*this, 0, c));
    for (double c : {du[0], du.Mid(), du[1]}) h = std::max(h, iso_length(*this, 1, c));
    if (width) *width = w;
    if (height) *height = h;
    return w > 0.0 || h > 0.0;
}

ON_NurbsSurface *ON_Surface::NurbsSurface(ON_NurbsSurface *nurbs_surface, double tolerance) const {
    std::unique_ptr<ON_NurbsSurface> fresh;
    if (!nurbs_surface) {
        fresh = std::make_unique<ON_NurbsSurface>();
        nurbs_surface = fresh.get();
    }
    // On failure fresh frees a surface made here, while one supplied by the caller is never
    // deleted.
    if (!GetNurbForm(*nurbs_surface, tolerance)) return nullptr;
    // Gives up ownership so that the surface outlives this call; it does nothing when the caller
    // supplied the target.
    fresh.release();
    return nurbs_surface;
}

bool ON_Surface::GetBBox(double *boxmin, double *boxmax, bool bGrowBox) const {
    ON_NurbsSurface ns;
    if (!GetNurbForm(ns)) return false;
    return ns.GetBBox(boxmin, boxmax, bGrowBox);
}

bool ON_Pullback3dVector(const ON_3dVector &vector, double distance, const ON_3dVector *ds, const ON_3dVector *dss,
                         double *dx) {
    if (!ds || !dx) return false;
    ON_3dVector su = ds[0], sv = ds[1];
    if (distance != 0.0) {
        // On the offset surface S + distance·N the tangents are Su + distance·Nu and likewise for v,
        // with the normal's derivatives from the second derivatives.
        if (!dss) return false;
        ON_3dVector n = ON_CrossProduct(su, sv);
        const double len = n.Length();
        if (!(len > 0.0)) return false;
        const ON_3dVector N = n / len;
        const ON_3dVector nu = ON_CrossProduct(dss[0], sv) + ON_CrossProduct(su, dss[1]);
        const ON_3dVector nv = ON_CrossProduct(dss[1], sv) + ON_CrossProduct(su, dss[2]);
        // The derivative of a unit vector is perpendicular to it, so the part along N is removed
        // before dividing by the length. On a sphere of radius 2 with N outward and distance 1,
        // both tangents grow by a factor of 1.5.
        const ON_3dVector Nu = (nu - N * (N * nu)) / len, Nv = (nv - N * (N * nv)) / len;
        su = su + Nu * distance;
        sv = sv + Nv * distance;
    }
    // Least squares: the normal equations of du·Su + dv·Sv ≈ vector.
    const double a = su * su, b = su * sv, c = sv * sv;
    const double det = a * c - b * b;
    // det is the squared length of Su × Sv, compared with a·c so that the test does not depend on
    // scale. Parallel or vanishing tangents are refused before the division.
    if (!(std::fabs(det) > ON_EPSILON * a * c) || det == 0.0) return false;
    const double pu = vector * su, pv = vector * sv;
    // With Su = (2, 0, 0), Sv = (0, 1, 0) and vector (4, 3, 5), a = 4, b = 0, c = 1 and det = 4,
    // so dx is (2, 3). The z part of 5 is normal to the surface and drops out.
    dx[0] = (pu * c - pv * b) / det;
    dx[1] = (a * pv - b * pu) / det;
    return true;
}

ON_SurfaceArray::~ON_SurfaceArray() { Destroy(); }

// The array owns its surfaces, so each must come from new and appear only once; null entries are
// harmless. Emptying it afterwards keeps the destructor from deleting them again.
void ON_SurfaceArray::Destroy() {
    for (ON_Surface *s : *this) delete s;
    Empty();
}
