// The parts of face-space curves inside trimmed faces, and parameter intervals carried between
// the curves of one surface/surface intersection through 3D points.
#include <nurbsolid/face_curves.h>
#include <nurbsolid/loop2d.h>
#include <nurbsolid/pullback.h>

#include <zu/log.h>

#include "boolean/closed_cut.h"
#include "intersect/intersect_common.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Intersections, interval lengths and joins.
const double kTol = 1e-4;

int compare_doubles(const double *a, const double *b) {
    if (*a < *b) return -1;
    if (*a > *b) return 1;
    return 0;
}

ON_2dPoint flat(const ON_3dPoint &p) { return ON_2dPoint(p.x, p.y); }

double &coord(ON_2dPoint &p, int dir) { return dir == 0 ? p.x : p.y; }

// 0 none, 1 on the u seam, 2 on the v seam, 3 both.
int seam_code(const ON_Surface *surface, const ON_2dPoint &uv) {
    const ON_2dPoint p = UnwrapUVPoint(surface, uv, ON_ZERO_TOLERANCE);
    return IsAtSeam(surface, 0, p, ON_ZERO_TOLERANCE) + IsAtSeam(surface, 1, p, ON_ZERO_TOLERANCE);
}

bool near_end(double t, const ON_Interval &d) {
    return std::fabs(t - d.Min()) <= ON_ZERO_TOLERANCE || std::fabs(t - d.Max()) <= ON_ZERO_TOLERANCE;
}

// The coordinate of a seam point on the other side of the seam.
double across_seam(double c, const ON_Interval &d) {
    return std::fabs(c - d.Min()) <= ON_ZERO_TOLERANCE ? d.Max() : d.Min();
}

// The interval covers the whole domain (both taken increasing).
bool covers_domain(ON_Interval interval, ON_Interval domain) {
    interval.MakeIncreasing();
    domain.MakeIncreasing();
    return std::fabs(interval.Min() - domain.Min()) <= ON_ZERO_TOLERANCE &&
           std::fabs(interval.Max() - domain.Max()) <= ON_ZERO_TOLERANCE;
}

// The 3D curve's parameters at the points the face curve reaches over the interval.
ParamTriple triple_3d(const ON_Interval &interval, const ON_Curve *face_curve, const ON_Curve *curve_3d,
                      const ON_Surface *surface) {
    UVTriple uv = {flat(face_curve->PointAt(interval.Min())), flat(face_curve->PointAt(interval.Mid())),
                   flat(face_curve->PointAt(interval.Max()))};
    uv = fix_seam_uv_triple(uv, surface);
    const std::array<ON_3dPoint, 3> pts = {surface->PointAt(uv[0].x, uv[0].y), surface->PointAt(uv[1].x, uv[1].y),
                                           surface->PointAt(uv[2].x, uv[2].y)};
    return points_3d_to_params_3d(pts, curve_3d);
}

// Whether the stretch of the curve is too short to count: under the tolerance in parameter and
// in (u, v) both. A circle over [0, 1] runs 1e-4 in parameter over more than the tolerance.
bool negligible_stretch(const ON_Curve *curve, double t0, double t1) {
    if (!(std::fabs(t1 - t0) < kTol)) return false;
    const ON_3dPoint a = curve->PointAt(t0), m = curve->PointAt(0.5 * (t0 + t1)), b = curve->PointAt(t1);
    return a.DistanceTo(m) + m.DistanceTo(b) < kTol;
}

// The face curve's parameter at the (u, v) point, when it lies on the curve exactly once.
bool face_curve_param(const ON_Curve *face_curve, const ON_2dPoint &uv, double &t) {
    ON_ClassArray<ON_PX_EVENT> events;
    ON_Intersect(ON_3dPoint(uv.x, uv.y, 0.0), *face_curve, events, kTol);
    if (events.Count() != 1) return false;
    t = events[0].m_paramB.x;
    return true;
}

enum class Side { inside, on, outside };

// Whether the curve crosses the loop's curve at its parameter t, the loop curve's s, at more
// than 30 degrees.
bool crosses_steeply(const ON_Curve &curve, double t, const ON_Curve &loop_curve, double s) {
    const ON_3dVector a = curve.TangentAt(t), b = loop_curve.TangentAt(s);
    return std::fabs(a.x * b.y - a.y * b.x) > 0.5;
}

