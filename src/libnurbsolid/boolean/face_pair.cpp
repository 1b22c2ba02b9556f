// The intersection stage of the B-rep boolean: which face pairs can meet, their surface
// intersections, and the 2D curves each face receives where the other B-rep cuts it.
#include <nurbsolid/face_curves.h>
#include <nurbsolid/pullback.h>
#include <nurbsolid/ssx.h>

#include "closed_cut.h"
#include "coaxial_circles.h"
#include "crossing_cylinders.h"
#include "ssx_refine.h"
#include "surface_shapes.h"
#include "sweep_section.h"

#include <zu/log.h>

#include <cmath>
#include <functional>
#include <memory>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Intersections, and the gap below which boxes touch.
constexpr double kTol = 1e-4;
// How closely curves carried onto the exact crossing of two surfaces follow it.
constexpr double kExactTol = 1e-9;

using face_pair_shapes::append_crossing;
using face_pair_shapes::isoline_uv;
using face_pair_shapes::RoundShapes;
using face_pair_shapes::ShapeMemo;

// Faces lying on each other where no overlap loop bounds them cannot be cut along anything the
// intersection finds: the boolean is refused rather than guessed.
const char *const kUnbounded =
    "ON_Boolean() Error: two faces lie on each other over a region the intersection could not bound.\n";

// Two faces on one NURBS surface: they are not intersected, their coincidence is settled later.
bool same_nurbs_surface(const ON_Surface *a, const ON_Surface *b) {
    ON_NurbsSurface na, nb;
    if (!a->GetNurbForm(na, 0.0) || !b->GetNurbForm(nb, 0.0)) return false;
    for (int dir = 0; dir < 2; dir++) {
        if (na.Degree(dir) != nb.Degree(dir) || na.CVCount(dir) != nb.CVCount(dir)) return false;
        if (na.KnotCount(dir) != nb.KnotCount(dir)) return false;
    }
    for (int i = 0; i < na.CVCount(0); i++) {
        for (int j = 0; j < na.CVCount(1); j++) {
            ON_4dPoint pa, pb;
            na.GetCV(i, j, pa);
            nb.GetCV(i, j, pb);
            if (pa.x != pb.x || pa.y != pb.y || pa.z != pb.z || pa.w != pb.w) return false;
        }
    }
    for (int dir = 0; dir < 2; dir++)
        for (int k = 0; k < na.KnotCount(dir); k++)
            if (std::fabs(na.Knot(dir, k) - nb.Knot(dir, k)) >= ON_ZERO_TOLERANCE) return false;
    return true;
}

void delete_curves(ON_SimpleArray<ON_Curve *> &curves, int from) {
    for (int i = from; i < curves.Count(); i++) delete curves[i];
    curves.SetCount(from);
}

// Appends the pieces of `to_curve` lying over the intervals of `from_curve`, carried through
// the 3D curve. A piece too short to be cut from the curve (an interval ending a rounding from
// where it starts) is none.
void map_pieces(ON_SimpleArray<ON_Curve *> &pieces, const ON_SimpleArray<ON_Interval> &intervals,
                const ON_Curve *from_curve, const ON_BrepFace &from_face, const ON_Curve *to_curve,
                const ON_BrepFace &to_face, const ON_Curve *curve_3d) {
    for (int k = 0; k < intervals.Count(); k++) {
        const ON_SimpleArray<ON_Interval> spans =
            face_interval_to_3d_intervals(intervals[k], from_curve, curve_3d, from_face.SurfaceOf());
        for (int s = 0; s < spans.Count(); s++) {
            const ON_Interval on_other = interval_3d_to_face_interval(spans[s], to_curve, curve_3d, &to_face);
            if (!on_other.IsValid()) continue;
            try {
                pieces.Append(sub_curve(to_curve, on_other.Min(), on_other.Max()));
            } catch (const InvalidInterval &e) {
                zu_log("%s", e.what());
            }
        }
    }
}

// The surface tree of the face's surface, or null when the face has none.
Subsurface *face_tree(const ON_BrepFace &face, const std::vector<Subsurface *> &trees) {
    return face.m_si >= 0 && face.m_si < static_cast<int>(trees.size()) ? trees[face.m_si] : nullptr;
}

// The map of space onto the (u, v) of a planar surface whose points are affine in (u, v) (a
// plane, or a bilinear patch with straight sides), and the plane; false for any other surface.
bool planar_uv_map(const ON_Surface &s, ON_Plane &plane, ON_Xform &to_uv) {
    if (!s.IsPlanar(&plane, kTol)) return false;
    const ON_Interval du = s.Domain(0), dv = s.Domain(1);
    const ON_3dPoint p0 = s.PointAt(du[0], dv[0]);
    const ON_3dVector e1 = s.PointAt(du[1], dv[0]) - p0, e2 = s.PointAt(du[0], dv[1]) - p0;
    // Affine in (u, v): the far corner and the middle are where the two sides put them.
    if (s.PointAt(du[1], dv[1]).DistanceTo(p0 + e1 + e2) > kTol * 1e-2 ||
        s.PointAt(du.Mid(), dv.Mid()).DistanceTo(p0 + 0.5 * (e1 + e2)) > kTol * 1e-2)
        return false;
    const double g11 = e1 * e1, g12 = e1 * e2, g22 = e2 * e2, det = g11 * g22 - g12 * g12;
    if (!(std::fabs(det) > 1e-24)) return false;
    // (a, b) with P - p0 = a e1 + b e2 for points of the plane: rows of the inverse Gram matrix.
    const ON_3dVector r1 = (g22 * e1 - g12 * e2) / det, r2 = (g11 * e2 - g12 * e1) / det;
    to_uv = ON_Xform(0.0);
    for (int k = 0; k < 3; ++k) {
        to_uv.m_xform[0][k] = du.Length() * r1[k];
        to_uv.m_xform[1][k] = dv.Length() * r2[k];
    }
    to_uv.m_xform[0][3] = du[0] - du.Length() * (r1 * ON_3dVector(p0));
    to_uv.m_xform[1][3] = dv[0] - dv.Length() * (r2 * ON_3dVector(p0));
    to_uv.m_xform[3][3] = 1.0;
    return true;
}

// Whether the two planes are one plane within the tolerance, facing either way.
bool same_plane(const ON_Plane &a, const ON_Plane &b) {
    return ON_CrossProduct(a.Normal(), b.Normal()).Length() < 1e-9 &&
           std::fabs(a.DistanceTo(b.Origin())) < kTol;
}

// The 3D curve carried into (u, v) by the map, as a 2D NURBS curve; null when it has no NURBS form.
ON_Curve *curve_into_uv(const ON_Curve &c3, const ON_Xform &to_uv) {
    ON_NurbsCurve n3;
    if (!c3.GetNurbForm(n3, 0.0) || !n3.Transform(to_uv)) return nullptr;
    return curve_with_dimension(n3, 2);
}

// The face-space curves an edge of the other face gives: new curves appended, owned by the caller.
using EdgeIntoUV = std::function<void(const ON_Curve &c3, ON_SimpleArray<ON_Curve *> &out)>;

// Whether the two surfaces take the same points at the same (u, v) along the trim, to within
// a rounding: one surface copied into a boolean's result (and shrunk there to its faces) and
// the operand it came from. The trim's own curve then serves the other face as it is, exact and
// no heavier than it was; a curve pulled back from the edge would take more spans at every step
// of a chain.
bool same_parameters(const ON_Surface &a, const ON_Surface &b, const ON_BrepTrim &trim) {
    if (&a == &b) return true;
    for (int dir = 0; dir < 2; dir++)
        if (a.IsClosed(dir) != b.IsClosed(dir)) return false;
    const ON_Interval d = trim.Domain();
    const double size = std::max(1.0, a.BoundingBox().Diagonal().Length());
    // A trim along a side of the domain may stray past it by a rounding.
    auto inside = [](const ON_Interval &dom, double t) {
        const double slack = 1e-12 * dom.Length();
        return t >= dom.Min() - slack && t <= dom.Max() + slack;
    };
    for (int k = 0; k <= 16; k++) {
        const ON_3dPoint uv = trim.PointAt(d.ParameterAt(k / 16.0));
        if (!inside(a.Domain(0), uv.x) || !inside(a.Domain(1), uv.y) ||
            a.PointAt(uv.x, uv.y).DistanceTo(b.PointAt(uv.x, uv.y)) > 1e-12 * size)
            return false;
    }
    return true;
}

// Faces on one surface overlap in the region inside both: the face `to` is cut along the edges
// of the face `from` where they run inside it, carried into its (u, v). Seam edges bound no
// region and singular sides have no extent: neither cuts anything.
void boundary_pieces(ON_SimpleArray<ON_Curve *> &pieces, const ON_Brep &to_brep, const ON_BrepFace &to,
                     const EdgeIntoUV &into_uv, const ON_Brep &from_brep, const ON_BrepFace &from) {
    const FaceLoops loops = face_loops(to_brep, to);
    for (int l = 0; l < from.m_li.Count(); l++) {
        const ON_BrepLoop *loop = from_brep.Loop(from.m_li[l]);
        for (int k = 0; loop && k < loop->m_ti.Count(); k++) {
            const ON_BrepTrim *trim = from_brep.Trim(loop->m_ti[k]);
            if (!trim || trim->m_type == ON_BrepTrim::seam || trim->m_type == ON_BrepTrim::singular) continue;
            const ON_BrepEdge *edge = trim->Edge();
            if (!edge) continue;
            const std::unique_ptr<ON_Curve> c3(edge->DuplicateCurve());
            if (!c3) continue;
            ON_SimpleArray<ON_Curve *> uvs;
            if (same_parameters(*to.SurfaceOf(), *from.SurfaceOf(), *trim))
                uvs.Append(trim->DuplicateCurve());
            else
                into_uv(*c3, uvs);
            for (int u = 0; u < uvs.Count(); u++) {
                const std::unique_ptr<ON_Curve> uv(uvs[u]);
                // An edge lying along the face's own loops (faces sharing a rim) divides
                // nothing: every stretch of it would be dropped below, after a costly search
                // for where it leaves a loop it never leaves. A closed one beside them inside
                // the face (a cylinder's rim on a coaxial one's cap less than the tolerance
                // wider) cuts off the ring between them whole.
                if (!uv) continue;
                if (curve_runs_along_loops(*uv, loops)) {
                    if (closed_beside_loops_inside(*uv, loops)) pieces.Append(uv->DuplicateCurve());
                    continue;
                }
                const ON_SimpleArray<ON_Interval> in = curve_intervals_in_face(uv.get(), loops);
                for (int i = 0; i < in.Count(); i++) {
                    try {
                        // Edges of both faces lying along each other divide nothing new.
                        std::unique_ptr<ON_Curve> piece(sub_curve(uv.get(), in[i].Min(), in[i].Max()));
                        if (piece && !curve_runs_along_loops(*piece, loops)) pieces.Append(piece.release());
                    } catch (const InvalidInterval &e) {
                        zu_log("%s", e.what());
                    }
                }
            }
        }
    }
}

// Two faces on one plane: each receives the other's edges inside it, in place of the
// intersection of their surfaces, whose overlap runs along the surfaces' extents rather than
// the faces' trims. False when the faces do not lie on one plane.
bool coplanar_pieces(ON_SimpleArray<ON_Curve *> &pieces_a, ON_SimpleArray<ON_Curve *> &pieces_b, const ON_Brep &brep_a,
                     const ON_BrepFace &fa, const ON_Brep &brep_b, const ON_BrepFace &fb) {
    ON_Plane pa, pb;
    ON_Xform map_a, map_b;
    if (!planar_uv_map(*fa.SurfaceOf(), pa, map_a) || !planar_uv_map(*fb.SurfaceOf(), pb, map_b)) return false;
    if (!same_plane(pa, pb)) return false;
    const auto into = [](const ON_Xform &m) {
        return [&m](const ON_Curve &c3, ON_SimpleArray<ON_Curve *> &out) {
            if (ON_Curve *uv = curve_into_uv(c3, m)) out.Append(uv);
        };
    };
    boundary_pieces(pieces_a, brep_a, fa, into(map_a), brep_b, fb);
    boundary_pieces(pieces_b, brep_b, fb, into(map_b), brep_a, fa);
    return true;
}

// The parameters t in [lo, hi] at which a + t b lies in [c0, c1]: the interval shrinks. A line
// that keeps a along a side of the domain, to within a rounding, lies on it: a cylinder's side
// crossed along the edge of a box's face by that face's plane keeps its line there.
void clip_to(double a, double b, double c0, double c1, double &lo, double &hi) {
    if (std::fabs(b) < 1e-15) {
        const double rounding = 1e-12 * (1.0 + std::fabs(c0) + std::fabs(c1));
        if (a < c0 - rounding || a > c1 + rounding) hi = lo - 1.0;
        return;
    }
    double t0 = (c0 - a) / b, t1 = (c1 - a) / b;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
}

// The line where two planar faces' surfaces cross, from the planes and the affine maps of their
// (u, v), clipped to both surfaces' domains: the event the surface intersection would fit from
// points, exact and at once. False for surfaces other than such planes; *none tells planes
// that do not cross within their domains (parallel ones among them).
bool plane_pair_line(const ON_Surface &sa, const ON_Surface &sb, ON_SSX_EVENT &ev, bool *none) {
    ON_Plane pa, pb;
    ON_Xform ma, mb;
    *none = false;
    if (!planar_uv_map(sa, pa, ma) || !planar_uv_map(sb, pb, mb)) return false;
    const ON_3dVector na = pa.Normal(), nb = pb.Normal(), d = ON_CrossProduct(na, nb);
    const double dd = d * d;
    if (dd < 1e-18) {
        // Parallel planes: apart, or one plane (left to the caller).
        *none = !same_plane(pa, pb);
        return *none;
    }
    const double ha = na * ON_3dVector(pa.Origin()), hb = nb * ON_3dVector(pb.Origin());
    const ON_3dPoint x0 = ON_3dPoint(ON_CrossProduct(ha * nb - hb * na, d) / dd);
    double lo = -1e300, hi = 1e300;
    for (const auto &[m, s] : {std::pair<const ON_Xform &, const ON_Surface &>{ma, sa}, {mb, sb}}) {
        const ON_3dPoint o = m * x0, e = m * (x0 + d);
        const ON_3dVector du = e - o;
        clip_to(o.x, du.x, s.Domain(0)[0], s.Domain(0)[1], lo, hi);
        clip_to(o.y, du.y, s.Domain(1)[0], s.Domain(1)[1], lo, hi);
    }
    if (!(hi > lo) || (hi - lo) * std::sqrt(dd) < kTol) {
        *none = true;
        return true;
    }
    const ON_3dPoint p0 = x0 + lo * d, p1 = x0 + hi * d;
    const ON_3dPoint a0 = ma * p0, a1 = ma * p1, b0 = mb * p0, b1 = mb * p1;
    ev.m_type = ON_SSX_EVENT::ssx_transverse;
    ev.m_curve3d = new ON_LineCurve(p0, p1);
    ev.m_curveA = new ON_LineCurve(ON_2dPoint(a0.x, a0.y), ON_2dPoint(a1.x, a1.y));
    ev.m_curveB = new ON_LineCurve(ON_2dPoint(b0.x, b0.y), ON_2dPoint(b1.x, b1.y));
    return true;
}

