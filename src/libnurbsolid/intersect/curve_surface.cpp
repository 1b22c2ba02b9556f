// Curve/surface intersection: paired subdivision, segment against planar piece, three-variable
// Newton, overlap merging with the overlaps' curves in the surface's parameter plane.
#include "intersect/intersect_common.h"

#include <zu/log.h>

#include <algorithm>
#include <array>
#include <bit>
#include <new>
#include <unordered_map>
#include <vector>

using namespace ns_intersect;

namespace {

struct Pair {
    Subcurve *a;
    Subsurface *s;
};

class SolveMemo;

struct Context {
    const ON_Curve &curve;
    const ON_Surface &surf;
    double tol, overlap_tol, ta;
    Subsurface *tree;  // the caller's surface tree, or null
    SolveMemo &memo;
};

ON_X_EVENT csx_event(ON_X_EVENT::TYPE type, const ON_3dPoint &c0, const ON_3dPoint &s0, double t0, ON_2dPoint uv0,
                     const ON_3dPoint &c1, const ON_3dPoint &s1, double t1, ON_2dPoint uv1) {
    ON_X_EVENT ev;
    ev.m_type = type;
    ev.m_A[0] = c0;
    ev.m_A[1] = c1;
    ev.m_B[0] = s0;
    ev.m_B[1] = s1;
    ev.m_a[0] = t0;
    ev.m_a[1] = t1;
    ev.m_b[0] = uv0.x;
    ev.m_b[1] = uv0.y;
    ev.m_b[2] = uv1.x;
    ev.m_b[3] = uv1.y;
    return ev;
}

ON_X_EVENT csx_point(const ON_3dPoint &c, const ON_3dPoint &s, double t, ON_2dPoint uv) {
    return csx_event(ON_X_EVENT::csx_point, c, s, t, uv, c, s, t, uv);
}

// Where p lies on the surface within tol, its event; false when it does not.
bool on_surface(const ON_3dPoint &p, const ON_Surface &surf, double tol, Subsurface *tree, ON_PX_EVENT &hit) {
    ON_ClassArray<ON_PX_EVENT> px;
    if (!ON_Intersect(p, surf, px, tol, nullptr, nullptr, tree)) return false;
    hit = px[0];
    return true;
}

// Newton steps on C(t) = S(u, v) from (t, u, v), unclamped.
void newton_steps(double &t, double &u, double &v, const ON_Curve &curve, const ON_Surface &surf) {
    for (int i = 0; i < kMaxNewtonSteps; ++i) {
        ON_3dPoint c, s;
        ON_3dVector dc, su, sv;
        if (!curve.Ev1Der(t, c, dc) || !surf.Ev1Der(u, v, s, su, sv)) break;
        double m[3][3];
        for (int r = 0; r < 3; ++r) {
            m[r][0] = dc[r];
            m[r][1] = -su[r];
            m[r][2] = -sv[r];
        }
        if (!invert_small(m, kZeroTol)) break;
        double delta[3] = {0.0, 0.0, 0.0};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) delta[r] += m[r][k] * (c[k] - s[k]);
        t -= delta[0];
        u -= delta[1];
        v -= delta[2];
        if (!(std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]) > kZeroTol)) break;
    }
}

// Answers of one call's solver by their exact arguments: the pairs ask the same questions again,
// a piece's end being its neighbour's start and a piece meeting several patches of the surface.
template <size_t N, class Answer>
class Answers {
  public:
    using Key = std::array<unsigned long long, N>;
    // The answer for the arguments and whether it is still to be worked out.
    std::pair<Answer &, bool> at(const std::array<double, N> &args) {
        Key key;
        for (size_t i = 0; i < N; ++i) key[i] = std::bit_cast<unsigned long long>(args[i]);
        auto [it, fresh] = m_known.try_emplace(key);
        return {it->second, fresh};
    }