// Whether the point lies within the tolerance of the box of one of the loop's curves.
bool near_curve_box(const ON_2dPoint &p, const ON_SimpleArray<ON_Curve *> &loop) {
    for (int i = 0; i < loop.Count(); i++) {
        if (!loop[i]) continue;
        const ON_BoundingBox b = loop[i]->BoundingBox();
        if (p.x >= b.m_min.x - kTol && p.x <= b.m_max.x + kTol && p.y >= b.m_min.y - kTol && p.y <= b.m_max.y + kTol)
            return true;
    }
    return false;
}

// The point tests of each loop of a face, made once for all the points of a curve.
class FaceLoopTests {
public:
    explicit FaceLoopTests(const FaceLoops &face_loops) : face_loops_(face_loops) {
        for (int li = 0; li < face_loops.Count(); li++)
            tests_.push_back(std::make_unique<LoopPointTests>(face_loops[li]));
    }
    int count() const { return face_loops_.Count(); }
    const ON_SimpleArray<ON_Curve *> &loop(int li) const { return face_loops_[li]; }
    LoopPointTests &tests(int li) { return *tests_[static_cast<size_t>(li)]; }

private:
    const FaceLoops &face_loops_;
    std::vector<std::unique_ptr<LoopPointTests>> tests_;
};

// Where the (u, v) point lies with the trimmed face: inside it, outside it but on its loops
// within the tolerance, or outside. A loop that cannot be told puts the point outside the outer
// loop and outside a hole. With `on_first`, a point within the tolerance of a loop is on it
// whichever side the loop's test puts it (which says nothing there): the points of a stretch
// leaving a loop at a shallow angle are on it, then outside, never inside.
Side face_side(const ON_2dPoint &p, FaceLoopTests &loops, bool on_first = false) {
    if (loops.count() == 0) return Side::outside;
    bool on = false;
    for (int li = 0; li < loops.count(); li++) {
        try {
            const bool in_loop = loops.tests(li).location(p) == 1;
            if (li == 0 ? in_loop : !in_loop) {
                on = on || (on_first && near_curve_box(p, loops.loop(li)) && loops.tests(li).on(p));
                continue;
            }
            if (!loops.tests(li).on(p)) return Side::outside;
            on = true;
        } catch (const InvalidGeometry &e) {
            zu_log("%s", e.what());
            if (li == 0) return Side::outside;
        }
    }
    return on ? Side::on : Side::inside;
}

// Twice the signed area the loop's curves enclose, from points along them: positive for a loop
// running anticlockwise.
double loop_winding_area(const ON_SimpleArray<ON_Curve *> &loop) {
    double area = 0.0;
    for (int i = 0; i < loop.Count(); i++) {
        if (!loop[i]) continue;
        const ON_Interval d = loop[i]->Domain();
        ON_3dPoint a = loop[i]->PointAt(d.Min());
        for (int k = 1; k <= 32; ++k) {
            const ON_3dPoint b = loop[i]->PointAt(d.ParameterAt(k / 32.0));
            area += a.x * b.y - b.x * a.y;
            a = b;
        }
    }
    return area;
}

// How far the (u, v) point lies beyond the trimmed face, told by the nearest loop within the
// tolerance: its distance from that loop where it lies on the loop's outer side (outside the
// outer loop, inside a hole), 0 where it lies on the face's side or on no loop. The loops' own
// tests say nothing so near them.
double beyond_loops(const ON_2dPoint &p, FaceLoopTests &loops) {
    double nearest = kTol, beyond = 0.0;
    for (int li = 0; li < loops.count(); li++) {
        const ON_SimpleArray<ON_Curve *> &loop = loops.loop(li);
        double winding = 0.0;  // found once the point is near the loop
        for (int i = 0; i < loop.Count(); i++) {
            if (!loop[i]) continue;
            ON_ClassArray<ON_PX_EVENT> events;
            ON_Intersect(ON_3dPoint(p.x, p.y, 0.0), *loop[i], events, kTol);
            for (int e = 0; e < events.Count(); e++) {
                const ON_3dPoint q = loop[i]->PointAt(events[e].m_paramB.x);
                const double d = q.DistanceTo(ON_3dPoint(p.x, p.y, 0.0));
                if (!(d < nearest)) continue;
                nearest = d;
                const ON_3dVector t = loop[i]->TangentAt(events[e].m_paramB.x);
                const double left = t.x * (p.y - q.y) - t.y * (p.x - q.x);
                if (winding == 0.0) winding = loop_winding_area(loop);
                const bool inside_loop = (left > 0.0) == (winding > 0.0);
                beyond = inside_loop != (li == 0) ? d : 0.0;
            }
        }
    }
    return beyond;
}