// Whether the two surfaces are one cylinder (one axis line and radius) or one sphere.
bool on_one_round_surface(const ON_Surface &sa, const ON_Surface &sb) {
    ON_Cylinder ca, cb;
    if (ShapeMemo::cylinder(sa, &ca, kTol) && ShapeMemo::cylinder(sb, &cb, kTol)) {
        const ON_3dVector axis = ca.Axis() / ca.Axis().Length();
        const ON_3dVector off = cb.Center() - ca.Center();
        if (std::fabs(ca.circle.radius - cb.circle.radius) > kTol) return false;
        if (ON_CrossProduct(axis, cb.Axis() / cb.Axis().Length()).Length() > 1e-9) return false;
        return (off - (off * axis) * axis).Length() <= kTol;
    }
    ON_Sphere pa, pb;
    return ShapeMemo::sphere(sa, &pa, kTol) && ShapeMemo::sphere(sb, &pb, kTol) &&
           pa.Center().DistanceTo(pb.Center()) < kTol &&
           std::fabs(pa.Radius() - pb.Radius()) < kTol;
}

// Whether the surfaces are two spheres meeting at one point alone, touching from outside or one
// inside the other to within a rounding of their sizes. A point cuts neither face; the surface
// intersection would look for a curve among the patches crowding about the point, and where the
// point is a pole of both, among more patch pairs than it ever takes on.
bool spheres_touch(const ON_Surface &sa, const ON_Surface &sb) {
    ON_Sphere pa, pb;
    if (!sa.IsSphere(&pa, ON_ZERO_TOLERANCE) || !sb.IsSphere(&pb, ON_ZERO_TOLERANCE)) return false;
    const double d = pa.Center().DistanceTo(pb.Center()), ra = pa.Radius(), rb = pb.Radius();
    const double rounding = 1e-10 * (ra + rb);
    return std::fabs(d - (ra + rb)) <= rounding || (d > rounding && std::fabs(d - std::fabs(ra - rb)) <= rounding);
}

// The coordinate x + dx in the surface's domain in direction dir: across the seam of a closed
// direction where the step leaves the domain by more than a rounding (the tree's answer for a
// point just beside the seam, within the tolerance, may lie on the seam's far side), else held
// at the end it passes.
double step_within(const ON_Surface &s, int dir, double x, double dx) {
    const ON_Interval d = s.Domain(dir);
    const double to = x + dx, rounding = 1e-9 * d.Length();
    if (s.IsClosed(dir) && (to < d.Min() - rounding || to > d.Max() + rounding)) {
        const double wrapped = to < d.Min() ? to + d.Length() : to - d.Length();
        if (d.Includes(wrapped)) return wrapped;
    }
    return std::clamp(to, d.Min(), d.Max());
}

// The (u, v) of the surface point nearest p, which lies on the surface: the tree's answer
// refined by Gauss-Newton steps. *free[d] tells a coordinate the point does not fix (a pole).
bool uv_on_surface(const ON_Surface &s, Subsurface *tree, const ON_3dPoint &p, ON_2dPoint &uv, bool free[2],
                   double within = kTol) {
    ON_ClassArray<ON_PX_EVENT> ev;
    if (!ON_Intersect(p, s, ev, within, nullptr, nullptr, tree) || ev.Count() == 0) return false;
    uv = ON_2dPoint(ev[0].m_paramB.x, ev[0].m_paramB.y);
    const ON_Interval du = s.Domain(0), dv = s.Domain(1);
    free[0] = free[1] = false;
    for (int it = 0; it < 30; ++it) {
        ON_3dPoint q;
        ON_3dVector su, sv;
        if (!s.Ev1Der(uv.x, uv.y, q, su, sv)) return false;
        const double a = su * su, b = su * sv, c = sv * sv, det = a * c - b * b;
        const double scale = std::max(a, c);
        if (!(scale > 0.0)) return false;
        if (a < 1e-20 * scale || c < 1e-20 * scale || det < 1e-16 * scale * scale) {
            free[0] = a < 1e-12 * scale;
            free[1] = c < 1e-12 * scale;
            break;
        }
        const ON_3dVector r = p - q;
        const double ru = su * r, rv = sv * r;
        const double dx = (c * ru - b * rv) / det, dy = (a * rv - b * ru) / det;
        uv.x = step_within(s, 0, uv.x, dx);
        uv.y = step_within(s, 1, uv.y, dy);
        if (std::fabs(dx) <= 1e-15 * du.Length() && std::fabs(dy) <= 1e-15 * dv.Length()) break;
    }
    return s.PointAt(uv.x, uv.y).DistanceTo(p) <= within;
}

// Whether a side of the surface collapses to a point.
bool has_pole(const ON_Surface &s) {
    for (int side = 0; side < 4; ++side)
        if (s.IsSingular(side)) return true;
    return false;
}

// Whether the coordinate lies on a closed seam of the surface (either end of its domain).
bool on_closed_seam(const ON_Surface &s, int dir, double x) {
    const ON_Interval d = s.Domain(dir);
    return s.IsClosed(dir) && (std::fabs(x - d[0]) <= 1e-9 * d.Length() || std::fabs(x - d[1]) <= 1e-9 * d.Length());
}

double triple(const ON_3dVector &a, const ON_3dVector &b, const ON_3dVector &c) { return a * ON_CrossProduct(b, c); }

double isocurve_on_crossing(const ON_Surface &s, int dir, double c, double along, const ON_Surface &other,
                            ON_2dPoint other_uv, const std::vector<double> &along_all) {
    constexpr double kOn = 1e-10, kRounding = 1e-12;
    auto at = [&](double cc, double o, ON_3dPoint &p, ON_3dVector &dc) {
        ON_3dVector su, sv;
        const bool ok = dir == 0 ? s.Ev1Der(cc, o, p, su, sv) : s.Ev1Der(o, cc, p, su, sv);
        dc = dir == 0 ? su : sv;
        return ok;
    };
    double z[3] = {c, other_uv.x, other_uv.y};
    const ON_Interval dc_dom = s.Domain(dir), ou = other.Domain(0), ov = other.Domain(1);
    bool converged = false;
    for (int it = 0; it < 30 && !converged; ++it) {
        ON_3dPoint p, q;
        ON_3dVector dc, qu, qv;
        if (!at(z[0], along, p, dc) || !other.Ev1Der(z[1], z[2], q, qu, qv)) return c;
        // p(c) - q(u', v') = 0, by Cramer's rule on the columns dc, -qu, -qv.
        const ON_3dVector r = q - p, mu = -qu, mv = -qv;
        const double det = triple(dc, mu, mv);
        const double scale = dc.Length() * qu.Length() * qv.Length();
        if (!(std::fabs(det) > 1e-9 * scale)) return c;
        const double d0 = triple(r, mu, mv) / det, d1 = triple(dc, r, mv) / det,
                     d2 = triple(dc, mu, r) / det;
        z[0] = std::clamp(z[0] + d0, dc_dom.Min(), dc_dom.Max());
        z[1] = std::clamp(z[1] + d1, ou.Min(), ou.Max());
        z[2] = std::clamp(z[2] + d2, ov.Min(), ov.Max());
        converged = std::fabs(d0) <= 1e-15 * dc_dom.Length() && std::fabs(d1) <= 1e-15 * ou.Length() &&
                    std::fabs(d2) <= 1e-15 * ov.Length();
        if (!converged && r.Length() <= 1e-15 && it > 3) converged = true;
    }
    if (!converged || std::fabs(z[0] - c) > 0.01 * dc_dom.Length()) return c;
    // The widest gap between the isocurve at cc and the other surface, over the points.
    auto widest_gap = [&](double cc) {
        ON_2dPoint uv(z[1], z[2]);
        double widest = 0.0;
        for (double o : along_all) {
            ON_3dPoint p;
            ON_3dVector dc;
            if (!at(cc, o, p, dc)) return HUGE_VAL;
            widest = std::max(widest, distance_to_surface(other, uv, p));
        }
        return widest;
    };
    // A fitted value on the crossing to within rounding (an exact circle's) is kept as it is.
    const double gap = widest_gap(z[0]);
    return gap <= kOn && widest_gap(c) > kRounding ? z[0] : c;
}

// The isocurve of the surface that the 3D curve runs along, as a line in the surface's (u, v)
// in the curve's direction; null when it runs along none. Exact where a fitted intersection
// curve strays: near a pole the (u, v) of points within the tolerance of a meridian scatter
// over the whole range of u. The curve runs along the isocurve where it lies within `along` of
// it: the tolerance of a fitted curve, or a rounding of one carried onto the exact crossing (a
// hyperbola where a plane just off a cone's axis cuts it lies within 1e-4 of a meridian). The
// isocurve lies where it meets the other surface exactly, not at the fitted curve's middle
// value, when it lies on the surface it meets.
ON_Curve *isocurve_in_uv(const ON_Curve &c3, const ON_Surface &s, Subsurface *tree, const ON_Surface &meets,
                         Subsurface *meets_tree, double along) {
    constexpr int n = 32;
    constexpr double within = 10 * kTol;
    if (c3.BoundingBox().Diagonal().Length() < kTol) return nullptr;
    const ON_Interval dom = c3.Domain();
    std::vector<ON_3dPoint> P(n + 1);
    std::vector<ON_2dPoint> uv(n + 1);
    std::vector<std::array<bool, 2>> loose(n + 1);
    for (int k = 0; k <= n; ++k) {
        P[k] = c3.PointAt(dom.ParameterAt(static_cast<double>(k) / n));
        bool f[2];
        if (!uv_on_surface(s, tree, P[k], uv[k], f, within)) return nullptr;
        loose[k] = {f[0], f[1]};
    }
    for (int dir = 0; dir < 2; ++dir) {
        const int other = 1 - dir;
        std::vector<double> fixed;
        for (int k = 0; k <= n; ++k)
            if (!loose[k][dir]) fixed.push_back(uv[k][dir]);
        if (fixed.size() < 2) continue;
        std::nth_element(fixed.begin(), fixed.begin() + fixed.size() / 2, fixed.end());
        double c = fixed[fixed.size() / 2];
        // The other coordinate along the curve, its seam ends on the side the curve runs.
        std::vector<double> o(n + 1);
        for (int k = 0; k <= n; ++k) o[k] = uv[k][other];
        bool ok = true;
        for (int k = 0; k <= n && ok; ++k) ok = !loose[k][other] || k == 0 || k == n;
        if (!ok) continue;
        const ON_Interval od = s.Domain(other);
        auto side = [&](double x, double near) {
            if (!on_closed_seam(s, other, x)) return x;
            return std::fabs(near - od[0]) < std::fabs(near - od[1]) ? od[0] : od[1];
        };
        for (int k = 1; k < n; ++k)
            if (on_closed_seam(s, other, o[k])) ok = false;  // runs across the seam
        if (!ok) continue;
        o[0] = side(o[0], o[1]);
        o[n] = side(o[n], o[n - 1]);
        const double sense = o[n] - o[0];
        // Fitted curves may linger at a pole a while: the coordinate along never turns back by
        // more than a rounding of the points found there.
        const double rounding = 1e-12 * od.Length();
        for (int k = 1; k <= n && ok; ++k) ok = sense != 0.0 && (o[k] - o[k - 1]) * sense >= -rounding * std::fabs(sense);
        for (int k = 0; k <= n && ok; ++k) {
            const ON_3dPoint q = dir == 0 ? s.PointAt(c, o[k]) : s.PointAt(o[k], c);
            ok = q.DistanceTo(P[k]) <= along;
        }
        if (!ok) continue;
        // The crossing's point at the middle of the curve, away from the poles at its ends.
        ON_2dPoint other_uv;
        bool loose_other[2];
        std::vector<double> along_all;
        for (int k = 1; k < n; k += 4) along_all.push_back(o[k]);
        if (uv_on_surface(meets, meets_tree, P[n / 2], other_uv, loose_other, within) && !loose_other[0] &&
            !loose_other[1])
            c = isocurve_on_crossing(s, dir, c, o[n / 2], meets, other_uv, along_all);
        return dir == 0 ? new ON_LineCurve(ON_2dPoint(c, o[0]), ON_2dPoint(c, o[n]))
                        : new ON_LineCurve(ON_2dPoint(o[0], c), ON_2dPoint(o[n], c));
    }
    return nullptr;
}