  private:
    struct KeyHash {
        size_t operator()(const Key &k) const {
            unsigned long long h = 0;
            for (unsigned long long w : k) h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<Key, Answer, KeyHash> m_known;
};

struct PointAnswer {
    bool found = false;
    ON_PX_EVENT hit;
};
struct StartAnswer {
    double t = 0, u = 0, v = 0;
};
struct StretchAnswer {
    bool mid_on_surface = false, crossing = false;
    ON_X_EVENT point;
};

class SolveMemo {
  public:
    Answers<4, PointAnswer> points;    // point tests against the whole surface (point, tolerance)
    Answers<3, StartAnswer> starts;    // newton_curve_surface from (t, u, v)
    Answers<2, StretchAnswer> stretches;  // the middle test of a stretch from t0 to t1
};

// Whether p lies on the whole surface within tol, and where.
bool on_whole_surface(const Context &cx, const ON_3dPoint &p, double tol, ON_PX_EVENT &hit) {
    auto [answer, fresh] = cx.memo.points.at({p.x, p.y, p.z, tol});
    if (fresh) answer.found = on_surface(p, cx.surf, tol, cx.tree, answer.hit);
    if (answer.found) hit = answer.hit;
    return answer.found;
}

// Newton's method on C(t) = S(u, v); a point of the curve within tol of the surface is taken
// where it is.
void newton_from(double &t, double &u, double &v, const Context &cx) {
    const ON_Curve &curve = cx.curve;
    const ON_Surface &surf = cx.surf;
    if (curve.PointAt(t).DistanceTo(surf.PointAt(u, v)) < cx.tol) return;
    ON_PX_EVENT hit;
    if (on_whole_surface(cx, curve.PointAt(t), cx.tol, hit)) {
        u = hit.m_paramB.x;
        v = hit.m_paramB.y;
        return;
    }
    newton_steps(t, u, v, curve, surf);
    t = clamp_to(curve.Domain(), t);
    u = clamp_to(surf.Domain(0), u);
    v = clamp_to(surf.Domain(1), v);
}

void newton_curve_surface(double &t, double &u, double &v, const Context &cx) {
    auto [answer, fresh] = cx.memo.starts.at({t, u, v});
    if (fresh) {
        answer = {t, u, v};
        newton_from(answer.t, answer.u, answer.v, cx);
    }
    t = answer.t;
    u = answer.u;
    v = answer.v;
}

// Where the stretch of the curve from t0 to t1, both ends within the tolerance of the surface,
// crosses it: Newton steps from the middle meet the surface within the stretch, and the curve
// passes through it there at an angle, leaving it on either side. A curve crossing at an angle
// stays within the tolerance over a stretch as long as the tolerance over the angle's sine, which
// is no overlap: an isocurve entering a cylinder's side would give no point there. False for a
// curve lying along the surface or touching it.
bool crossing_in_stretch(const Context &cx, double t0, double t1, const ON_PX_EVENT &mid, ON_X_EVENT &point) {
    double t = 0.5 * (t0 + t1), u = mid.m_paramB.x, v = mid.m_paramB.y;
    newton_steps(t, u, v, cx.curve, cx.surf);
    if (std::isnan(t) || std::isnan(u) || std::isnan(v)) return false;
    if (t < std::min(t0, t1) - cx.ta || t > std::max(t0, t1) + cx.ta) return false;
    if (!cx.surf.Domain(0).Includes(u) || !cx.surf.Domain(1).Includes(v)) return false;
    ON_3dPoint s, c;
    ON_3dVector su, sv, dc;
    if (!cx.surf.Ev1Der(u, v, s, su, sv) || !cx.curve.Ev1Der(t, c, dc)) return false;
    if (!(c.DistanceTo(s) < kZeroTol)) return false;
    ON_3dVector n = ON_CrossProduct(su, sv);
    if (!n.Unitize() || !dc.Unitize()) return false;
    if (!(std::fabs(n * dc) >= std::sin(kParallelAngle))) return false;
    point = csx_point(c, s, t, ON_2dPoint(u, v));
    return true;
}

void solve_general(const Context &cx, const Subcurve *a, const Subsurface *s, ON_SimpleArray<ON_X_EVENT> &raw) {
    double t0 = a->m_dom.Min(), u0 = s->m_udom.Mid(), v0 = s->m_vdom.Mid();
    double t1 = a->m_dom.Max(), u1 = u0, v1 = v0;
    newton_curve_surface(t0, u0, v0, cx);
    newton_curve_surface(t1, u1, v1, cx);
    auto has_nan = [](double p, double q, double r) { return std::isnan(p) || std::isnan(q) || std::isnan(r); };
    if (has_nan(t0, u0, v0)) {
        t0 = t1, u0 = u1, v0 = v1;
        if (has_nan(t0, u0, v0)) return;
    }
    const ON_3dPoint c0 = cx.curve.PointAt(t0), s0 = cx.surf.PointAt(u0, v0);
    const ON_3dPoint c1 = cx.curve.PointAt(t1), s1 = cx.surf.PointAt(u1, v1);
    const double d0 = c0.DistanceTo(s0), d1 = c1.DistanceTo(s1);
    if (c0.DistanceTo(c1) < cx.tol && s0.DistanceTo(s1) < cx.tol) {
        if (d0 < cx.tol) raw.Append(csx_point(c0, s0, t0, ON_2dPoint(u0, v0)));
        return;
    }
    if (d0 < cx.tol && d1 < cx.tol) {
        auto [stretch, fresh] = cx.memo.stretches.at({t0, t1});
        if (fresh) {
            ON_PX_EVENT mid;
            stretch.mid_on_surface = on_whole_surface(cx, cx.curve.PointAt(0.5 * (t0 + t1)), cx.overlap_tol, mid);
            stretch.crossing = stretch.mid_on_surface && crossing_in_stretch(cx, t0, t1, mid, stretch.point);
        }
        if (stretch.mid_on_surface) {
            if (stretch.crossing) {
                raw.Append(stretch.point);
                return;
            }
            if (t0 <= t1)
                raw.Append(csx_event(ON_X_EVENT::csx_overlap, c0, s0, t0, ON_2dPoint(u0, v0), c1, s1, t1,
                                     ON_2dPoint(u1, v1)));
            else
                raw.Append(csx_event(ON_X_EVENT::csx_overlap, c1, s1, t1, ON_2dPoint(u1, v1), c0, s0, t0,
                                     ON_2dPoint(u0, v0)));
            return;
        }
    }
    if (d0 < cx.tol) raw.Append(csx_point(c0, s0, t0, ON_2dPoint(u0, v0)));
    if (d1 < cx.tol) raw.Append(csx_point(c1, s1, t1, ON_2dPoint(u1, v1)));
}

ON_2dPoint edge_param_to_uv(const Subsurface *s, int k, double p) {
    switch (k) {
        case 0: return {s->m_udom[0], s->m_vdom.ParameterAt(p)};
        case 1: return {s->m_udom.ParameterAt(p), s->m_vdom[1]};
        case 2: return {s->m_udom[1], s->m_vdom.ParameterAt(p)};
        default: return {s->m_udom.ParameterAt(p), s->m_vdom[0]};
    }
}

// A straight piece against a planar piece. False when the pair must go to the general method.
bool solve_flat(const Context &cx, const Subcurve *a, const Subsurface *s, ON_SimpleArray<ON_X_EVENT> &raw) {
    const ON_Surface &piece = *s->m_srf;
    const ON_3dPoint p00 = cx.surf.PointAt(s->m_udom[0], s->m_vdom[0]), p01 = cx.surf.PointAt(s->m_udom[0], s->m_vdom[1]);
    const ON_3dPoint p11 = cx.surf.PointAt(s->m_udom[1], s->m_vdom[1]), p10 = cx.surf.PointAt(s->m_udom[1], s->m_vdom[0]);
    const ON_Line seg(cx.curve.PointAt(a->m_dom[0]), cx.curve.PointAt(a->m_dom[1]));
    ON_Plane plane;
    const bool have_plane = plane.CreateFromPoints(p00, p01, p11) || plane.CreateFromPoints(p00, p01, p10) ||
                            plane.CreateFromPoints(p00, p11, p10) || plane.CreateFromPoints(p01, p11, p10);
    const double length = seg.Length();
    if (!have_plane || length < kZeroTol) return false;

    const ON_3dVector dir = seg.Direction();
    const double d0 = plane.DistanceTo(seg.from), d1 = plane.DistanceTo(seg.to);
    const double dist = std::fabs(d0);
    const double c = std::fabs(plane.zaxis * dir) / (plane.zaxis.Length() * length);
    const bool steep = c > std::sin(kParallelAngle);
    // A segment within a degree of the plane still crosses it where its ends lie beyond the
    // tolerance on either side (a ray from a point just off a box's face, along it).
    if (steep || (dist > cx.tol && std::fabs(d1) > cx.tol && (d0 < 0.0) != (d1 < 0.0))) {
        const double f = steep ? dist / c / length : d0 / (d0 - d1);
        if (f > 1.0 + cx.ta) return true;
        const ON_3dPoint p = seg.from + dir * f;
        ON_PX_EVENT hit;
        if (!on_surface(p, piece, cx.tol, cx.tree, hit)) return true;
        raw.Append(csx_point(p, hit.m_pointB, a->m_dom.ParameterAt(f), hit.m_paramB));
        solve_general(cx, a, s, raw);
        return true;
    }
    if (dist > cx.tol) return true;

    const ON_Line edges[4] = {{p00, p01}, {p01, p11}, {p10, p11}, {p00, p10}};
    for (int k = 0; k < 4; ++k) {
        if (!dir.IsParallelTo(edges[k].Direction(), kParallelAngle)) continue;
        if (!(segment_gap(seg, edges[k], cx.tol) < cx.tol)) continue;
        double sa0, sa1, sb0, sb1;
        line_overlap_params(seg, edges[k], sa0, sa1, sb0, sb1);
        const ON_3dPoint c0 = seg.PointAt(sa0), b0 = edges[k].PointAt(sb0);
        const double t0 = a->m_dom.ParameterAt(sa0);
        const ON_2dPoint uv0 = edge_param_to_uv(s, k, sb0);
        if (std::fabs(sa1 - sa0) < cx.ta)
            raw.Append(csx_point(c0, b0, t0, uv0));
        else
            raw.Append(csx_event(ON_X_EVENT::csx_overlap, c0, b0, t0, uv0, seg.PointAt(sa1), edges[k].PointAt(sb1),
                                 a->m_dom.ParameterAt(sa1), edge_param_to_uv(s, k, sb1)));
        return true;
    }

    struct End {
        ON_3dPoint c, s;
        double t;
        ON_2dPoint uv;
    };
    std::vector<End> ends;
    for (int i = 0; i < 2; ++i) {
        ON_PX_EVENT hit;
        if (on_whole_surface(cx, seg[i], cx.tol, hit))
            ends.push_back({seg[i], hit.m_pointB, a->m_dom[i], hit.m_paramB});
    }
    struct Crossing {
        double sa, sb;
        int k;
    };
    std::vector<Crossing> crossings;
    for (int k = 0; k < 4; ++k) {
        double sa = 0.0, sb = 0.0;
        if (!ON_IntersectLineLine(seg, edges[k], &sa, &sb, cx.tol, true)) continue;
        bool seen = false;
        for (const Crossing &other : crossings) seen = seen || std::fabs(other.sa - sa) < kZeroTol;
        if (!seen) crossings.push_back({sa, sb, k});
    }
    for (const Crossing &x : crossings) {
        if (ends.size() >= 2) break;
        const ON_3dPoint p = seg.PointAt(x.sa);
        if (!ends.empty() && p.DistanceTo(ends[0].c) < cx.tol) continue;
        const ON_2dPoint uv = edge_param_to_uv(s, x.k, x.sb);
        ends.push_back({p, cx.surf.PointAt(uv.x, uv.y), a->m_dom.ParameterAt(x.sa), uv});
    }
    if (ends.size() == 1) {
        raw.Append(csx_point(ends[0].c, ends[0].s, ends[0].t, ends[0].uv));
    } else if (ends.size() == 2) {
        const End &e0 = ends[0].t <= ends[1].t ? ends[0] : ends[1];
        const End &e1 = ends[0].t <= ends[1].t ? ends[1] : ends[0];
        raw.Append(csx_event(ON_X_EVENT::csx_overlap, e0.c, e0.s, e0.t, e0.uv, e1.c, e1.s, e1.t, e1.uv));
    }
    return true;
}

// Joins overlaps along the curve; appends them, and their (u, v) curves when asked.
void merge_surface_overlaps(ON_SimpleArray<ON_X_EVENT> &overlaps, double ta, double tu, double tv,
                            ON_SimpleArray<ON_X_EVENT> &x, ON_CurveArray *overlap2d) {
    if (overlaps.Count() == 0) return;
    if (overlaps.Count() > 1) overlaps.QuickSort(compare_overlap_start);
    ON_2dPointArray uv;
    auto finish = [&](const ON_X_EVENT &ev) {
        x.Append(ev);
        if (!overlap2d) return;
        uv.Append(ON_2dPoint(ev.m_b[2], ev.m_b[3]));
        overlap2d->Append(fit_polyline_curve(new ON_PolylineCurve(uv), kZeroTol));
        uv.Empty();
    };
    ON_X_EVENT current = overlaps[0];
    if (overlap2d) uv.Append(ON_2dPoint(current.m_b[0], current.m_b[1]));
    for (int i = 1; i < overlaps.Count(); ++i) {
        const ON_X_EVENT &next = overlaps[i];
        if (next.m_a[0] - ta > current.m_a[1]) {
            finish(current);
            current = next;
            if (overlap2d) uv.Append(ON_2dPoint(current.m_b[0], current.m_b[1]));
        } else if (next.m_a[0] < current.m_a[1] + ta) {
            if (overlap2d) uv.Append(ON_2dPoint(next.m_b[0], next.m_b[1]));
            ON_Interval nu(next.m_b[0], next.m_b[2]), nv(next.m_b[1], next.m_b[3]);
            nu.MakeIncreasing();
            nv.MakeIncreasing();
            nu.Set(nu.Min() - tu, nu.Max() + tu);
            nv.Set(nv.Min() - tv, nv.Max() + tv);
            ON_Interval cu(current.m_b[0], current.m_b[2]), cv(current.m_b[1], current.m_b[3]);
            cu.MakeIncreasing();
            cv.MakeIncreasing();
            if (nu.Intersection(cu) && nv.Intersection(cv) && next.m_a[1] > current.m_a[1]) {
                current.m_a[1] = next.m_a[1];
                current.m_A[1] = next.m_A[1];
                current.m_B[1] = next.m_B[1];
                current.m_b[2] = next.m_b[2];
                current.m_b[3] = next.m_b[3];
            }
        }
    }
    finish(current);
}

}  // namespace

int ON_Intersect(const ON_Curve *curveA, const ON_Surface *surfaceB, ON_SimpleArray<ON_X_EVENT> &x,
                 double intersection_tolerance, double overlap_tolerance, const ON_Interval *curveA_domain,
                 const ON_Interval *surfaceB_udomain, const ON_Interval *surfaceB_vdomain, ON_CurveArray *overlap2d,
                 Subcurve *treeA, Subsurface *treeB) {
    if (!curveA || !surfaceB) return 0;
    const ON_Curve &curve = *curveA;
    const ON_Surface &surf = *surfaceB;
    const int original_count = x.Count();
    const double tol = intersection_tolerance > 0.0 ? intersection_tolerance : kDefaultTol;
    const double overlap_tol = overlap_tolerance >= tol ? overlap_tolerance : 2.0 * tol;
    report_domain(curveA_domain, curve.Domain(), "curveA_domain");
    report_domain(surfaceB_udomain, surf.Domain(0), "surfaceB_udomain");
    report_domain(surfaceB_vdomain, surf.Domain(1), "surfaceB_vdomain");

    // A curve that shrinks to a point on the surface is an overlap of no length.
    if (curve.BoundingBox().Diagonal().Length() < kZeroTol) {
        ON_ClassArray<ON_PX_EVENT> px;
        if (!ON_Intersect(curve.PointAtStart(), surf, px, tol)) return 0;
        const ON_2dPoint uv = px[0].m_paramB;
        x.Append(csx_event(ON_X_EVENT::csx_overlap, curve.PointAtStart(), px[0].m_pointB, curve.Domain()[0], uv,
                           curve.PointAtEnd(), px[0].m_pointB, curve.Domain()[1], uv));
        return 1;
    }

    const bool own_a = treeA == nullptr, own_b = treeB == nullptr;
    Subcurve *root_a = treeA;
    Subsurface *root_b = treeB;
    try {
        if (own_a) root_a = make_subcurve_root(curve, curveA_domain);
        if (own_b) root_b = make_subsurface_root(surf, surfaceB_udomain, surfaceB_vdomain);
    } catch (const std::bad_alloc &e) {
        zu_log("%s", e.what());
        if (own_a) delete root_a;
        return 0;
    }

    const double ta = param_tolerance(tol, (curveA_domain ? *curveA_domain : curve.Domain()).Length(), root_a->m_bbox);
    const double tu =
        param_tolerance(tol, (surfaceB_udomain ? *surfaceB_udomain : surf.Domain(0)).Length(), root_b->m_bbox);
    const double tv =
        param_tolerance(tol, (surfaceB_vdomain ? *surfaceB_vdomain : surf.Domain(1)).Length(), root_b->m_bbox);

    // A straight piece meets a piece of the surface only where the segment itself, not only
    // its box, comes within the tolerance of the surface piece's box: a long ray's box, across
    // the pieces of a small surface at every level, would keep them all.
    auto meet = [tol](const Subcurve *a, const Subsurface *s) {
        return boxes_meet(grown(s->m_bbox, tol), a->m_bbox) &&
               !(a->m_linear && a->m_crv &&
                 segment_clear_of_box(a->m_crv->PointAtStart(), a->m_crv->PointAtEnd(), s->m_bbox,
                                      tol));
    };
    std::vector<Pair> pairs;
    if (meet(root_a, root_b)) pairs.push_back({root_a, root_b});
    for (int level = 0; level < 9 && !pairs.empty(); ++level) {
        std::vector<Pair> next;
        for (const Pair &p : pairs) {
            if (p.a->m_linear && p.s->m_planar) {
                next.push_back(p);
                continue;
            }
            std::vector<Subcurve *> side_a{p.a};
            std::vector<Subsurface *> side_s{p.s};
            if (p.a->Split() == 0) side_a = {p.a->m_kids[0], p.a->m_kids[1]};
            if (p.s->Split() == 0) side_s.assign(p.s->m_kids, p.s->m_kids + 4);
            for (Subcurve *a : side_a)
                for (Subsurface *s : side_s)
                    if (meet(a, s)) next.push_back({a, s});
        }
        pairs.swap(next);
    }

    // The point tests of the solver search the tree built here when it covers the whole
    // surface, instead of building one of their own for every pair.
    const bool whole = !surfaceB_udomain && !surfaceB_vdomain;
    SolveMemo memo;
    const Context cx{curve, surf, tol, overlap_tol, ta, whole ? root_b : treeB, memo};
    ON_SimpleArray<ON_X_EVENT> raw, points, overlaps;
    for (const Pair &p : pairs) {
        if (!p.a->m_crv || !p.s->m_srf) continue;
        if (!(p.a->m_linear && p.s->m_planar && solve_flat(cx, p.a, p.s, raw))) solve_general(cx, p.a, p.s, raw);
    }
    keep_distinct_points(raw, tol, points, overlaps);
    merge_surface_overlaps(overlaps, ta, tu, tv, x, overlap2d);
    const int appended = append_points_outside(points, original_count, ta, x, nullptr);
    if (overlap2d)
        for (int i = 0; i < appended; ++i) overlap2d->Append(nullptr);

    if (own_a) delete root_a;
    if (own_b) delete root_b;
    return x.Count() - original_count;
}