// Whether the stretch from a crossing of the loops to an end of the curve leaves the face where
// all of its points lie on the loops within the tolerance: each point but the crossing lies on
// a loop's outer side, and the end at least 1e-6 beyond it.
bool stub_beyond_loops(const ON_Curve &curve, const ON_Interval &stretch, bool crossing_at_start,
                       FaceLoopTests &loops) {
    double at_end = 0.0;
    for (int i = 1; i <= 8; ++i) {
        const double f = crossing_at_start ? i / 8.0 : 1.0 - i / 8.0;
        at_end = beyond_loops(flat(curve.PointAt(stretch.ParameterAt(f))), loops);
        if (!(at_end > 0.0)) return false;
    }
    return at_end >= 1e-6;
}

// Whether the (u, v) point lies within the tolerance of one of the loops; false where a loop
// cannot be told.
bool on_loops(const ON_2dPoint &uv, FaceLoopTests &loops) {
    try {
        for (int l = 0; l < loops.count(); ++l)
            if (loops.loop(l).Count() > 0 && loops.tests(l).on(uv)) return true;
    } catch (const InvalidGeometry &) {
    }
    return false;
}

// Whether the stretch of the curve runs along the loops all the way: its ends and seven points
// between lie within the tolerance of one of them.
bool stretch_runs_along_loops(const ON_Curve &curve, const ON_Interval &stretch, FaceLoopTests &loops) {
    for (int i = 0; i <= 8; ++i)
        if (!on_loops(flat(curve.PointAt(stretch.ParameterAt(i / 8.0))), loops)) return false;
    return true;
}

}  // namespace