// The lines where a cylinder meets a cylinder with a parallel axis or a plane parallel to its
// axis, from the circles and the line of their cross-section, clipped to both surfaces' extents
// along the axis, with their (u, v) as lines between the ends' (u, v): the events the surface
// intersection would fit from points, exact. Fitted lines stop short of the surfaces' ends or
// break up where the surfaces meet at a shallow angle, and a fitted line on a cylinder's seam
// falls on both sides of it. False, and nothing found, for other surfaces and for crossings within
// 1e-3 of a tangency: those are left to the surface intersection. Sides that touch along a line, exactly, or lie apart by
// more than the tolerance (one inside the other all round) give no line, nor does a plane clear of the side.
bool parallel_cylinder_lines(const ON_Surface &sa, Subsurface *ta, const ON_Surface &sb, Subsurface *tb,
                             ON_ClassArray<ON_SSX_EVENT> &events) {
    ON_Cylinder ca, cb;
    ON_Plane pa, pb;
    ON_Xform ma, mb;
    const bool cyl_a = ShapeMemo::cylinder(sa, &ca, ON_ZERO_TOLERANCE);
    const bool cyl_b = ShapeMemo::cylinder(sb, &cb, ON_ZERO_TOLERANCE);
    const bool flat_a = !cyl_a && planar_uv_map(sa, pa, ma), flat_b = !cyl_b && planar_uv_map(sb, pb, mb);
    if (!(cyl_a && (cyl_b || flat_b)) && !(cyl_b && flat_a)) return false;
    const ON_Cylinder &c1 = cyl_a ? ca : cb;
    const ON_3dVector w = c1.Axis() / c1.Axis().Length();
    const ON_3dPoint o1 = c1.Center();
    const double r1 = c1.circle.radius;
    std::vector<ON_3dPoint> feet;  // the lines' points in the cross-section through o1
    // Sides that touch along a line without crossing: nothing divides either face there.
    const auto touching = [r1](double dist, double at) { return std::fabs(dist - at) <= 1e-12 * std::max(1.0, r1); };
    if (cyl_a && cyl_b) {
        const ON_3dVector w2 = cb.Axis() / cb.Axis().Length();
        if (ON_CrossProduct(w, w2).Length() > 1e-12) return false;
        ON_3dVector off = cb.Center() - o1;
        off = off - (off * w) * w;
        const double d = off.Length(), r2 = cb.circle.radius;
        // Sides touching along a line, one side inside the other all round or the two apart,
        // by more than the tolerance: they meet nowhere.
        if (touching(d, r1 + r2) || touching(d, std::fabs(r1 - r2)) || d < std::fabs(r1 - r2) - kTol ||
            d > r1 + r2 + kTol) {
            events.Empty();
            return true;
        }
        if (!(d > std::fabs(r1 - r2) + 1e-6) || !(d < r1 + r2 - 1e-6)) return false;
        const ON_3dVector e = off / d, f = ON_CrossProduct(w, e);
        const double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d), h2 = r1 * r1 - a * a;
        if (!(h2 > 1e-6)) return false;
        const double h = std::sqrt(h2);
        feet = {o1 + a * e + h * f, o1 + a * e - h * f};
    } else {
        const ON_Plane &pl = cyl_a ? pb : pa;
        const ON_3dVector n = pl.Normal();
        if (std::fabs(n * w) > 1e-12) return false;
        const double sd = (o1 - pl.Origin()) * n, h2 = r1 * r1 - sd * sd;
        // A plane touching the side, or clear of it (a hole's wall a hair inside a plate's
        // side), meets it nowhere.
        if (touching(std::fabs(sd), r1) || std::fabs(sd) > r1) {
            events.Empty();
            return true;
        }
        if (!(h2 > 1e-6)) return false;
        const ON_3dVector f = ON_CrossProduct(w, n);
        const double h = std::sqrt(h2);
        feet = {o1 - sd * n + h * f, o1 - sd * n - h * f};
    }
    // Each surface's extent along the line through q parallel to the axis, as parameters of q + t w.
    auto clip = [&](const ON_Surface &s, bool cyl, const ON_Xform &m, const ON_3dPoint &q, double &lo, double &hi) {
        if (!cyl) {
            const ON_3dPoint u0 = m * q, u1 = m * (q + w);
            clip_to(u0.x, u1.x - u0.x, s.Domain(0)[0], s.Domain(0)[1], lo, hi);
            clip_to(u0.y, u1.y - u0.y, s.Domain(1)[0], s.Domain(1)[1], lo, hi);
            return;
        }
        double smin = 1e300, smax = -1e300;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double t = (s.PointAt(s.Domain(0)[i], s.Domain(1)[j]) - q) * w;
                smin = std::min(smin, t);
                smax = std::max(smax, t);
            }
        lo = std::max(lo, smin);
        hi = std::min(hi, smax);
    };
    // The (u, v) line of the 3D line on the surface; null when it is not one or lies on a seam.
    auto uv_line = [&](const ON_Surface &s, bool cyl, const ON_Xform &m, Subsurface *tree, const ON_3dPoint &p0,
                       const ON_3dPoint &p1) -> ON_Curve * {
        ON_2dPoint a, b;
        if (!cyl) {
            const ON_3dPoint x = m * p0, y = m * p1;
            a = ON_2dPoint(x.x, x.y);
            b = ON_2dPoint(y.x, y.y);
        } else {
            bool fa[2], fb[2];
            if (!uv_on_surface(s, tree, p0, a, fa) || !uv_on_surface(s, tree, p1, b, fb)) return nullptr;
            if (fa[0] || fa[1] || fb[0] || fb[1]) return nullptr;
            // A line on the seam lies on both sides of it, along the face's own seam trims: it
            // takes one side at both ends. It divides nothing on this face; its ends are where
            // the seam edge is cut and joined to the other face's line.
            for (int dir = 0; dir < 2; ++dir) {
                const bool sa_ = on_closed_seam(s, dir, a[dir]), sb_ = on_closed_seam(s, dir, b[dir]);
                if (sa_ != sb_) return nullptr;
                if (sa_) b[dir] = a[dir];
            }
        }
        for (double f : {0.25, 0.5, 0.75}) {
            const ON_2dPoint uv(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y));
            if (s.PointAt(uv.x, uv.y).DistanceTo(p0 + f * (p1 - p0)) > 0.1 * kTol) return nullptr;
        }
        return new ON_LineCurve(a, b);
    };
    ON_ClassArray<ON_SSX_EVENT> found;
    for (const ON_3dPoint &q : feet) {
        double lo = -1e300, hi = 1e300;
        clip(sa, cyl_a, ma, q, lo, hi);
        clip(sb, cyl_b, mb, q, lo, hi);
        if (!(hi - lo > kTol)) continue;
        const ON_3dPoint p0 = q + lo * w, p1 = q + hi * w;
        std::unique_ptr<ON_Curve> ua(uv_line(sa, cyl_a, ma, ta, p0, p1)), ub(uv_line(sb, cyl_b, mb, tb, p0, p1));
        if (!ua || !ub) return false;
        append_crossing(found, std::make_unique<ON_LineCurve>(p0, p1), std::move(ua), std::move(ub));
    }
    events = found;
    return true;
}

// A pair of surfaces one of which has a shape (shape_a or shape_b: the surfaces' records of it,
// null for a surface without it) and the other a plane: the shape, its surface and tree, and
// the plane with its (u, v) map.
template <class Shape>
struct ShapeAndPlane {
    Shape shape;
    const ON_Surface *shaped = nullptr, *planar = nullptr;
    Subsurface *tree = nullptr;
    ON_Plane plane;
    ON_Xform map;
};

// The pair's shaped surface and plane; false when neither surface has the shape or the other is
// not planar.
template <class Shape>
bool shape_and_plane(const ON_Surface &sa, Subsurface *ta, const ON_Surface &sb, Subsurface *tb,
                     const Shape *shape_a, const Shape *shape_b, ShapeAndPlane<Shape> &out) {
    if (!shape_a && !shape_b) return false;
    out.shape = shape_a ? *shape_a : *shape_b;
    out.shaped = shape_a ? &sa : &sb;
    out.planar = shape_a ? &sb : &sa;
    out.tree = shape_a ? ta : tb;
    return planar_uv_map(*out.planar, out.plane, out.map);
}

// The lines where a plane through a cone's axis meets it: the two generators lying in the plane,
// from the cone's base to its apex, as its isocurves in its (u, v), clipped to the plane's
// domain, and on the plane from its affine map: the events the surface intersection would fit
// from points, exact. Fitted lines would break up at the apex, where the cone's (u, v) of points
// near the line scatter over the whole of u, and a generator on the seam would fall on both sides
// of it. False, and nothing found, for other surfaces and planes.
// `cone_a` and `cone_b` are the surfaces' cones, null for surfaces that are none.
bool axis_plane_cone_lines(const ON_Surface &sa, Subsurface *ta, const ON_Surface &sb, Subsurface *tb,
                           const ON_Cone *cone_a, const ON_Cone *cone_b, ON_ClassArray<ON_SSX_EVENT> &events) {
    ShapeAndPlane<ON_Cone> pair;
    if (!shape_and_plane(sa, ta, sb, tb, cone_a, cone_b, pair)) return false;
    const ON_Cone &cone = pair.shape;
    const ON_Surface &sc = *pair.shaped, &sp = *pair.planar;
    Subsurface *tc = pair.tree;
    const ON_Plane &pl = pair.plane;
    const ON_Xform &m = pair.map;
    const ON_3dVector n = pl.Normal(), w = cone.Axis() / cone.Axis().Length();
    const double size = std::max({1.0, std::fabs(cone.height), std::fabs(cone.radius)});
    if (std::fabs(n * w) > 1e-12 || std::fabs((cone.ApexPoint() - pl.Origin()) * n) > 1e-12 * size) return false;
    const int around = sc.IsClosed(0) ? 0 : (sc.IsClosed(1) ? 1 : -1);
    if (around < 0) return false;
    const ON_Interval dv = sc.Domain(1 - around);
    ON_3dVector f = ON_CrossProduct(w, n);
    f.Unitize();
    const ON_Circle middle = cone.CircleAt(0.5 * cone.height);
    ON_ClassArray<ON_SSX_EVENT> found;
    for (const double side : {1.0, -1.0}) {
        // The generator's u, from its point halfway up.
        ON_2dPoint uv;
        bool loose[2];
        if (!uv_on_surface(sc, tc, middle.Center() + side * std::fabs(middle.radius) * f, uv, loose) || loose[0] ||
            loose[1])
            return false;
        const double u = uv[around];
        auto at = [&](double v) { return around == 0 ? sc.PointAt(u, v) : sc.PointAt(v, u); };
        const ON_3dPoint p0 = at(dv.Min()), p1 = at(dv.Max());
        // The generator is the isocurve, and the surface's v runs evenly along it.
        for (const double t : {0.25, 0.5, 0.75})
            if (at(dv.ParameterAt(t)).DistanceTo(p0 + t * (p1 - p0)) > 1e-9 * size ||
                std::fabs((at(dv.ParameterAt(t)) - pl.Origin()) * n) > 1e-9 * size)
                return false;
        double lo = 0.0, hi = 1.0;
        const ON_3dPoint o = m * p0, e = m * p1;
        clip_to(o.x, e.x - o.x, sp.Domain(0)[0], sp.Domain(0)[1], lo, hi);
        clip_to(o.y, e.y - o.y, sp.Domain(1)[0], sp.Domain(1)[1], lo, hi);
        if (!(hi > lo) || (hi - lo) * p0.DistanceTo(p1) < kTol) continue;
        const ON_3dPoint q0 = p0 + lo * (p1 - p0), q1 = p0 + hi * (p1 - p0);
        const ON_3dPoint a0 = m * q0, a1 = m * q1;
        ON_2dPoint c0, c1;
        c0[around] = c1[around] = u;
        c0[1 - around] = dv.ParameterAt(lo);
        c1[1 - around] = dv.ParameterAt(hi);
        std::unique_ptr<ON_Curve> on_a = std::make_unique<ON_LineCurve>(c0, c1),
                                  on_b = std::make_unique<ON_LineCurve>(ON_2dPoint(a0.x, a0.y), ON_2dPoint(a1.x, a1.y));
        if (!cone_a) std::swap(on_a, on_b);
        append_crossing(found, std::make_unique<ON_LineCurve>(q0, q1), std::move(on_a), std::move(on_b));
    }
    events = found;
    return true;
}

// A plane and a whole sphere, closed about its axis with a pole at each end of the other
// direction: the plane with its (u, v) map, which surface is the sphere, and its poles and axis.
struct PlaneAndSphere {
    ON_Plane pl;
    ON_Xform m;
    bool round_a = false;
    const ON_Surface *sc = nullptr;
    ON_Sphere sph;
    int around = -1;  // the direction the sphere is closed in
    ON_Interval da, dv;
    ON_3dPoint south, north;
    ON_3dVector w;  // the unit axis, south to north
    ON_3dPoint at(double a, double v) const { return around == 0 ? sc->PointAt(a, v) : sc->PointAt(v, a); }
};

// The pair as a plane and such a sphere; false for any other pair.
bool plane_and_sphere(const ON_Surface &sa, const ON_Surface &sb, PlaneAndSphere &ps) {
    ps.round_a = !planar_uv_map(sa, ps.pl, ps.m);
    if (ps.round_a && !planar_uv_map(sb, ps.pl, ps.m)) return false;
    ps.sc = ps.round_a ? &sa : &sb;
    const ON_Surface &sc = *ps.sc;
    if (!has_pole(sc) || !ShapeMemo::sphere(sc, &ps.sph, ON_ZERO_TOLERANCE)) return false;
    ps.around = sc.IsClosed(0) ? 0 : (sc.IsClosed(1) ? 1 : -1);
    if (ps.around < 0) return false;
    ps.da = sc.Domain(ps.around), ps.dv = sc.Domain(1 - ps.around);
    ps.south = ps.at(ps.da.Mid(), ps.dv.Min()), ps.north = ps.at(ps.da.Mid(), ps.dv.Max());
    ps.w = ps.north - ps.south;
    if (!(ps.w.Length() > 1.9 * ps.sph.Radius())) return false;
    ps.w.Unitize();
    return true;
}

// The meridians where a plane through a sphere's poles meets it: two of its isocurves from pole
// to pole, each lying in the plane, with their (u, v) on the plane (the isocurve carried by the
// plane's affine map): the events the surface intersection would fit from points, exact. The
// fitted crossing cannot be carried onto the exact one through the poles, where the sphere's
// (u, v) of points near it scatter over the whole of u, and leaves the faces cut along it
// astray by up to the tolerance. False, and nothing found, for other surfaces and planes.
bool axis_plane_sphere_meridians(const ON_Surface &sa, Subsurface *ta, const ON_Surface &sb, Subsurface *tb,
                                 ON_ClassArray<ON_SSX_EVENT> &events) {
    PlaneAndSphere ps;
    if (!plane_and_sphere(sa, sb, ps)) return false;
    const ON_Plane &pl = ps.pl;
    const ON_Xform &m = ps.m;
    const bool round_a = ps.round_a;
    const ON_Surface &sc = *ps.sc;
    Subsurface *tc = round_a ? ta : tb;
    const int around = ps.around;
    const ON_Interval da = ps.da, dv = ps.dv;
    const double radius = ps.sph.Radius(), size = std::max(1.0, radius);
    const ON_3dPoint centre = ps.sph.Center();
    const ON_3dVector w = ps.w, n = pl.Normal();
    if (std::fabs(n * w) > 1e-12 || std::fabs((centre - pl.Origin()) * n) > 1e-12 * size) return false;
    ON_3dVector f = ON_CrossProduct(w, n);
    f.Unitize();
    ON_ClassArray<ON_SSX_EVENT> found;
    for (const double side : {1.0, -1.0}) {
        ON_2dPoint uv;
        bool loose[2];
        if (!uv_on_surface(sc, tc, centre + side * radius * f, uv, loose) || loose[0] || loose[1]) return false;
        // The meridian's u moved onto the plane by Newton steps at the equator.
        double c = uv[around];
        const double v = uv[1 - around];
        for (int it = 0; it < 8; ++it) {
            ON_3dPoint p;
            ON_3dVector su, sv;
            if (!(around == 0 ? sc.Ev1Der(c, v, p, su, sv) : sc.Ev1Der(v, c, p, su, sv))) break;
            const double slope = (around == 0 ? su : sv) * n;
            if (!(std::fabs(slope) > 1e-9)) break;
            const double step = ((p - pl.Origin()) * n) / slope;
            c = std::clamp(c - step, da.Min(), da.Max());
            if (!(std::fabs(step) > 1e-16 * da.Length())) break;
        }
        const std::unique_ptr<ON_Curve> iso(sc.IsoCurve(1 - around, c));
        auto c3 = std::make_unique<ON_NurbsCurve>();
        if (!iso || !iso->GetNurbForm(*c3)) return false;
        const ON_Interval d = c3->Domain();
        for (const double t : {0.1, 0.3, 0.5, 0.7, 0.9})
            if (std::fabs((c3->PointAt(d.ParameterAt(t)) - pl.Origin()) * n) > 1e-10 * size) return false;
        ON_NurbsCurve flat(*c3);
        if (!flat.Transform(m)) return false;
        std::unique_ptr<ON_Curve> on_plane(curve_with_dimension(flat, 2));
        if (!on_plane) return false;
        ON_2dPoint u0, u1;
        u0[around] = u1[around] = c;
        u0[1 - around] = dv.Min();
        u1[1 - around] = dv.Max();
        std::unique_ptr<ON_Curve> on_sphere(new ON_LineCurve(u0, u1));
        c3->SetDomain(0.0, 1.0);
        on_plane->SetDomain(0.0, 1.0);
        on_sphere->SetDomain(0.0, 1.0);
        ON_SSX_EVENT &ev = found.AppendNew();
        ev.m_type = ON_SSX_EVENT::ssx_transverse;
        ev.m_curve3d = c3.release();
        ev.m_curveA = round_a ? on_sphere.release() : on_plane.release();
        ev.m_curveB = round_a ? on_plane.release() : on_sphere.release();
    }
    events = found;
    return true;
}