ON_SimpleArray<ON_Interval> curve_intervals_in_face(const ON_Curve *curve, const FaceLoops &face_loops,
                                                    bool apart_along_loops) {
    ON_SimpleArray<ON_Interval> result;
    if (!curve) return result;

    // Where the curve meets the loops, and where of that it crosses a loop steeply.
    ON_SimpleArray<ON_X_EVENT> events;
    std::vector<double> steep;
    for (int li = 0; li < face_loops.Count(); li++)
        for (int ci = 0; ci < face_loops[li].Count(); ci++) {
            const int from = events.Count();
            ON_Intersect(curve, face_loops[li][ci], events, kTol, 0.0);
            for (int k = from; k < events.Count(); k++)
                if (events[k].m_type == ON_X_EVENT::ccx_point &&
                    crosses_steeply(*curve, events[k].m_a[0], *face_loops[li][ci], events[k].m_b[0]))
                    steep.push_back(events[k].m_a[0]);
        }
    ON_SimpleArray<double> params;
    std::vector<double> crossings;  // the parameters of point events
    for (int k = 0; k < events.Count(); k++) {
        params.Append(events[k].m_a[0]);
        if (events[k].m_type == ON_X_EVENT::ccx_overlap) params.Append(events[k].m_a[1]);
        else crossings.push_back(events[k].m_a[0]);
    }
    const auto crossing = [&](double t) { return std::find(crossings.begin(), crossings.end(), t) != crossings.end(); };
    params.QuickSort(&compare_doubles);
    const ON_Interval domain = curve->Domain();
    params.Insert(0, domain.Min());
    params.Append(domain.Max());
    if (params.Count() < 2) return result;

    // Keep the stretches whose middles lie in the trimmed face. A middle outside but on the loops
    // within the tolerance lies in it when the stretch runs along them; a short stretch from a crossing to an
    // end of the curve just outside (a curve leaving a disc near where the disc's rim touches the
    // side of its surface's domain) has its middle there too, and is told by the points of the
    // stretch off the loops; where they all lie within the tolerance, by the side of the loops
    // they lie on.
    FaceLoopTests loops(face_loops);
    std::vector<ON_Interval> kept;
    std::vector<bool> along;  // per kept stretch: on the loops all the way
    for (int k = 0; k + 1 < params.Count(); k++) {
        const ON_Interval candidate(params[k], params[k + 1]);
        if (negligible_stretch(curve, params[k], params[k + 1])) continue;
        Side side = face_side(flat(curve->PointAt(candidate.Mid())), loops, true);
        for (int i = 0; side == Side::on && i <= 8; ++i) {
            const Side at = face_side(flat(curve->PointAt(candidate.ParameterAt(i / 8.0))), loops, true);
            if (at != Side::on) side = at;
        }
        const bool from_end = k == 0 && k + 2 < params.Count() && crossing(params[k + 1]);
        const bool to_end = k > 0 && k + 2 == params.Count() && crossing(params[k]);
        if (side == Side::on && (from_end || to_end) && stub_beyond_loops(*curve, candidate, to_end, loops))
            side = Side::outside;
        // A stretch from a steep crossing to an end of an open curve lies on the side of the loop
        // its middle is, however close to the loop: a curve crossing a disc's rim just before it
        // leaves its surface's domain, where the rim touches the domain's side, ends a hair
        // outside the disc, and the face beyond must not take that hair.
        const bool end_stretch = (k == 0 || k + 2 == params.Count()) && params.Count() > 2 && !curve->IsClosed();
        if (side == Side::on && end_stretch &&
            std::find(steep.begin(), steep.end(), params[k == 0 ? 1 : k]) != steep.end())
            side = face_side(flat(curve->PointAt(candidate.Mid())), loops) == Side::inside ? Side::inside : Side::outside;
        if (side == Side::outside) continue;
        kept.push_back(candidate);
        along.push_back(apart_along_loops && stretch_runs_along_loops(*curve, candidate, loops));
    }

    // Merge neighbours that meet.
    for (size_t k = 0; k < kept.size();) {
        const bool on = along[k];
        ON_Interval merged = kept[k++];
        while (k < kept.size() && (!apart_along_loops || along[k] == on) &&
               negligible_stretch(curve, merged.Max(), kept[k].Min()) && merged.Union(kept[k]))
            k++;
        result.Append(merged);
    }
    return result;
}

bool point_on_loops(const ON_3dPoint &uv, const FaceLoops &face_loops) {
    FaceLoopTests loops(face_loops);
    return on_loops(flat(uv), loops);
}

ON_SimpleArray<ON_Interval> curve_intervals_to_loop_crossings(const ON_Curve *curve, const FaceLoops &face_loops,
                                                              std::array<bool, 2> ends_on_other) {
    ON_SimpleArray<ON_Interval> in = curve_intervals_in_face(curve, face_loops);
    if (!curve || curve->IsClosed()) return in;
    FaceLoopTests loops(face_loops);
    const auto on = [&](double t) { return on_loops(flat(curve->PointAt(t)), loops); };
    const auto beyond = [&](double t) { return beyond_loops(flat(curve->PointAt(t)), loops) > 0.0; };
    const ON_Interval d = curve->Domain();
    for (int k = 0; k < in.Count(); ++k) {
        for (int end = 0; end < 2; ++end) {
            // From the end towards the next interval (or the domain's end), over points on the
            // loops on the face's side, to the first point beyond them.
            const double from = in[k][end];
            const double to = end == 1 ? (k + 1 < in.Count() ? in[k + 1].Min() : d.Max())
                                       : (k > 0 ? in[k - 1].Max() : d.Min());
            if (!(std::fabs(to - from) > ON_ZERO_TOLERANCE) || !on(from)) continue;
            constexpr int n = 32;
            double last_on = from, first_beyond = from;
            for (int s = 1; s <= n; ++s) {
                const double t = from + (to - from) * s / n;
                if (beyond(t)) {
                    first_beyond = t;
                    break;
                }
                if (!on(t)) break;
                last_on = t;
            }
            if (first_beyond == from) continue;
            for (int b = 0; b < 40; ++b) {
                const double mid = 0.5 * (last_on + first_beyond);
                (beyond(mid) ? first_beyond : last_on) = mid;
            }
            // Only an end the crossing passes well beyond: one within the tolerance stays.
            const ON_3dPoint a = curve->PointAt(from), b = curve->PointAt(last_on);
            if (a.DistanceTo(b) > kTol) in[k][end] = last_on;
        }
    }
    // The first interval's start and the last one's end, to the curve's ends the other face's
    // loops hold, over stretches along these loops.
    for (int end = 0; end < 2 && in.Count() > 0; ++end) {
        if (!ends_on_other[static_cast<size_t>(end)]) continue;
        ON_Interval &at = end == 0 ? in[0] : in[in.Count() - 1];
        const ON_Interval stretch = end == 0 ? ON_Interval(d.Min(), at.Min()) : ON_Interval(at.Max(), d.Max());
        if (!(stretch.Length() > ON_ZERO_TOLERANCE) || !stretch_runs_along_loops(*curve, stretch, loops)) continue;
        at[end] = end == 0 ? d.Min() : d.Max();
    }
    return in;
}

ParamTriple points_3d_to_params_3d(const std::array<ON_3dPoint, 3> &points, const ON_Curve *curve) {
    ON_ClassArray<ON_PX_EVENT> events;
    if (curve)
        for (const ON_3dPoint &p : points) ON_Intersect(p, *curve, events, kTol);
    if (events.Count() != 3) throw AlgorithmError("points_3d_to_params_3d: conversion failed\n");
    return {events[0].m_paramB.x, events[1].m_paramB.x, events[2].m_paramB.x};
}

UVTriple fix_seam_uv_triple(const UVTriple &uv, const ON_Surface *surface) {
    UVTriple out = uv;
    const int code_s = seam_code(surface, uv[0]);
    const int code_e = seam_code(surface, uv[2]);
    const ON_Interval udom = surface->Domain(0), vdom = surface->Domain(1);

    if (code_s && code_e && uv[0] == uv[2]) {
        // A closed stretch that starts and ends on the seam runs across the whole period.
        if (near_end(uv[0].x, udom)) {
            out[0].x = udom.Min();
            out[2].x = udom.Max();
        } else if (near_end(uv[0].y, vdom)) {
            out[0].y = vdom.Min();
            out[2].y = vdom.Max();
        }
        return out;
    }
    if ((code_s != 0) == (code_e != 0)) return out;

    // One end on the seam: put it on the side where the middle lies.
    ON_ClassArray<ON_PX_EVENT> events;
    ON_Intersect(surface->PointAt(uv[1].x, uv[1].y), *surface, events, kTol);
    if (events.Count() != 1) return out;
    const int x = code_s ? 0 : 2, y = 2 - x;
    const int dir = (code_s ? code_s : code_e) == 2 ? 1 : 0;
    const ON_Interval d = surface->Domain(dir);
    ON_2dPoint mid = events[0].m_paramB;
    const ON_Interval span(coord(out[x], dir), coord(out[y], dir));
    if (!span.Includes(coord(mid, dir))) coord(out[x], dir) = d.Min() + d.Max() - coord(out[x], dir);
    return out;
}

ON_Interval interval_from_params(const ON_Curve *curve, double t_start, double t_mid, double t_end) {
    if (!curve->IsClosed()) return ON_Interval(t_start, t_end);
    const ON_Interval d = curve->Domain();
    const double lo = std::fmin(t_start, t_end), hi = std::fmax(t_start, t_end);
    double g, e, mid = t_mid;
    if (t_start != t_end && ON_Interval(lo, hi).Includes(t_mid)) {
        g = lo;
        e = hi;
    } else if (t_start != t_end) {
        // The stretch crosses the curve's seam: keep the side nearer the domain's end. A middle
        // on the seam at the other end of the domain stands for the same point at this end.
        if (std::fabs(d.Min() - lo) <= std::fabs(d.Max() - hi)) {
            g = d.Max();
            e = hi;
            if (std::fabs(mid - d.Min()) <= ON_ZERO_TOLERANCE) mid = d.Max();
        } else {
            g = lo;
            e = d.Min();
            if (std::fabs(mid - d.Max()) <= ON_ZERO_TOLERANCE) mid = d.Min();
        }
    } else if (std::fabs(lo - d.Min()) <= ON_ZERO_TOLERANCE) {
        g = lo;
        e = d.Max();
    } else if (std::fabs(lo - d.Max()) <= ON_ZERO_TOLERANCE) {
        g = d.Min();
        e = hi;
    } else {
        g = lo;
        e = hi;
    }
    return ON_Interval(std::fmin(g, std::fmin(mid, e)), std::fmax(g, std::fmax(mid, e)));
}