// The circles where a plane through a torus's axis (two of its tube's cross-sections) or square
// to it (one or two circles about the axis) meets it, each an isocurve of the torus across the
// whole of its domain, with its (u, v) on the plane (the isocurve carried by the plane's affine
// map): the events the surface intersection would fit from points, exact. Fitted pieces would end
// off the seams and off each other. False, and nothing found, for other surfaces and planes, and
// for a plane touching the tube.
// `torus_a` and `torus_b` are the surfaces' tori, null for surfaces that are none.
bool torus_section_circles(const ON_Surface &sa, Subsurface *ta, const ON_Surface &sb, Subsurface *tb,
                           const ON_Torus *torus_a, const ON_Torus *torus_b, ON_ClassArray<ON_SSX_EVENT> &events) {
    ShapeAndPlane<ON_Torus> pair;
    if (!shape_and_plane(sa, ta, sb, tb, torus_a, torus_b, pair)) return false;
    const ON_Torus &torus = pair.shape;
    const ON_Surface &sc = *pair.shaped;
    Subsurface *tc = pair.tree;
    const ON_Plane &pl = pair.plane;
    const ON_Xform &m = pair.map;
    const ON_3dVector n = pl.Normal(), w = torus.plane.zaxis / torus.plane.zaxis.Length();
    const ON_3dPoint centre = torus.Center();
    const double big = torus.major_radius, small = torus.minor_radius, size = std::max(1.0, big + small);
    // A point of each circle.
    std::vector<ON_3dPoint> on;
    if (std::fabs(n * w) <= 1e-12 && std::fabs((centre - pl.Origin()) * n) <= 1e-12 * size) {
        ON_3dVector f = ON_CrossProduct(w, n);
        f.Unitize();
        on = {centre + big * f + small * w, centre - big * f + small * w};
    } else if (ON_CrossProduct(n, w).Length() <= 1e-12) {
        const double h = (pl.Origin() - centre) * w;
        if (!(std::fabs(h) < small - 1e-6 * size)) return false;
        const double across = std::sqrt(small * small - h * h);
        const ON_3dVector x = torus.plane.xaxis / torus.plane.xaxis.Length();
        on = {centre + (big + across) * x + h * w, centre + (big - across) * x + h * w};
    } else {
        return false;
    }
    ON_ClassArray<ON_SSX_EVENT> found;
    for (const ON_3dPoint &q : on) {
        ON_2dPoint uv;
        bool loose[2];
        if (!uv_on_surface(sc, tc, q, uv, loose) || loose[0] || loose[1]) return false;
        // The isocurve lying in the plane, its fixed coordinate moved onto the plane by Newton
        // steps.
        std::unique_ptr<ON_Curve> iso;
        int along = -1;
        double fixed = 0.0;
        for (int dir = 0; dir < 2 && !iso; ++dir) {
            const ON_Interval df = sc.Domain(1 - dir);
            double c = uv[1 - dir];
            for (int it = 0; it < 8; ++it) {
                ON_3dPoint p;
                ON_3dVector su, sv;
                if (!(dir == 0 ? sc.Ev1Der(uv.x, c, p, su, sv) : sc.Ev1Der(c, uv.y, p, su, sv))) break;
                const double slope = (dir == 0 ? sv : su) * n;
                if (!(std::fabs(slope) > 1e-9)) break;
                const double step = ((p - pl.Origin()) * n) / slope;
                c = std::clamp(c - step, df.Min(), df.Max());
                if (!(std::fabs(step) > 1e-16 * df.Length())) break;
            }
            std::unique_ptr<ON_Curve> candidate(sc.IsoCurve(dir, c));
            if (!candidate) continue;
            const ON_Interval d = candidate->Domain();
            bool flat = true;
            for (const double t : {0.0, 0.2, 0.4, 0.6, 0.8})
                flat = flat && std::fabs((candidate->PointAt(d.ParameterAt(t)) - pl.Origin()) * n) <= 1e-10 * size;
            if (!flat) continue;
            iso = std::move(candidate);
            along = dir;
            fixed = c;
        }
        if (!iso) return false;
        auto c3 = std::make_unique<ON_NurbsCurve>();
        if (!iso->GetNurbForm(*c3)) return false;
        ON_NurbsCurve flat(*c3);
        if (!flat.Transform(m)) return false;
        std::unique_ptr<ON_Curve> on_plane(curve_with_dimension(flat, 2));
        if (!on_plane) return false;
        std::unique_ptr<ON_Curve> on_torus = isoline_uv(sc, along, fixed);
        c3->SetDomain(0.0, 1.0);
        on_plane->SetDomain(0.0, 1.0);
        if (!torus_a) std::swap(on_torus, on_plane);
        append_crossing(found, std::move(c3), std::move(on_torus), std::move(on_plane));
    }
    events = found;
    return true;
}

// The centre, radius and a unit direction in the plane of the circle where the plane crosses a
// cylinder or a cone square to its axis, or a sphere; false for other surfaces, a plane that
// misses, touches or leans to the axis, and the apex of a cone.
bool round_section(const ON_Surface &s, const ON_Plane &pl, ON_3dPoint &centre, double &r, ON_3dVector &x0) {
    const ON_3dVector n = pl.Normal();
    ON_Cylinder cyl;
    ON_Sphere sph;
    ON_Cone cone;
    if (ShapeMemo::cylinder(s, &cyl, ON_ZERO_TOLERANCE)) {
        const ON_3dVector w = cyl.Axis() / cyl.Axis().Length();
        if (ON_CrossProduct(w, n).Length() > 1e-12) return false;
        r = cyl.circle.radius;
        centre = cyl.Center() + ((pl.Origin() - cyl.Center()) * w) * w;
        x0 = cyl.circle.plane.xaxis / cyl.circle.plane.xaxis.Length();
        return true;
    }
    if (s.IsCone(&cone, ON_ZERO_TOLERANCE)) {
        const ON_3dVector w = cone.plane.zaxis / cone.plane.zaxis.Length();
        if (ON_CrossProduct(w, n).Length() > 1e-12) return false;
        const ON_Circle c = cone.CircleAt((pl.Origin() - cone.plane.origin) * w);
        r = std::fabs(c.radius);
        if (!(r > 1e-9 * std::fabs(cone.radius))) return false;
        centre = c.Center();
        x0 = cone.plane.xaxis / cone.plane.xaxis.Length();
        return true;
    }
    if (ShapeMemo::sphere(s, &sph, ON_ZERO_TOLERANCE)) {
        // The sphere's own axis is checked by its isocurve, which must lie on the plane.
        const double d = (sph.Center() - pl.Origin()) * n, rr = sph.Radius() * sph.Radius() - d * d;
        if (!(rr > 1e-12 * sph.Radius() * sph.Radius())) return false;
        r = std::sqrt(rr);
        centre = sph.Center() - d * n;
        x0 = pl.xaxis / pl.xaxis.Length();
        return true;
    }
    return false;
}

// The circle where a cylinder or a cone meets a plane square to its axis, or a sphere a plane
// square to the line of its poles, with its (u, v) on the plane (the circle carried by the
// plane's affine map) and on the round surface (the isocurve across the whole of u, from the
// seam): the event the surface intersection would fit from a thousand points, exact; what of it
// leaves the plane's face is cut off with the rest of the curves.
// False, and nothing found, for other surfaces and where the plane does not cross the surface
// within its ends. *on_rim tells a circle that may be a face's own rim: at an end of the
// round surface, or inscribed in the plane's domain (a cap's, where the plane is a disc's); such a
// circle is settled against the faces' loops by the caller. *cyl_is_a tells which surface is
// the round one. Fitted arcs that leave a face smaller than the circle (a box's face, another
// cylinder's cap) end where their loops cannot be closed, and a sphere's cap near its pole is
// lost. `any_band` takes a cone's rim however wide its band.
bool square_section_circle(const ON_Surface &sa, Subsurface *ta, const ON_Surface &sb, Subsurface *tb,
                            ON_ClassArray<ON_SSX_EVENT> &events, bool *on_rim, bool *cyl_is_a, bool any_band = false) {
    *on_rim = false;
    ON_Plane pl;
    ON_Xform m;
    const bool round_a = !planar_uv_map(sa, pl, m);
    *cyl_is_a = round_a;
    if (round_a && !planar_uv_map(sb, pl, m)) return false;
    const ON_Surface &sc = round_a ? sa : sb, &sp = round_a ? sb : sa;
    Subsurface *tc = round_a ? ta : tb;
    const ON_3dVector n = pl.Normal();
    ON_3dPoint centre;
    double r;
    ON_3dVector x0;
    if (!round_section(sc, pl, centre, r, x0)) return false;
    // The round surface's v where it crosses the plane, from a point of the circle.
    ON_2dPoint uv;
    bool loose[2];
    if (!uv_on_surface(sc, tc, centre + r * x0, uv, loose) || loose[0] || loose[1]) return false;
    // The isocurve across the closed direction, well inside the other.
    const int around = sc.IsClosed(0) ? 0 : (sc.IsClosed(1) ? 1 : -1);
    if (around < 0) return false;
    const ON_Interval da = sc.Domain(around), dv = sc.Domain(1 - around);
    double v = uv[1 - around];
    // The isocurve onto the plane itself, by Newton steps along the other direction: the circle
    // of the shape recognised from the surface strays from it by many roundings, and a cap a
    // hair's breadth from a pole is bounded by the plane's circle and the surface's isocurve,
    // which must be one curve for its volume to be right.
    for (int it = 0; it < 8; ++it) {
        ON_3dPoint q;
        ON_3dVector su, sv;
        const bool ok = around == 0 ? sc.Ev1Der(da.Min(), v, q, su, sv) : sc.Ev1Der(v, da.Min(), q, su, sv);
        const double slope = (around == 0 ? sv : su) * n;
        if (!ok || !(std::fabs(slope) > 0.0)) break;
        const double step = ((q - pl.Origin()) * n) / slope;
        v = std::clamp(v - step, dv.Min(), dv.Max());
        if (!(std::fabs(step) > 1e-16 * dv.Length())) break;
    }
    const bool at_end = !(v - dv.Min() > 1e-6 * dv.Length()) || !(dv.Max() - v > 1e-6 * dv.Length());
    auto at = [&](double t) { return around == 0 ? sc.PointAt(da.ParameterAt(t), v) : sc.PointAt(v, da.ParameterAt(t)); };
    const ON_3dPoint start = at(0.0);
    ON_3dVector xd = start - centre, yd = at(0.01) - start;
    if (!(xd.Length() > 0.0)) return false;
    xd = xd / xd.Length();
    yd = yd - (yd * xd) * xd;
    if (!(yd.Length() > 0.0)) return false;
    const ON_Circle circle(ON_Plane(centre, xd, yd / yd.Length()), r);
    for (double t : {0.125, 0.25, 0.5, 0.75, 0.875})
        if (at(t).DistanceTo(circle.PointAt(2 * ON_PI * t)) > 0.1 * kTol ||
            std::fabs((at(t) - centre) * n) > 1e-10 * std::max(1.0, r))
            return false;
    // A circle touching all four sides of the plane's domain may be a cap's own rim. Another
    // cylinder's circle touching a side, or the line of one beyond the domain's corner
    // (operands on a grid of one step), is taken as it is: fitted arcs end off the exact
    // crossings with the cap's rim, by up to 1e-4.
    const ON_3dPoint c_uv = m * centre, x_uv = m * (centre + r * xd), y_uv = m * (centre + r * circle.plane.yaxis);
    const ON_2dVector xu(x_uv.x - c_uv.x, x_uv.y - c_uv.y), yu(y_uv.x - c_uv.x, y_uv.y - c_uv.y);
    int touches = 0;
    for (int k = 0; k < 2; ++k) {
        const double ext = std::hypot(xu[k], yu[k]);
        const ON_Interval d = sp.Domain(k), across = sp.Domain(1 - k);
        // Where the circle's extreme in this coordinate lies across it, on either side.
        const double off = ext > 0.0 ? (xu[k] * xu[1 - k] + yu[k] * yu[1 - k]) / ext : 0.0;
        const double margin = 1e-3 * std::max(1.0, r);
        for (const double side : {-1.0, 1.0}) {
            if (std::fabs(c_uv[k] + side * ext - (side < 0 ? d.Min() : d.Max())) > kTol) continue;
            const double t = c_uv[1 - k] + side * off;
            if (t > across.Min() - margin && t < across.Max() + margin) ++touches;
        }
    }
    const bool rim = at_end || touches == 4;
    // Only a cylinder's rim circle is settled against the faces' loops, and a cone's where its
    // band is thin (along its side under a tenth of the circle's radius: too thin for the surface
    // intersection, as a band of a cone standing on its base plane); a sphere's, and a wider
    // cone's, are left to the surface intersection.
    if (rim && !ShapeMemo::cylinder(sc, nullptr, ON_ZERO_TOLERANCE)) {
        const auto point = [&](double t) {
            return around == 0 ? sc.PointAt(da.Min(), t) : sc.PointAt(t, da.Min());
        };
        if (!sc.IsCone(nullptr, ON_ZERO_TOLERANCE) ||
            !(any_band || point(dv.Min()).DistanceTo(point(dv.Max())) < 0.1 * r))
            return false;
    }
    // The circle as the surface's own isocurve, in space and on the plane.
    const std::unique_ptr<ON_Curve> iso(sc.IsoCurve(around, v));
    auto c3 = std::make_unique<ON_NurbsCurve>();
    if (!iso || !iso->GetNurbForm(*c3)) return false;
    auto flat = std::make_unique<ON_NurbsCurve>(*c3);
    if (!flat->Transform(m)) return false;
    std::unique_ptr<ON_Curve> c_plane(curve_with_dimension(*flat, 2));
    if (!c_plane) return false;
    std::unique_ptr<ON_Curve> c_cyl = isoline_uv(sc, around, v);
    c3->SetDomain(0.0, 1.0);
    c_plane->SetDomain(0.0, 1.0);
    if (!round_a) std::swap(c_cyl, c_plane);
    events.Empty();
    append_crossing(events, std::move(c3), std::move(c_cyl), std::move(c_plane));
    *on_rim = rim;
    return true;
}

// Whether the circle where a plane square to a cone's axis meets it is too small to cut either
// face, and so both: where it lies within the tolerance of the apex, in space or in the cone's
// (u, v) from the side the apex collapses to (the cone's side cannot be cut along a curve
// running along that side), or where its box in the plane's (u, v) is smaller than the tolerance
// (a curve the size of a point cuts nothing there). The tip it cuts off then lies within about
// the tolerance of the apex, and the two faces must not decide apart: the plane is taken to pass
// through the apex, for both.
bool circle_rounds_apex(const ON_SSX_EVENT &ev, const ON_Surface &round_surface, bool round_is_a) {
    ON_Cone cone;
    const ON_Curve *uv = round_is_a ? ev.m_curveA : ev.m_curveB, *flat = round_is_a ? ev.m_curveB : ev.m_curveA;
    if (!ev.m_curve3d || !uv || !flat || !round_surface.IsCone(&cone, ON_ZERO_TOLERANCE)) return false;
    const ON_3dPoint apex = cone.ApexPoint();
    const ON_Interval d = ev.m_curve3d->Domain();
    double far = 0.0;
    for (int k = 0; k < 8; ++k) far = std::max(far, apex.DistanceTo(ev.m_curve3d->PointAt(d.ParameterAt(k / 8.0))));
    ON_BoundingBox box;
    if (far < kTol || (flat->GetBoundingBox(box, false) && box.Diagonal().Length() < kTol)) return true;
    const ON_3dPoint s = uv->PointAtStart(), e = uv->PointAtEnd();
    // The coordinate the isocurve keeps, and the end of its range the apex lies at.
    const int kept = std::fabs(e.x - s.x) > std::fabs(e.y - s.y) ? 1 : 0;
    const ON_Interval range = round_surface.Domain(kept), other = round_surface.Domain(1 - kept);
    for (const double end : {range.Min(), range.Max()}) {
        const ON_3dPoint p = kept == 1 ? round_surface.PointAt(other.Mid(), end) : round_surface.PointAt(end, other.Mid());
        if (p.DistanceTo(apex) <= ON_ZERO_TOLERANCE && std::fabs(s[kept] - end) < kTol) return true;
    }
    return false;
}