ON_SimpleArray<ON_Interval> face_interval_to_3d_intervals(const ON_Interval &interval, const ON_Curve *face_curve,
                                                          const ON_Curve *curve_3d, const ON_Surface *surface) {
    ON_SimpleArray<ON_Interval> result;
    if (covers_domain(interval, face_curve->Domain())) {
        ON_Interval d = curve_3d->Domain();
        d.MakeIncreasing();
        if (d.IsValid()) result.Append(d);
        return result;
    }
    const auto append = [&](const ParamTriple &t) {
        const ON_Interval i = interval_from_params(curve_3d, t[0], t[1], t[2]);
        if (i.IsValid()) result.Append(i);
    };
    try {
        if (!curve_3d->IsClosed()) {
            append(triple_3d(interval, face_curve, curve_3d, surface));
            return result;
        }

        // The stretch may run across the 3D curve's own seam: find where the face curve reaches
        // the 3D curve's start, on either side of a surface seam.
        std::vector<double> seam_params;
        ON_ClassArray<ON_PX_EVENT> events;
        ON_Intersect(curve_3d->PointAtStart(), *surface, events, kTol);
        if (events.Count() == 1) {
            ON_2dPoint uv = events[0].m_paramB;
            double t;
            if (face_curve_param(face_curve, uv, t)) seam_params.push_back(t);
            const int code = seam_code(surface, uv);
            if (code) {
                if (code >= 2) uv.y = across_seam(uv.y, surface->Domain(1));
                if (code != 2) uv.x = across_seam(uv.x, surface->Domain(0));
                if (face_curve_param(face_curve, uv, t)) seam_params.push_back(t);
            }
        }
        bool split = false;
        for (double p : seam_params) {
            // Split only at a parameter inside the interval.
            if (p <= interval.Min() + ON_ZERO_TOLERANCE || p >= interval.Max() - ON_ZERO_TOLERANCE) continue;
            split = true;
            append(triple_3d(ON_Interval(interval.Min(), p), face_curve, curve_3d, surface));
            append(triple_3d(ON_Interval(p, interval.Max()), face_curve, curve_3d, surface));
        }
        if (!split) append(triple_3d(interval, face_curve, curve_3d, surface));
    } catch (const AlgorithmError &e) {
        zu_log("%s", e.what());
    }
    return result;
}

namespace {

// The stretch of the face curve whose points on the surface lie nearest the 3D curve's at the
// ends and the middle of the interval; invalid where one of those lies off the surface by more
// than the tolerance.
ON_Interval nearest_face_interval(const ON_Interval &interval_3d, const ON_Curve *face_curve,
                                  const ON_Curve *curve_3d, const ON_Surface &surface) {
    double at[3];
    int k = 0;
    for (double t : {interval_3d.Min(), interval_3d.Mid(), interval_3d.Max()}) {
        const ON_3dPoint p = curve_3d->PointAt(t);
        at[k] = face_curve_param_nearest(surface, *face_curve, p);
        const ON_3dPoint uv = face_curve->PointAt(at[k++]);
        if (surface.PointAt(uv.x, uv.y).DistanceTo(p) > kTol) return ON_Interval();
    }
    return interval_from_params(face_curve, at[0], at[1], at[2]);
}

}  // namespace