// The crossing of a plane with a surface swept along a line the plane leans to (an oblique
// hole's wall against a box's face), exact; false where neither is such a pair.
bool oblique_sweep_curve(const ON_Surface &sa, const ON_Surface &sb, ON_ClassArray<ON_SSX_EVENT> &events) {
    ON_Plane pl;
    ON_Xform m;
    if (planar_uv_map(sb, pl, m)) return sweep_plane_curve(sa, pl, m, true, events);
    if (planar_uv_map(sa, pl, m)) return sweep_plane_curve(sb, pl, m, false, events);
    return false;
}

// The circle where a plane passing near a pole of a sphere (within a hundredth of its radius),
// neither through its axis nor square to it, crosses it: points of the exact circle, crowded
// where it turns about a pole, their (u, v) on the plane from its affine map and on the sphere
// from their bearing about the axis, settled onto both and joined by cubics, one event per
// stretch between crossings of the sphere's seam (and, where it passes a pole within the
// tolerance, the pole). About the pole the crossing's (u, v) on the sphere sweeps
// across half of u within a hair's breadth in space: the fit breaks there and its pieces cannot
// be carried onto the crossing. False, and nothing found, for other surfaces and planes, and
// where a point does not settle.
bool pole_plane_sphere_circle(const ON_Surface &sa, const ON_Surface &sb, ON_ClassArray<ON_SSX_EVENT> &events) {
    PlaneAndSphere ps;
    if (!plane_and_sphere(sa, sb, ps)) return false;
    const ON_Surface &sc = *ps.sc;
    const double radius = ps.sph.Radius();
    const ON_3dPoint centre = ps.sph.Center();
    const ON_3dVector w = ps.w, n = ps.pl.Normal();
    const double lift = (ps.pl.Origin() - centre) * n;
    const double pole_gap =
        std::min(std::fabs((ps.north - ps.pl.Origin()) * n), std::fabs((ps.south - ps.pl.Origin()) * n));
    if (!(pole_gap < 1e-2 * radius) || !(std::fabs(lift) < 0.9 * radius)) return false;
    ON_3dVector e1 = ON_CrossProduct(n, w);
    if (!(e1.Length() > 1e-6)) return false;
    e1.Unitize();
    const ON_3dVector e2 = ON_CrossProduct(n, e1);
    const ON_3dPoint mid = centre + lift * n;
    const double rho = std::sqrt(radius * radius - lift * lift);
    auto circle = [&](double t) { return mid + rho * std::cos(t) * e1 + rho * std::sin(t) * e2; };
    // The bearing about the axis, from the seam, the way u runs.
    ON_3dVector s0 = ps.at(ps.da.Min(), ps.dv.Mid()) - centre;
    s0 = s0 - (s0 * w) * w;
    if (!s0.Unitize()) return false;
    ON_3dVector y0 = ON_CrossProduct(w, s0);
    const ON_3dVector quarter = ps.at(ps.da.ParameterAt(0.25), ps.dv.Mid()) - centre;
    if (!(std::fabs(quarter * y0) > 0.5 * radius)) return false;
    if (quarter * y0 < 0.0) y0 = -y0;
    auto bearing = [&](const ON_3dPoint &p) {
        const double b = std::atan2((p - centre) * y0, (p - centre) * s0);
        return b < 0.0 ? b + 2 * ON_PI : b;
    };
    // Where the circle crosses the seam's half-plane: A + B cos t + C sin t = 0 with the point on
    // the seam's side of the axis.
    const double A = (mid - centre) * y0, B = rho * (e1 * y0), C = rho * (e2 * y0), K = std::hypot(B, C);
    std::vector<double> seams;
    if (K > std::fabs(A)) {
        if (!(K - std::fabs(A) > 1e-9 * radius)) return false;
        const double base = std::atan2(C, B), half = std::acos(std::clamp(-A / K, -1.0, 1.0));
        for (const double t : {base - half, base + half}) {
            const double off = (circle(t) - centre) * s0;
            if (std::fabs(off) <= 1e-7 * radius) return false;
            if (off > 0.0) seams.push_back(t < 0.0 ? t + 2 * ON_PI : (t >= 2 * ON_PI ? t - 2 * ON_PI : t));
        }
    }
    // A circle running along the seam within the tolerance (its plane just off the seam's own) is
    // left to the fitted crossing, whose pieces the faces' loops take along the seam.
    int along_seam = 0;
    for (int k = 0; k < 720; ++k) {
        const ON_3dPoint p = circle(2 * ON_PI * k / 720);
        if ((p - centre) * s0 > 0.0 && std::fabs((p - centre) * y0) < kTol * std::max(1.0, radius) &&
            p.DistanceTo(ps.north) > 10 * kTol && p.DistanceTo(ps.south) > 10 * kTol && ++along_seam > 2)
            return false;
    }
    // Where the circle passes a pole within the tolerance, the pole lies on it: the circle is cut
    // at its point nearest the pole, and the faces cut along it meet at the pole as they do where
    // a plane through the poles cuts them. Where it crosses the seam by the pole (within ten
    // tolerances of that point), the crossing of the seam ends its pieces instead.
    struct Cut {
        double t;
        bool seam, pole;
        double side;  // at a pole, the end of v there
    };
    std::vector<Cut> cuts;
    for (const double t : seams) cuts.push_back({t, true, false, 0.0});
    const double top = std::atan2(e2 * w, e1 * w);
    for (const auto &[t, pole, side] :
         {std::tuple{top, ps.north, ps.dv.Max()}, std::tuple{top + ON_PI, ps.south, ps.dv.Min()}}) {
        bool by_seam = false;
        for (const double ts : seams) by_seam = by_seam || circle(ts).DistanceTo(circle(t)) < 10 * kTol;
        if (!by_seam && circle(t).DistanceTo(pole) < kTol) cuts.push_back({t, false, true, side});
    }
    for (Cut &c : cuts) c.t = std::fmod(c.t + 4 * ON_PI, 2 * ON_PI);
    std::sort(cuts.begin(), cuts.end(), [](const Cut &x, const Cut &y) { return x.t < y.t; });
    // The stretches: the whole circle, closed on the sphere too, from the point farthest from the
    // seam; or from one cut to the next.
    struct Stretch {
        double t0, t1;
        Cut from, to;
    };
    std::vector<Stretch> stretches;
    const bool whole = cuts.empty();
    if (whole) {
        double start = 0.0, best = -1.0;
        for (int k = 0; k < 720; ++k) {
            const double t = 2 * ON_PI * k / 720, away = std::fabs(bearing(circle(t)) - ON_PI);
            if (best < 0.0 || away < best) best = away, start = t;
        }
        stretches.push_back({start, start + 2 * ON_PI, {}, {}});
    } else {
        for (size_t k = 0; k < cuts.size(); ++k) {
            const Cut &to = cuts[(k + 1) % cuts.size()];
            stretches.push_back({cuts[k].t, k + 1 < cuts.size() ? to.t : to.t + 2 * ON_PI, cuts[k], to});
        }
    }
    ON_ClassArray<ON_SSX_EVENT> found;
    for (const Stretch &st : stretches) {
        const double t0 = st.t0, t1 = st.t1;
        // Parameters where no step turns more than 0.05 about the axis or spans more than an
        // eighth of the radius, from sixteen even steps.
        std::vector<double> ts{t0};
        std::vector<std::pair<double, double>> todo;
        for (int k = 0; k < 16; ++k)
            todo.emplace_back(t0 + (t1 - t0) * k / 16, k == 15 ? t1 : t0 + (t1 - t0) * (k + 1) / 16);
        while (!todo.empty()) {
            const auto [lo, hi] = todo.back();
            todo.pop_back();
            double turn = std::fabs(bearing(circle(hi)) - bearing(circle(lo)));
            turn = std::min(turn, 2 * ON_PI - turn);
            if ((turn > 0.05 || circle(lo).DistanceTo(circle(hi)) > radius / 8) && hi - lo > 1e-12) {
                const double t = 0.5 * (lo + hi);
                todo.emplace_back(lo, t);
                todo.emplace_back(t, hi);
            } else {
                ts.push_back(hi);
            }
        }
        std::sort(ts.begin(), ts.end());
        if (ts.size() > 20000) return false;
        std::vector<ON_3dPoint> p;
        std::vector<ON_2dPoint> on_plane, on_sphere;
        for (size_t k = 0; k < ts.size(); ++k) {
            const bool end = k == 0 || k + 1 == ts.size();
            const bool on_seam = end && !whole && (k == 0 ? st.from : st.to).seam;
            const bool full_turn = st.t1 - st.t0 >= 2 * ON_PI - 1e-12;
            const ON_3dPoint q = end && k > 0 && full_turn ? p.front() : circle(ts[k]);
            double b = bearing(q);
            if (on_seam) {
                // On the seam: the end of u the stretch leaves from or comes to.
                const double next = bearing(circle(k == 0 ? ts[1] : ts[k - 1]));
                b = next > ON_PI ? 2 * ON_PI : 0.0;
            }
            const double lat = std::asin(std::clamp(((q - centre) * w) / radius, -1.0, 1.0));
            ON_2dPoint uv;
            uv[ps.around] = on_seam ? (b > ON_PI ? ps.da.Max() : ps.da.Min()) : ps.da.ParameterAt(b / (2 * ON_PI));
            uv[1 - ps.around] = ps.dv.ParameterAt(lat / ON_PI + 0.5);
            if (!on_seam) distance_to_surface(sc, uv, q);
            const ON_3dPoint f = ps.m * q;
            p.push_back(q);
            on_plane.emplace_back(f.x, f.y);
            on_sphere.push_back(uv);
        }
        if (whole) on_sphere.back() = on_sphere.front();
        ON_SSX_EVENT &ev = found.AppendNew();
        if (!event_through_points(ev, sa, sb, p, ps.round_a ? on_sphere : on_plane, ps.round_a ? on_plane : on_sphere,
                                  !ps.round_a, ps.round_a))
            return false;
        // An end at a pole lies on the pole's side of the sphere's (u, v).
        ON_NurbsCurve *uv = ON_NurbsCurve::Cast(ps.round_a ? ev.m_curveA : ev.m_curveB);
        if (!uv) return false;
        for (const auto &[cut, cv] : {std::pair{&st.from, 0}, std::pair{&st.to, uv->CVCount() - 1}}) {
            if (whole || !cut->pole) continue;
            ON_3dPoint x;
            if (!uv->GetCV(cv, x)) return false;
            x[1 - ps.around] = cut->side;
            uv->SetCV(cv, x);
        }
    }
    events = found;
    return true;
}

// Whether an edge of either face runs along the circle (a hemisphere's disc on the sphere's
// equator): the circle is then one of the faces' own rims.
bool face_edge_along(const ON_Brep &brep_a, const ON_BrepFace &fa, const ON_Brep &brep_b, const ON_BrepFace &fb,
                     const ON_Curve &c3) {
    const ON_Interval cd = c3.Domain();
    const ON_Circle circle(c3.PointAt(cd.ParameterAt(0.0)), c3.PointAt(cd.ParameterAt(1.0 / 3)),
                           c3.PointAt(cd.ParameterAt(2.0 / 3)));
    for (const auto &[brep, face] : {std::pair{&brep_a, &fa}, std::pair{&brep_b, &fb}})
        for (int l = 0; l < face->m_li.Count(); l++) {
            const ON_BrepLoop *loop = brep->Loop(face->m_li[l]);
            for (int k = 0; loop && k < loop->m_ti.Count(); k++) {
                const ON_BrepTrim *trim = brep->Trim(loop->m_ti[k]);
                const ON_BrepEdge *edge = trim ? trim->Edge() : nullptr;
                if (!edge) continue;
                const ON_Interval d = edge->Domain();
                bool along = true;
                for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                    const ON_3dPoint p = edge->PointAt(d.ParameterAt(f));
                    along = along && circle.ClosestPointTo(p).DistanceTo(p) <= kTol;
                }
                if (along) return true;
            }
        }
    return false;
}

// Whether the cylinder's face ends on the plane at an edge whose other face is `paired` (a face
// of the same B-rep on that plane, already cut against the plane's face along its own edges).
bool rim_shared_with_paired_face(const ON_Brep &brep, const ON_BrepFace &cyl_face, const ON_Surface &plane_surface,
                                 const std::function<bool(int)> &paired) {
    ON_Plane plane;
    ON_Xform unused;
    if (!planar_uv_map(plane_surface, plane, unused)) return false;
    for (int l = 0; l < cyl_face.m_li.Count(); l++) {
        const ON_BrepLoop *loop = brep.Loop(cyl_face.m_li[l]);
        for (int k = 0; loop && k < loop->m_ti.Count(); k++) {
            const ON_BrepTrim *trim = brep.Trim(loop->m_ti[k]);
            const ON_BrepEdge *edge = trim ? trim->Edge() : nullptr;
            if (!edge || trim->m_type == ON_BrepTrim::seam) continue;
            const ON_Interval d = edge->Domain();
            bool on_plane = true;
            for (double f : {0.0, 0.25, 0.5, 0.75, 1.0})
                on_plane = on_plane && std::fabs(plane.DistanceTo(edge->PointAt(d.ParameterAt(f)))) <= kTol;
            if (!on_plane) continue;
            for (int t = 0; t < edge->m_ti.Count(); t++) {
                const ON_BrepTrim *other = brep.Trim(edge->m_ti[t]);
                const ON_BrepFace *face = other ? other->Face() : nullptr;
                if (face && face->m_face_index != cyl_face.m_face_index && paired(face->m_face_index)) return true;
            }
        }
    }
    return false;
}

// The circle where a plane square to a cylinder's axis meets it on the rim of either face (a
// cap's own outer loop, the cylinder's end), settled from the faces' loops: a face whose loops
// the circle runs along is bounded there and gains nothing from it; when only the plane's face
// is, the cylinder's face receives the stretches of its isocurve inside its loops, the whole of
// the circle lying on the plane face's edge; when only the cylinder's face is, and the face
// beyond its rim lies on the plane and is cut against the plane's face along its edges (a cap
// on the plane), the plane's face has its cut already. The surface intersection would trace
// such a curve along the faces' boundaries, slowly, only to drop it or repeat an edge. True when settled;
// false, with nothing appended, when the circle bounds neither face, or only the cylinder's
// with no such cap beside it (left to the surface intersection).
bool rim_circle_pieces(ON_SimpleArray<ON_Curve *> &pieces_a, ON_SimpleArray<ON_Curve *> &pieces_b,
                       const ON_Brep &brep_a, const ON_BrepFace &fa, const ON_Brep &brep_b, const ON_BrepFace &fb,
                       const ON_SSX_EVENT &ev, bool cyl_is_a, const std::set<std::pair<int, int>> &coplanar) {
    const FaceLoops loops_a = face_loops(brep_a, fa), loops_b = face_loops(brep_b, fb);
    const bool along_a = curve_runs_along_loops(*ev.m_curveA, loops_a);
    const bool along_b = curve_runs_along_loops(*ev.m_curveB, loops_b);
    if (along_a && along_b) return true;
    if (along_a == along_b) return false;
    if (cyl_is_a ? along_a : along_b) {
        if (cyl_is_a)
            return rim_shared_with_paired_face(brep_a, fa, *fb.SurfaceOf(), [&](int k) {
                return coplanar.count({k, fb.m_face_index}) > 0;
            });
        return rim_shared_with_paired_face(brep_b, fb, *fa.SurfaceOf(), [&](int k) {
            return coplanar.count({fa.m_face_index, k}) > 0;
        });
    }
    // Only the plane's face is bounded there: the cylinder's face receives the circle.
    const ON_Curve *c = cyl_is_a ? ev.m_curveA : ev.m_curveB;
    ON_SimpleArray<ON_Curve *> &out = cyl_is_a ? pieces_a : pieces_b;
    const ON_SimpleArray<ON_Interval> in = curve_intervals_in_face(c, cyl_is_a ? loops_a : loops_b);
    for (int i = 0; i < in.Count(); i++) {
        try {
            out.Append(sub_curve(c, in[i].Min(), in[i].Max()));
        } catch (const InvalidInterval &e) {
            zu_log("%s", e.what());
        }
    }
    return true;
}

// A curve through the face-space points: a line when they lie on one (an isocurve among them,
// exact), else a cubic through them all.
ON_Curve *curve_through(const ON_2dPointArray &pts) {
    if (pts.Count() < 2) return nullptr;
    const ON_2dPoint p0 = pts[0], p1 = pts[pts.Count() - 1];
    const ON_2dVector d = p1 - p0;
    const double len = d.Length();
    bool straight = len > 0.0;
    for (int k = 1; straight && k + 1 < pts.Count(); ++k) {
        const ON_2dVector e = pts[k] - p0;
        const double along = (e * d) / (len * len);
        straight = along > 0.0 && along < 1.0 && std::fabs(e.x * d.y - e.y * d.x) / len <= 1e-9 * (1.0 + len);
    }
    if (straight) return new ON_LineCurve(p0, p1);
    return interpolateCurve(pts);
}

// The 3D curve, lying on the surface, as curves in the surface's (u, v): one per stretch
// between crossings of a closed seam. Nothing when a point of it lies off the surface.
void pull_back_edge(const ON_Curve &c3, const ON_Surface &s, Subsurface *tree, ON_SimpleArray<ON_Curve *> &out) {
    const ON_Interval dom = c3.Domain();
    const int n = std::max(32, 8 * std::max(c3.SpanCount(), 1));
    std::vector<double> t(n + 1);
    std::vector<ON_2dPoint> uv(n + 1);
    std::vector<std::array<bool, 2>> loose(n + 1);
    const bool closed[2] = {s.IsClosed(0), s.IsClosed(1)};
    const ON_Interval sd[2] = {s.Domain(0), s.Domain(1)};
    for (int k = 0; k <= n; ++k) {
        t[k] = dom.ParameterAt(static_cast<double>(k) / n);
        bool f[2];
        if (!uv_on_surface(s, tree, c3.PointAt(t[k]), uv[k], f)) return;
        for (int d = 0; d < 2; ++d) {
            // On a closed seam a coordinate is either end of the domain.
            const bool on_seam = closed[d] && (std::fabs(uv[k][d] - sd[d][0]) <= 1e-9 * sd[d].Length() ||
                                               std::fabs(uv[k][d] - sd[d][1]) <= 1e-9 * sd[d].Length());
            loose[k][d] = f[d] || on_seam;
        }
    }
    // A coordinate the point leaves open takes its neighbour's value: the nearer seam side, or
    // the value itself at a pole.
    for (int d = 0; d < 2; ++d) {
        int first = -1;
        for (int k = 0; k <= n && first < 0; ++k)
            if (!loose[k][d]) first = k;
        if (first < 0) continue;
        auto settle = [&](int k, double near) {
            if (!loose[k][d]) return;
            const bool seam = closed[d] && (std::fabs(uv[k][d] - sd[d][0]) <= 1e-9 * sd[d].Length() ||
                                            std::fabs(uv[k][d] - sd[d][1]) <= 1e-9 * sd[d].Length());
            if (seam)
                uv[k][d] = std::fabs(near - sd[d][0]) < std::fabs(near - sd[d][1]) ? sd[d][0] : sd[d][1];
            else
                uv[k][d] = near;
        };
        for (int k = first - 1; k >= 0; --k) settle(k, uv[k + 1][d]);
        for (int k = first + 1; k <= n; ++k) settle(k, uv[k - 1][d]);
    }
    ON_2dPointArray stretch;
    stretch.Append(uv[0]);
    for (int k = 1; k <= n; ++k) {
        int across = -1;
        for (int d = 0; d < 2; ++d)
            if (closed[d] && std::fabs(uv[k][d] - uv[k - 1][d]) > 0.5 * sd[d].Length()) across = d;
        if (across >= 0) {
            // Where the curve crosses the seam: the step is halved towards it.
            double lo = t[k - 1], hi = t[k];
            ON_2dPoint at = uv[k - 1];
            for (int it = 0; it < 60; ++it) {
                const double mid = 0.5 * (lo + hi);
                ON_2dPoint m;
                bool f[2];
                if (!uv_on_surface(s, tree, c3.PointAt(mid), m, f)) break;
                at = m;
                if (std::fabs(m[across] - uv[k - 1][across]) < std::fabs(m[across] - uv[k][across]))
                    lo = mid;
                else
                    hi = mid;
            }
            ON_2dPoint end = at, start = at;
            end[across] = uv[k - 1][across] < sd[across].Mid() ? sd[across][0] : sd[across][1];
            start[across] = end[across] == sd[across][0] ? sd[across][1] : sd[across][0];
            stretch.Append(end);
            if (ON_Curve *c = curve_through(stretch)) out.Append(c);
            stretch.Empty();
            stretch.Append(start);
        }
        stretch.Append(uv[k]);
    }
    if (ON_Curve *c = curve_through(stretch)) out.Append(c);
}

// The length of the polyline through 17 points of the curve, carried onto the surface when given.
double chord_length(const ON_Curve &c, const ON_Surface *s) {
    const ON_Interval d = c.Domain();
    auto at = [&](double t) {
        const ON_3dPoint p = c.PointAt(t);
        return s ? s->PointAt(p.x, p.y) : p;
    };
    double len = 0.0;
    ON_3dPoint prev = at(d[0]);
    for (int i = 1; i <= 16; ++i) {
        const ON_3dPoint q = at(d.ParameterAt(i / 16.0));
        len += q.DistanceTo(prev);
        prev = q;
    }
    return len;
}

// The face-space curve of an intersection event when it does not follow the event's 3D curve
// (fitted from too few points, it can stop short or collapse to a point): the 3D curve pulled
// back into the surface's (u, v). Null when the curve follows the 3D curve, is closed, or the
// pull-back does not give one curve.
ON_Curve *uv_curve_repaired(const ON_Curve &uv, const ON_Curve &c3, const ON_Surface &s, Subsurface *tree) {
    const double len3 = chord_length(c3, nullptr);
    // A closed curve may start anywhere along its face-space curve: left as it is.
    if (len3 < kTol || c3.PointAtStart().DistanceTo(c3.PointAtEnd()) <= 10 * kTol) return nullptr;
    const double len_uv = chord_length(uv, &s);
    const ON_3dPoint us = s.PointAt(uv.PointAtStart().x, uv.PointAtStart().y);
    const ON_3dPoint ue = s.PointAt(uv.PointAtEnd().x, uv.PointAtEnd().y);
    const double tol = std::max(10 * kTol, 0.01 * len3);
    const bool ends_meet = (us.DistanceTo(c3.PointAtStart()) <= tol && ue.DistanceTo(c3.PointAtEnd()) <= tol) ||
                           (us.DistanceTo(c3.PointAtEnd()) <= tol && ue.DistanceTo(c3.PointAtStart()) <= tol);
    if (ends_meet && std::fabs(len_uv - len3) <= 0.25 * len3) return nullptr;
    ON_SimpleArray<ON_Curve *> out;
    pull_back_edge(c3, s, tree, out);
    if (out.Count() == 1) return out[0];
    for (int i = 0; i < out.Count(); ++i) delete out[i];
    return nullptr;
}

// Gives the event the 3D curve and its curves in each surface's (u, v), pulled back from it;
// false, the event left as it was, unless each pull-back gives one curve.
bool set_pulled_back_curves(ON_SSX_EVENT &ev, std::unique_ptr<ON_Curve> c3, const ON_Surface &sa,
                            Subsurface *tree_a, const ON_Surface &sb, Subsurface *tree_b) {
    ON_SimpleArray<ON_Curve *> ua, ub;
    pull_back_edge(*c3, sa, tree_a, ua);
    pull_back_edge(*c3, sb, tree_b, ub);
    if (ua.Count() != 1 || ub.Count() != 1) {
        for (int i = 0; i < ua.Count(); ++i) delete ua[i];
        for (int i = 0; i < ub.Count(); ++i) delete ub[i];
        return false;
    }
    delete ev.m_curve3d;
    delete ev.m_curveA;
    delete ev.m_curveB;
    ev.m_curve3d = c3.release();
    ev.m_curveA = ua[0];
    ev.m_curveB = ub[0];
    return true;
}

// An intersection event whose 3D curve runs out and back along itself (the surface
// intersection can trace a short arc both ways, its ends meeting as a closed curve's would)
// keeps the way out, its face-space curves pulled back from it. False when the curve does not
// turn back or the pull-backs fail.
bool cut_retraced_event(ON_SSX_EVENT &ev, const ON_Surface &sa, Subsurface *tree_a, const ON_Surface &sb,
                        Subsurface *tree_b) {
    const ON_Curve &c3 = *ev.m_curve3d;
    const ON_Interval d = c3.Domain();
    const ON_3dPoint start = c3.PointAtStart();
    if (start.DistanceTo(c3.PointAtEnd()) > 10 * kTol) return false;
    constexpr int n = 64;
    int far = 0;
    double far_d = 0.0;
    for (int k = 1; k < n; ++k) {
        const double dk = c3.PointAt(d.ParameterAt(static_cast<double>(k) / n)).DistanceTo(start);
        if (dk > far_d) far_d = dk, far = k;
    }
    if (far_d < 100 * kTol) return false;
    // The far end narrowed between the samples beside it.
    double lo = d.ParameterAt((far - 1.0) / n), hi = d.ParameterAt((far + 1.0) / n);
    for (int it = 0; it < 100 && hi - lo > 1e-14 * d.Length(); ++it) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (c3.PointAt(a).DistanceTo(start) < c3.PointAt(b).DistanceTo(start))
            lo = a;
        else
            hi = b;
    }
    const double t_far = 0.5 * (lo + hi);
    std::unique_ptr<ON_Curve> out, back;
    try {
        out.reset(sub_curve(&c3, d[0], t_far));
        back.reset(sub_curve(&c3, t_far, d[1]));
    } catch (const InvalidInterval &) {
        return false;
    }
    if (!out || !back) return false;
    // The way back lies along the way out, and the way out along the way back.
    for (const auto &[x, y] : {std::pair<const ON_Curve *, const ON_Curve *>{back.get(), out.get()}, {out.get(), back.get()}}) {
        const ON_Interval dx = x->Domain();
        for (int k = 1; k < 16; ++k) {
            ON_ClassArray<ON_PX_EVENT> px;
            if (!ON_Intersect(x->PointAt(dx.ParameterAt(k / 16.0)), *y, px, 10 * kTol) || px.Count() == 0)
                return false;
        }
    }
    return set_pulled_back_curves(ev, std::move(out), sa, tree_a, sb, tree_b);
}

// Whether the middle of segment i of a fitted polyline lies on both surfaces, within ten times the
// tolerance.
bool segment_on_crossing(const ON_PolylineCurve &pl, int i, const ON_Surface &sa, Subsurface *tree_a,
                         const ON_Surface &sb, Subsurface *tree_b) {
    const ON_3dPoint mid = 0.5 * (pl.m_pline[i] + pl.m_pline[i + 1]);
    ON_2dPoint uv;
    bool loose[2];
    return uv_on_surface(sa, tree_a, mid, uv, loose, 10 * kTol) && uv_on_surface(sb, tree_b, mid, uv, loose, 10 * kTol);
}

// Fitted events whose 3D polylines close across a gap: the points of a crossing are linked into
// one polyline and closed when its ends lie within a tenth of the surfaces' size, though the
// stretch between them is traced as an event of its own (a hole's wall biting into a cross hole
// across the seam along its bottom, the stretch beyond the seam apart). The closing segment then
// cuts across both surfaces, off one of them, between the ends of that other event, and the
// face-space curves close along it (along the seam). Such an event opens there, its face-space
// curves pulled back from the stretch on the crossing.
void open_false_closures(ON_ClassArray<ON_SSX_EVENT> &events, const ON_Surface &sa,
                         Subsurface *tree_a, const ON_Surface &sb, Subsurface *tree_b) {
    for (int e = 0; e < events.Count(); ++e) {
        ON_SSX_EVENT &ev = events[e];
        const ON_PolylineCurve *pl = ON_PolylineCurve::Cast(ev.m_curve3d);
        if (!pl || !pl->IsClosed() || pl->PointCount() < 4 || !ev.m_curveA || !ev.m_curveB)
            continue;
        const int n = pl->PointCount() - 1;  // segments; point n repeats point 0
        int off = -1;
        for (int i = 0; i < n && off != -2; ++i) {
            if (segment_on_crossing(*pl, i, sa, tree_a, sb, tree_b)) continue;
            off = off == -1 ? i : -2;
        }
        if (off < 0) continue;
        // The other event that runs between the segment's ends.
        const ON_3dPoint p = pl->m_pline[off], q = pl->m_pline[off + 1];
        bool traced = false;
        for (int f = 0; f < events.Count() && !traced; ++f) {
            const ON_Curve *c = events[f].m_curve3d;
            if (f == e || !c || c->IsClosed()) continue;
            const ON_3dPoint s = c->PointAtStart(), t = c->PointAtEnd();
            traced = (s.DistanceTo(p) <= 10 * kTol && t.DistanceTo(q) <= 10 * kTol) ||
                     (s.DistanceTo(q) <= 10 * kTol && t.DistanceTo(p) <= 10 * kTol);
        }
        if (!traced) continue;
        ON_3dPointArray pts;
        for (int k = 1; k <= n; ++k) pts.Append(pl->m_pline[(off + k) % n]);
        auto open = std::make_unique<ON_PolylineCurve>(pts);
        open->SetDomain(0.0, 1.0);
        set_pulled_back_curves(ev, std::move(open), sa, tree_a, sb, tree_b);
    }
}