ON_Interval interval_3d_to_face_interval(const ON_Interval &interval_3d, const ON_Curve *face_curve,
                                         const ON_Curve *curve_3d, const ON_BrepFace *face) {
    if (covers_domain(interval_3d, curve_3d->Domain())) {
        ON_Interval d = face_curve->Domain();
        d.MakeIncreasing();
        return d;
    }
    const ON_Surface *surface = face ? face->SurfaceOf() : nullptr;
    if (!surface) return ON_Interval();
    ON_ClassArray<ON_PX_EVENT> on_surface;
    for (double t : {interval_3d.Min(), interval_3d.Mid(), interval_3d.Max()})
        ON_Intersect(curve_3d->PointAt(t), *surface, on_surface, kTol);
    if (on_surface.Count() != 3) {
        // A stretch running beyond a plane's extent (a cylinder's arc, between the holes of a
        // face of another boolean's result, whose ends lie off a narrow face across it, or a
        // box's corner poking through a cylinder) is located on the plane's extension, where
        // the face-space curve runs on too: a plane surface, or a flat patch such as a box's
        // side swept from a line, whose (u, v) run on beyond its domain within its plane.
        if (!ON_PlaneSurface::Cast(surface) && !surface->IsPlanar(nullptr, kTol)) return ON_Interval();
        return nearest_face_interval(interval_3d, face_curve, curve_3d, *surface);
    }

    UVTriple uv = {on_surface[0].m_paramB, on_surface[1].m_paramB, on_surface[2].m_paramB};
    uv = fix_seam_uv_triple(uv, surface);
    ON_ClassArray<ON_PX_EVENT> on_curve;
    for (ON_2dPoint p : uv) {
        const int before = on_curve.Count();
        ON_Intersect(ON_3dPoint(p.x, p.y, 0.0), *face_curve, on_curve, kTol);
        // A point on a seam that the curve reaches on the other side of it (a stretch with both
        // ends on the seam, running on the far side).
        const int code = on_curve.Count() == before ? seam_code(surface, p) : 0;
        if (!code) continue;
        if (code >= 2) p.y = across_seam(p.y, surface->Domain(1));
        if (code != 2) p.x = across_seam(p.x, surface->Domain(0));
        ON_Intersect(ON_3dPoint(p.x, p.y, 0.0), *face_curve, on_curve, kTol);
    }
    if (on_curve.Count() == 3)
        return interval_from_params(face_curve, on_curve[0].m_paramB.x, on_curve[1].m_paramB.x, on_curve[2].m_paramB.x);
    // An end at a pole, which the surface gives any (u, v) along its collapsed side: a meridian
    // of a sphere, reaching the pole at its own u, is met there by the point of the curve nearest
    // it on the surface.
    bool at_pole = false;
    for (int side = 0; side < 4 && !at_pole; ++side) {
        if (!surface->IsSingular(side)) continue;
        const ON_Interval du = surface->Domain(0), dv = surface->Domain(1);
        const ON_3dPoint pole = side == 0   ? surface->PointAt(du.Mid(), dv.Min())
                                : side == 1 ? surface->PointAt(du.Max(), dv.Mid())
                                : side == 2 ? surface->PointAt(du.Mid(), dv.Max())
                                            : surface->PointAt(du.Min(), dv.Mid());
        for (double t : {interval_3d.Min(), interval_3d.Max()}) at_pole = at_pole || curve_3d->PointAt(t).DistanceTo(pole) <= kTol;
    }
    return at_pole ? nearest_face_interval(interval_3d, face_curve, curve_3d, *surface) : ON_Interval();
}

double face_curve_param_nearest(const ON_Surface &s, const ON_Curve &c, const ON_3dPoint &p) {
    return ns_intersect::least_on(c.Domain(), 64, [&](double t) {
        const ON_3dPoint uv = c.PointAt(t);
        return s.PointAt(uv.x, uv.y).DistanceTo(p);
    });
}

bool curve_runs_along_loops(const ON_Curve &curve, const FaceLoops &face_loops) {
    FaceLoopTests loops(face_loops);
    return stretch_runs_along_loops(curve, curve.Domain(), loops);
}

int side_beside_loops(const ON_2dPoint &uv, const FaceLoops &face_loops, double apart) {
    const ON_3dPoint p(uv.x, uv.y, 0.0);
    const ON_Curve *nearest = nullptr;
    double t = 0.0, gap = kTol;
    for (int l = 0; l < face_loops.Count(); ++l)
        for (int k = 0; k < face_loops[l].Count(); ++k) {
            ON_ClassArray<ON_PX_EVENT> ev;
            if (!face_loops[l][k] || !ON_Intersect(p, *face_loops[l][k], ev, kTol) || ev.Count() == 0) continue;
            if (2 * ev[0].m_radius <= apart) return 0;
            if (!nearest || 2 * ev[0].m_radius < gap) nearest = face_loops[l][k], t = ev[0].m_paramB.x, gap = 2 * ev[0].m_radius;
        }
    if (!nearest) return 0;
    const ON_3dVector tangent = nearest->TangentAt(t), to = p - nearest->PointAt(t);
    // At a corner the point lies off the nearest curve's square.
    if (std::fabs(tangent * to) > 0.1 * to.Length()) return 0;
    return tangent.x * to.y - tangent.y * to.x > 0.0 ? 1 : -1;
}