// Fitted events whose open 3D polylines link two stretches of the crossing across a gap: where a
// sphere all but touches a torus at a saddle of its distance from the sphere's centre, the
// crossing runs as two curves that pass close by each other, and the links of its points join
// them there, across and back. Each segment of such a link leaves a surface by more than ten
// times the tolerance: the event splits at each into its stretches on the crossing, each pulled
// back, which the joining of broken pieces links again where they meet on the crossing.
void split_false_links(ON_ClassArray<ON_SSX_EVENT> &events, const ON_Surface &sa, Subsurface *tree_a,
                       const ON_Surface &sb, Subsurface *tree_b) {
    for (int e = 0, count = events.Count(); e < count; ++e) {
        const ON_PolylineCurve *pl = ON_PolylineCurve::Cast(events[e].m_curve3d);
        if (!pl || pl->IsClosed() || pl->PointCount() < 4 || !events[e].m_curveA || !events[e].m_curveB) continue;
        const int n = pl->PointCount() - 1;  // segments
        std::vector<int> off;
        for (int i = 0; i < n; ++i)
            if (!segment_on_crossing(*pl, i, sa, tree_a, sb, tree_b)) off.push_back(i);
        // Each stretch keeps a segment.
        bool apart = !off.empty();
        for (size_t k = 0; k < off.size(); ++k) apart = apart && off[k] >= (k ? off[k - 1] + 2 : 1) && off[k] <= n - 2;
        if (!apart) continue;
        std::vector<ON_SSX_EVENT> pieces(off.size() + 1);
        bool pulled = true;
        for (size_t h = 0; h < pieces.size() && pulled; ++h) {
            ON_3dPointArray pts;
            const int from = h == 0 ? 0 : off[h - 1] + 1, to = h < off.size() ? off[h] : n;
            for (int k = from; k <= to; ++k) pts.Append(pl->m_pline[k]);
            auto piece = std::make_unique<ON_PolylineCurve>(pts);
            piece->SetDomain(0.0, 1.0);
            pieces[h].m_type = ON_SSX_EVENT::ssx_transverse;
            pulled = set_pulled_back_curves(pieces[h], std::move(piece), sa, tree_a, sb, tree_b);
        }
        if (!pulled) continue;
        events[e] = std::move(pieces[0]);
        for (size_t h = 1; h < pieces.size(); ++h) events.AppendNew() = std::move(pieces[h]);
    }
}

// Whether the face-space point lies inside the surface's domain, off its sides (and so off its
// seams and poles) by more than a rounding.
bool inside_domain(const ON_Surface &s, const ON_3dPoint &uv) {
    for (int dir = 0; dir < 2; ++dir) {
        const ON_Interval d = s.Domain(dir);
        const double margin = 1e-6 * d.Length();
        if (!(uv[dir] > d.Min() + margin && uv[dir] < d.Max() - margin)) return false;
    }
    return true;
}

// The points of a fitted event's 3D polyline, running to the end `at_end` names (or from it).
bool polyline_towards(const ON_SSX_EVENT &ev, bool at_end, ON_3dPointArray &pts) {
    const ON_PolylineCurve *pl = ON_PolylineCurve::Cast(ev.m_curve3d);
    if (!pl || pl->PointCount() < 2 || pl->IsClosed()) return false;
    pts = pl->m_pline;
    if (!at_end) pts.Reverse();
    return true;
}

// Fitted events of one face pair that end facing each other across a gap inside both surfaces:
// the points of one crossing, too far apart where the fit found few of them for its links in
// the surfaces' parameters (a twentieth of a domain, 0.011 in space up a box's side of 0.22),
// come as pieces of it, and the faces cut along them have cuts that end inside them. Two
// pieces whose ends lie within a tenth of the smaller surface's size, each heading for the
// other, are one crossing where their polylines joined across the gap refine onto it; they
// become that one event.
void join_broken_events(ON_ClassArray<ON_SSX_EVENT> &events, const ON_Surface &sa,
                        Subsurface *tree_a, const ON_Surface &sb, Subsurface *tree_b) {
    const double limit =
        0.1 * std::min(sa.BoundingBox().Diagonal().Length(), sb.BoundingBox().Diagonal().Length());
    constexpr double kHeading =
        0.9;  // the cosine of the largest angle between an end's way on and the gap
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < events.Count() && !joined; ++i)
            for (int j = i + 1; j < events.Count() && !joined; ++j)
                for (int ends = 0; ends < 4 && !joined; ++ends) {
                    const bool end_i = ends < 2, start_j = ends % 2 == 0;
                    const ON_SSX_EVENT &x = events[i], &y = events[j];
                    if (x.m_type != ON_SSX_EVENT::ssx_transverse ||
                        y.m_type != ON_SSX_EVENT::ssx_transverse || !x.m_curveA || !x.m_curveB ||
                        !y.m_curveA || !y.m_curveB)
                        continue;
                    ON_3dPointArray pi, pj;
                    if (!polyline_towards(x, end_i, pi) || !polyline_towards(y, !start_j, pj))
                        continue;
                    pj.Reverse();  // from the end met on
                    const ON_3dPoint p = *pi.Last(), q = pj[0];
                    const ON_3dVector gap = q - p;
                    if (!(gap.Length() > kTol) || gap.Length() > limit) continue;
                    const ON_3dVector way_i = p - pi[pi.Count() - 2], way_j = q - pj[1];
                    if (!(way_i * gap > kHeading * way_i.Length() * gap.Length()) ||
                        !(way_j * -gap > kHeading * way_j.Length() * gap.Length()))
                        continue;
                    bool inside = true;
                    for (const auto &[ev, at_end] : {std::pair{&x, end_i}, std::pair{&y, !start_j}})
                        for (const auto &[c, s] :
                             {std::pair{ev->m_curveA, &sa}, std::pair{ev->m_curveB, &sb}})
                            inside = inside && inside_domain(*s, at_end ? c->PointAtEnd()
                                                                        : c->PointAtStart());
                    if (!inside) continue;
                    ON_3dPointArray all = pi;
                    all.Append(pj.Count(), pj.Array());
                    auto c3 = std::make_unique<ON_PolylineCurve>(all);
                    c3->SetDomain(0.0, 1.0);
                    ON_SSX_EVENT one;
                    one.m_type = ON_SSX_EVENT::ssx_transverse;
                    if (!set_pulled_back_curves(one, std::move(c3), sa, tree_a, sb, tree_b) ||
                        !refine_ssx_event(one, sa, sb))
                        continue;
                    events[i] = std::move(one);
                    events.Remove(j);
                    joined = true;
                }
    }
}

// Whether the two surfaces are pieces of one surface on one parameterisation: copies of an
// operand's surface in two booleans' results, each shrunk to its own faces (a torus's part
// outside the other operand and its part inside), which take the same points at the same (u, v)
// where their domains overlap. Their fitted intersection is an overlap over the whole of that
// region, which no loop bounds. Pieces whose domains only abut (a cone's part outside the other
// operand and its part inside, shrunk to either side of the crossing) share no region to compare
// on: each surface, continued past its own domain, then takes the other's points over the
// other's domain.
bool pieces_of_one_surface(const ON_Surface &sa, const ON_Surface &sb) {
    const double size = std::max(1.0, sa.BoundingBox().Diagonal().Length());
    auto agree_over = [&](const ON_Interval &du, const ON_Interval &dv) {
        for (int i = 0; i <= 4; i++)
            for (int k = 0; k <= 4; k++) {
                const double u = du.ParameterAt((i + 0.5) / 5.5), v = dv.ParameterAt((k + 0.25) / 5.5);
                if (!(sa.PointAt(u, v).DistanceTo(sb.PointAt(u, v)) <= 1e-12 * size)) return false;
            }
        return true;
    };
    ON_Interval both[2];
    bool overlap = true;
    for (int dir = 0; dir < 2; dir++) {
        both[dir] = sa.Domain(dir);
        overlap = both[dir].Intersection(sb.Domain(dir)) && both[dir].Length() > 0.0 && overlap;
    }
    if (overlap) return agree_over(both[0], both[1]);
    return agree_over(sa.Domain(0), sa.Domain(1)) && agree_over(sb.Domain(0), sb.Domain(1));
}

// Two faces on one cylinder or sphere, or on pieces of one surface: each receives the other's
// edges inside it, pulled back into its (u, v) (or their trims as they are, where the parameters
// are the same), in place of the intersection of their surfaces, which lie on each other and
// meet nowhere in particular. False when the faces do not lie on one such surface.
bool round_pieces(ON_SimpleArray<ON_Curve *> &pieces_a, ON_SimpleArray<ON_Curve *> &pieces_b, const ON_Brep &brep_a,
                  const ON_BrepFace &fa, Subsurface *tree_a, const ON_Brep &brep_b, const ON_BrepFace &fb,
                  Subsurface *tree_b) {
    const ON_Surface *sa = fa.SurfaceOf(), *sb = fb.SurfaceOf();
    if (!sa || !sb || !(on_one_round_surface(*sa, *sb) || pieces_of_one_surface(*sa, *sb))) return false;
    boundary_pieces(
        pieces_a, brep_a, fa,
        [&](const ON_Curve &c3, ON_SimpleArray<ON_Curve *> &out) { pull_back_edge(c3, *sa, tree_a, out); }, brep_b,
        fb);
    boundary_pieces(
        pieces_b, brep_b, fb,
        [&](const ON_Curve &c3, ON_SimpleArray<ON_Curve *> &out) { pull_back_edge(c3, *sb, tree_b, out); }, brep_a,
        fa);
    return true;
}

// Whether the fitted event lies within the tolerance of the 3D curve of an event that was
// carried onto the exact crossing, along its own 3D curve or along its track on either surface:
// it repeats that crossing. Where a plane passes a hair off a sphere's pole, the surfaces lie
// within the tolerance of each other all round the pole, and the fit adds a stub from the pole to
// the crossing's circle there, which the refinement cannot place (the crossing has no tangent at
// the pole) and which, cut along, would end inside the face. By a cone's apex the stub's 3D
// curve runs on past the apex, while its track on the cone runs to the apex beside the crossing.
bool repeats_exact_curve(const ON_SSX_EVENT &ev, const ON_ClassArray<ON_SSX_EVENT> &events,
                         const std::vector<bool> &exact, const ON_Surface &sa, const ON_Surface &sb) {
    if (!ev.m_curve3d) return false;
    // The event's points along its 3D curve (track 0) or its curve on A (1) or on B (2); false
    // where it has no such curve.
    const auto point = [&](int track, double f, ON_3dPoint &p) {
        const ON_Curve *c = track == 0 ? ev.m_curve3d : track == 1 ? ev.m_curveA : ev.m_curveB;
        if (!c) return false;
        const ON_3dPoint q = c->PointAt(c->Domain().ParameterAt(f));
        p = track == 0 ? q : (track == 1 ? sa : sb).PointAt(q.x, q.y);
        return true;
    };
    for (int f = 0; f < events.Count(); ++f) {
        const ON_Curve *other = events[f].m_curve3d;
        if (!exact[static_cast<size_t>(f)] || &events[f] == &ev || !other) continue;
        for (int track = 0; track < 3; ++track) {
            bool along = true;
            for (int k = 0; k <= 16 && along; ++k) {
                ON_3dPoint p;
                ON_ClassArray<ON_PX_EVENT> px;
                along = point(track, k / 16.0, p) && ON_Intersect(p, *other, px, kTol) && px.Count() > 0;
            }
            if (along) return true;
        }
    }
    return false;
}

// The pairs of faces, one of each B-rep, whose boxes lie within the tolerance of each other.
// Faces farther than the tolerance from the other B-rep take part in no pair; an unknown
// operation is refused once such a face is met.
std::set<std::pair<int, int>> candidate_pairs(const ON_Brep &brep_a, const ON_Brep &brep_b, int op) {
    const int na = brep_a.m_F.Count(), nb = brep_b.m_F.Count();
    const ON_BoundingBox box_a = brep_a.BoundingBox(), box_b = brep_b.BoundingBox();
    std::vector<ON_BoundingBox> face_box_a(na), face_box_b(nb);
    std::vector<bool> far_a(na), far_b(nb);
    const auto record_far = [op](bool far) {
        if (far && (op < BOOLEAN_UNION || op > BOOLEAN_DIFF))
            throw InvalidBooleanOperation("Error - unknown boolean operation\n");
        return far;
    };
    for (int i = 0; i < na; i++) {
        face_box_a[i] = brep_a.m_F[i].BoundingBox();
        far_a[i] = record_far(face_box_a[i].MinimumDistanceTo(box_b) > kTol);
    }
    for (int j = 0; j < nb; j++) {
        face_box_b[j] = brep_b.m_F[j].BoundingBox();
        far_b[j] = record_far(face_box_b[j].MinimumDistanceTo(box_a) > kTol);
    }
    std::set<std::pair<int, int>> candidates;
    for (int i = 0; i < na; i++)
        for (int j = 0; j < nb; j++)
            if (!far_a[i] && !far_b[j] && face_box_a[i].MinimumDistanceTo(face_box_b[j]) <= kTol)
                candidates.emplace(i, j);
    return candidates;
}

// Brings the curves of an event with a 3D curve and both face-space curves onto the surfaces:
// a curve traced there and back keeps the way there, a fitted curve is refined onto the exact
// crossing where it can be (exact tells whether the event lies on it), face-space curves that
// stray from the 3D curve are rebuilt from it, and along an isocurve of a surface with a pole
// the exact isocurve stands in.
void tidy_event_curves(ON_SSX_EVENT &ev, const ON_Surface *sa, Subsurface *tree_a, const ON_Surface *sb,
                       Subsurface *tree_b, bool fitted, bool &exact) {
    // A curve traced there and back keeps the way there; a face-space curve that strays from
    // the 3D curve is rebuilt from it.
    cut_retraced_event(ev, *sa, tree_a, *sb, tree_b);
    // A fitted curve strays from both surfaces by up to the tolerance: the faces cut along it
    // would leave gaps and bound the wrong volume.
    const bool refined = fitted && refine_ssx_event(ev, *sa, *sb);
    exact = !fitted || refined;
    // Curves on the exact crossing run along an isocurve only where they lie on it.
    const double along = fitted && !refined ? kTol : 10 * kExactTol;
    if (ON_Curve *fixed = uv_curve_repaired(*ev.m_curveA, *ev.m_curve3d, *sa, tree_a)) {
        delete ev.m_curveA;
        ev.m_curveA = fixed;
    }
    if (ON_Curve *fixed = uv_curve_repaired(*ev.m_curveB, *ev.m_curve3d, *sb, tree_b)) {
        delete ev.m_curveB;
        ev.m_curveB = fixed;
    }
    ON_Curve *iso = has_pole(*sa) ? isocurve_in_uv(*ev.m_curve3d, *sa, tree_a, *sb, tree_b, along) : nullptr;
    if (iso) {
        delete ev.m_curveA;
        ev.m_curveA = iso;
    }
    iso = has_pole(*sb) ? isocurve_in_uv(*ev.m_curve3d, *sb, tree_b, *sa, tree_a, along) : nullptr;
    if (iso) {
        delete ev.m_curveB;
        ev.m_curveB = iso;
    }
}

}  // namespace