bool closed_beside_loops_inside(const ON_Curve &curve, const FaceLoops &face_loops) {
    if (!curve.IsClosed()) return false;
    const ON_Interval d = curve.Domain();
    for (int s = 0; s < 16; ++s) {
        const ON_3dPoint p = curve.PointAt(d.ParameterAt(s / 16.0));
        if (side_beside_loops(ON_2dPoint(p.x, p.y), face_loops, kClosedCutTol) != 1) return false;
    }
    return true;
}

bool line_beside_line(const ON_Curve &line, const ON_Curve &other) {
    constexpr double kExact = 1e-9, kRounding = 1e-6;
    if (&line == &other || !line.IsLinear(kExact) || !other.IsLinear(kExact) ||
        line.PointAtStart().DistanceTo(line.PointAtEnd()) <= 10 * kTol)
        return false;
    const ON_Interval d = line.Domain();
    int beside = 0;
    for (int s = 1; s < 8; ++s) {
        ON_ClassArray<ON_PX_EVENT> ev;
        if (ON_Intersect(line.PointAt(d.ParameterAt(s / 8.0)), other, ev, kTol) && ev.Count() > 0 &&
            2 * ev[0].m_radius > kRounding)
            ++beside;
    }
    return beside >= 2;
}

bool curve_beside_seam(const ON_Curve &curve, const ON_Surface &surface) {
    constexpr double kRounding = 1e-6;
    const ON_Interval cd = curve.Domain();
    for (int dir = 0; dir < 2; ++dir) {
        if (!surface.IsClosed(dir)) continue;
        const ON_Interval d = surface.Domain(dir);
        for (const double seam : {d.Min(), d.Max()}) {
            int near = 0;
            bool on = false;
            for (int i = 0; i <= 8 && !on; ++i) {
                const double off = std::fabs(curve.PointAt(cd.ParameterAt(i / 8.0))[dir] - seam);
                on = off <= kRounding;
                if (off <= kTol) ++near;
            }
            if (!on && near >= 2) return true;
        }
    }
    return false;
}

bool curve_beyond_loops(const ON_Curve &curve, const FaceLoops &face_loops) {
    FaceLoopTests loops(face_loops);
    const ON_Interval d = curve.Domain();
    for (int i = 1; i < 8; ++i)
        if (!(beyond_loops(flat(curve.PointAt(d.ParameterAt(i / 8.0))), loops) > 0.0)) return false;
    return true;
}

bool line_apart_from_loop_lines(const ON_Curve &curve, const FaceLoops &face_loops) {
    constexpr double kExact = 1e-9, kRounding = 1e-6;
    if (!curve.IsLinear(kExact)) return false;
    const ON_Interval d = curve.Domain();
    for (int i = 1; i < 8; ++i) {
        const ON_3dPoint p = curve.PointAt(d.ParameterAt(i / 8.0));
        bool near = false;
        for (int l = 0; l < face_loops.Count(); ++l)
            for (int k = 0; k < face_loops[l].Count(); ++k) {
                const ON_Curve *c = face_loops[l][k];
                if (!c) continue;
                ON_BoundingBox box = c->BoundingBox();
                box.m_min -= ON_3dVector(kTol, kTol, kTol);
                box.m_max += ON_3dVector(kTol, kTol, kTol);
                if (!box.IsPointIn(p)) continue;
                ON_ClassArray<ON_PX_EVENT> ev;
                if (!ON_Intersect(p, *c, ev, kTol) || ev.Count() == 0) continue;
                if (!c->IsLinear(kExact) || 2 * ev[0].m_radius <= kRounding) return false;
                near = true;
            }
        if (!near) return false;
    }
    return true;
}