FaceLoops face_loops(const ON_Brep &brep, const ON_BrepFace &face) {
    FaceLoops loops;
    for (int fli = 0; fli < face.m_li.Count(); fli++) {
        ON_SimpleArray<ON_Curve *> &curves = loops.AppendNew();
        const ON_BrepLoop *loop = brep.Loop(face.m_li[fli]);
        if (!loop) continue;
        for (int lti = 0; lti < loop->m_ti.Count(); lti++) {
            const ON_BrepTrim *trim = brep.Trim(loop->m_ti[lti]);
            const int c2i = trim ? trim->m_c2i : -1;
            curves.Append(c2i >= 0 && c2i < brep.m_C2.Count() ? brep.m_C2[c2i] : nullptr);
        }
    }
    return loops;
}

namespace {

// The intervals of the face-space curve inside the face, which the other face takes its stretches
// of the crossing over: each end where the curve runs on along a loop within the tolerance carried
// to where it passes beyond the loop. A closed curve on the exact crossing, or a line running
// beside a line of the loops over a stretch (two ribs' sides crossing at a small angle), is told
// on the plane closed curves are cut from the face on, its ends as they are, so that where the
// curve passes just outside a loop, the face and the face on the curve's other side take the
// strip between them as the split takes it.
ON_SimpleArray<ON_Interval> intervals_in_face(const ON_Curve *curve, const FaceLoops &loops,
                                              const ON_Surface *s, bool closed_exact,
                                              std::array<bool, 2> ends_on_other) {
    bool beside = false;
    for (int l = 0; curve && l < loops.Count() && !beside; ++l)
        for (int i = 0; i < loops[l].Count() && !beside; ++i)
            beside = loops[l][i] && line_beside_line(*curve, *loops[l][i]);
    const double k = (closed_exact || beside) && curve && s ? closed_cut_scale(*s) : 1.0;
    if (k == 1.0) return curve_intervals_to_loop_crossings(curve, loops, ends_on_other);
    const ON_Xform scale = ON_Xform::ScaleTransformation(ON_3dPoint::Origin, k);
    const std::unique_ptr<ON_Curve> big(curve->DuplicateCurve());
    if (!big || !big->Transform(scale)) return curve_intervals_in_face(curve, loops);
    FaceLoops big_loops;
    for (int l = 0; l < loops.Count(); ++l) big_loops.Append(scaled_loop(loops[l], k));
    const ON_SimpleArray<ON_Interval> in = curve_intervals_in_face(big.get(), big_loops);
    for (int l = 0; l < big_loops.Count(); ++l)
        for (int i = 0; i < big_loops[l].Count(); ++i) delete big_loops[l][i];
    return in;
}

void subcurves_inside_faces(ON_SimpleArray<ON_Curve *> &pieces_a,
                            ON_SimpleArray<ON_Curve *> &pieces_b, const ON_Brep &brep_a,
                            const ON_Brep &brep_b, int face_i, int face_j,
                            const ON_SSX_EVENT &event, bool closed_exact) {
    const ON_BrepFace *fa = brep_a.Face(face_i);
    const ON_BrepFace *fb = brep_b.Face(face_j);
    if (!fa || fa->LoopCount() == 0) {
        zu_log("get_subcurves_inside_faces(): invalid face_i1 (%d).\n", face_i);
        return;
    }
    if (!fb || fb->LoopCount() == 0) {
        zu_log("get_subcurves_inside_faces(): invalid face_i2 (%d).\n", face_j);
        return;
    }
    const FaceLoops loops_a = face_loops(brep_a, *fa);
    const FaceLoops loops_b = face_loops(brep_b, *fb);
    // Which ends of the crossing lie on each face's loops.
    const auto ends_on = [](const ON_Curve *c, const FaceLoops &loops) {
        const bool open = c && !c->IsClosed();
        return std::array<bool, 2>{open && point_on_loops(c->PointAtStart(), loops),
                                   open && point_on_loops(c->PointAtEnd(), loops)};
    };
    const ON_SimpleArray<ON_Interval> in_a = intervals_in_face(event.m_curveA, loops_a, fa->SurfaceOf(), closed_exact,
                                                               ends_on(event.m_curveB, loops_b));
    const ON_SimpleArray<ON_Interval> in_b = intervals_in_face(event.m_curveB, loops_b, fb->SurfaceOf(), closed_exact,
                                                               ends_on(event.m_curveA, loops_a));

    const int first_a = pieces_a.Count(), first_b = pieces_b.Count();
    try {
        // Each face receives the stretches of its own curve lying over the other's region.
        map_pieces(pieces_b, in_a, event.m_curveA, *fa, event.m_curveB, *fb, event.m_curve3d);
        map_pieces(pieces_a, in_b, event.m_curveB, *fb, event.m_curveA, *fa, event.m_curve3d);
    } catch (...) {
        delete_curves(pieces_a, first_a);
        delete_curves(pieces_b, first_b);
        throw;
    }
}

}  // namespace

void get_subcurves_inside_faces(ON_SimpleArray<ON_Curve *> &pieces_a,
                                ON_SimpleArray<ON_Curve *> &pieces_b, const ON_Brep &brep_a,
                                const ON_Brep &brep_b, int face_i, int face_j,
                                const ON_SSX_EVENT &event) {
    subcurves_inside_faces(pieces_a, pieces_b, brep_a, brep_b, face_i, face_j, event, false);
}

void face_pair_subcurves(ON_ClassArray<ON_SimpleArray<SSICurve>> &curves, ON_SimpleArray<Subsurface *> &trees_a,
                         ON_SimpleArray<Subsurface *> &trees_b, const ON_Brep &brep_a, const ON_Brep &brep_b, int op) {
    const int na = brep_a.m_F.Count(), nb = brep_b.m_F.Count();
    if (na == 0 || nb == 0 || brep_a.m_S.Count() == 0 || brep_b.m_S.Count() == 0) return;
    const ShapeMemo shapes(brep_a, brep_b);

    const std::set<std::pair<int, int>> candidates = candidate_pairs(brep_a, brep_b, op);

    // One tree per surface, shared by every pair on it and by the later location tests.
    struct Trees {
        std::vector<Subsurface *> a, b;
        bool handed_over = false;
        ~Trees() {
            if (handed_over) return;
            for (Subsurface *t : a) delete t;
            for (Subsurface *t : b) delete t;
        }
    } trees;
    for (int s = 0; s < brep_a.m_S.Count(); s++)
        trees.a.push_back(brep_a.m_S[s] ? new Subsurface(brep_a.m_S[s]->Duplicate()) : nullptr);
    for (int s = 0; s < brep_b.m_S.Count(); s++)
        trees.b.push_back(brep_b.m_S[s] ? new Subsurface(brep_b.m_S[s]->Duplicate()) : nullptr);

    for (int k = 0; k < na + nb; k++) curves.AppendNew();

    // Faces on one plane first: their curves are the faces' own edges, exact, and come before
    // any fitted curve that repeats them.
    // Faces on one cylinder or sphere likewise take each other's edges, pulled back, and faces on
    // pieces of one surface their trims.
    std::set<std::pair<int, int>> coplanar;
    for (const auto &[i, j] : candidates) {
        ON_SimpleArray<ON_Curve *> pieces_a, pieces_b;
        const ON_BrepFace &fa = brep_a.m_F[i], &fb = brep_b.m_F[j];
        if (!coplanar_pieces(pieces_a, pieces_b, brep_a, fa, brep_b, fb) &&
            !round_pieces(pieces_a, pieces_b, brep_a, fa, face_tree(fa, trees.a), brep_b, fb, face_tree(fb, trees.b)))
            continue;
        coplanar.emplace(i, j);
        for (int p = 0; p < pieces_a.Count(); p++) curves[i].Append(SSICurve{pieces_a[p]});
        for (int p = 0; p < pieces_b.Count(); p++) curves[na + j].Append(SSICurve{pieces_b[p]});
    }

    RoundShapes shapes_a(brep_a), shapes_b(brep_b);
    for (int i = 0; i < na; i++) {
        const ON_BrepFace &fa = brep_a.m_F[i];
        Subsurface *tree_a = face_tree(fa, trees.a);
        if (!tree_a) continue;
        for (int j = 0; j < nb; j++) {
            if (!candidates.count({i, j})) continue;
            const ON_BrepFace &fb = brep_b.m_F[j];
            const ON_Surface *sa = brep_a.m_S[fa.m_si];
            Subsurface *tree_b = face_tree(fb, trees.b);
            if (!tree_b) continue;
            const ON_Surface *sb = brep_b.m_S[fb.m_si];
            if (coplanar.count({i, j}) || same_nurbs_surface(sa, sb)) continue;

            ON_ClassArray<ON_SSX_EVENT> events;
            bool apart = false, on_rim = false, cyl_is_a = false, fitted = false;
            // The exact circle on a rim, kept where the faces' loops do not settle it.
            ON_SSX_EVENT rim_circle;
            int found;
            if (plane_pair_line(*sa, *sb, events.AppendNew(), &apart)) {
                if (apart) continue;
                found = 1;
            } else if (events.Empty(), parallel_cylinder_lines(*sa, tree_a, *sb, tree_b, events)) {
                found = events.Count();
            } else if (events.Empty(), crossing_cylinder_ellipses(*sa, *sb, events)) {
                found = events.Count();
            } else if (events.Empty(), axis_plane_cone_lines(*sa, tree_a, *sb, tree_b, shapes_a.cone(fa.m_si),
                                                             shapes_b.cone(fb.m_si), events)) {
                found = events.Count();
            } else if (events.Empty(), axis_plane_sphere_meridians(*sa, tree_a, *sb, tree_b, events)) {
                found = events.Count();
            } else if (events.Empty(), torus_section_circles(*sa, tree_a, *sb, tree_b, shapes_a.torus(fa.m_si),
                                                             shapes_b.torus(fb.m_si), events)) {
                found = events.Count();
            } else if (events.Empty(), coaxial_circles(*sa, *sb, shapes_a.cone(fa.m_si), shapes_b.cone(fb.m_si),
                                                       shapes_a.torus(fa.m_si), shapes_b.torus(fb.m_si), events)) {
                found = events.Count();
            } else if (events.Empty(), square_section_circle(*sa, tree_a, *sb, tree_b, events, &on_rim, &cyl_is_a) &&
                                           !on_rim &&
                                           (ShapeMemo::cylinder(*sa, nullptr, ON_ZERO_TOLERANCE) ||
                                            ShapeMemo::cylinder(*sb, nullptr, ON_ZERO_TOLERANCE) ||
                                            !face_edge_along(brep_a, fa, brep_b, fb, *events[0].m_curve3d))) {
                if (circle_rounds_apex(events[0], cyl_is_a ? *sa : *sb, cyl_is_a)) continue;
                found = events.Count();
            } else if (ON_SimpleArray<ON_Curve *> pieces_a, pieces_b;
                       on_rim && events.Count() == 1 && (rim_circle = events[0], true) &&
                       rim_circle_pieces(pieces_a, pieces_b, brep_a, fa, brep_b, fb, events[0], cyl_is_a, coplanar)) {
                for (int p = 0; p < pieces_a.Count(); p++) curves[i].Append(SSICurve{pieces_a[p]});
                for (int p = 0; p < pieces_b.Count(); p++) curves[na + j].Append(SSICurve{pieces_b[p]});
                continue;
            } else if (events.Empty(), oblique_sweep_curve(*sa, *sb, events)) {
                found = events.Count();
            } else if (events.Empty(), pole_plane_sphere_circle(*sa, *sb, events)) {
                found = events.Count();
            } else if (spheres_touch(*sa, *sb)) {
                continue;
            } else {
                events.Empty();
                fitted = true;
                found = ON_Intersect(sa, sb, events, kTol, 0.0, 0.0, nullptr, nullptr, nullptr, nullptr, tree_a, tree_b);
                if (found > 0) {
                    split_false_links(events, *sa, tree_a, *sb, tree_b);
                    found = events.Count();
                }
                if (found > 1) {
                    open_false_closures(events, *sa, tree_a, *sb, tree_b);
                    join_broken_events(events, *sa, tree_a, *sb, tree_b);
                    found = events.Count();
                }
            }
            // Faces of two results each bounded by its own stretch of one rim (a cone's base
            // disc outside a torus, and the cone's band inside it, standing on the disc's plane;
            // a countersink's band ending on the top face and a wider countersink's base disc)
            // lie on each other along the rim alone, which the surface intersection takes for an
            // overlap: each is cut along the exact circle where it lies over the other.
            if (found < 0 && !rim_circle.m_curve3d) {
                ON_ClassArray<ON_SSX_EVENT> rim_events;
                bool rim = false, round_a = false;
                if (square_section_circle(*sa, tree_a, *sb, tree_b, rim_events, &rim, &round_a, true) && rim &&
                    rim_events.Count() == 1)
                    rim_circle = std::move(rim_events[0]);
            }
            if (found < 0 && rim_circle.m_curve3d) {
                events.Empty();
                events.Append(std::move(rim_circle));
                found = 1;
                fitted = false;
            }
            if (found < 0) throw GeometryGenerationError(kUnbounded);
            if (found == 0) continue;
            // Which events were carried onto the exact crossing.
            std::vector<bool> exact(static_cast<size_t>(events.Count()), !fitted);
            for (int e = 0; e < events.Count(); e++) {
                ON_SSX_EVENT &ev = events[e];
                // A curve along an isocurve of a surface with a pole takes the exact isocurve
                // there: near the pole the fitted (u, v) stray along the collapsed side.
                if (ev.m_curve3d && ev.m_curveA && ev.m_curveB) {
                    bool on_crossing = exact[static_cast<size_t>(e)];
                    tidy_event_curves(ev, sa, tree_a, sb, tree_b, fitted, on_crossing);
                    exact[static_cast<size_t>(e)] = on_crossing;
                }
            }
            for (int e = 0; e < events.Count(); e++) {
                ON_SSX_EVENT &ev = events[e];
                if (!exact[static_cast<size_t>(e)] && repeats_exact_curve(ev, events, exact, *sa, *sb)) continue;
                const bool curve_event = ev.m_type == ON_SSX_EVENT::ssx_transverse ||
                                         ev.m_type == ON_SSX_EVENT::ssx_tangent ||
                                         ev.m_type == ON_SSX_EVENT::ssx_overlap;
                if (!curve_event || !ev.m_curveA || !ev.m_curveB || !ev.m_curve3d) continue;
                ON_SimpleArray<ON_Curve *> pieces_a, pieces_b;
                subcurves_inside_faces(pieces_a, pieces_b, brep_a, brep_b, i, j, ev,
                                       exact[static_cast<size_t>(e)] && ev.m_curve3d->IsClosed());
                for (int p = 0; p < pieces_a.Count(); p++) curves[i].Append(SSICurve{pieces_a[p]});
                for (int p = 0; p < pieces_b.Count(); p++) curves[na + j].Append(SSICurve{pieces_b[p]});
            }
        }
    }

    for (Subsurface *t : trees.a) trees_a.Append(t);
    for (Subsurface *t : trees.b) trees_b.Append(t);
    trees.handed_over = true;
}
