// First-order closest points on surfaces and trims: span cells boxed once per surface, patches
// split where their normals fold, tangent-plane steps inside unfolded patches.
#include <nurbsolid/closest_point.h>
#include <nurbsolid/surface_services.h>

#include <brepkit/brepkit.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Restores the standard error stream's precision on leaving the search.
class ErrPrecision {
public:
    // precision(15) sets the new value and returns the previous one, so saving and changing happen
    // in one call.
    ErrPrecision() : saved_(std::cerr.precision(15)) {}
    ~ErrPrecision() { std::cerr.precision(saved_); }
    // A copy would restore the precision a second time, possibly after someone else had changed
    // it.
    ErrPrecision(const ErrPrecision &) = delete;
    ErrPrecision &operator=(const ErrPrecision &) = delete;

private:
    std::streamsize saved_;
};

// What tells a surface from another one made later at the same address: its domains, its span
// counts and its points at the corners and the middle of its domain.
struct SurfaceMark {
    // Four domain ends, two span counts and five points of three coordinates make 21 values. They
    // stay zero for a null surface, as in an empty cache.
    double values[2 * 2 + 2 + 5 * 3] = {};

    explicit SurfaceMark(const ON_Surface *surf = nullptr) {
        if (!surf) return;
        double *v = values;
        const ON_Interval du = surf->Domain(0), dv = surf->Domain(1);
        *v++ = du[0], *v++ = du[1], *v++ = dv[0], *v++ = dv[1];
        *v++ = surf->SpanCount(0), *v++ = surf->SpanCount(1);
        for (const auto &[a, b] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {0.5, 0.5}}) {
            const ON_3dPoint p = surf->PointAt(du.ParameterAt(a), dv.ParameterAt(b));
            *v++ = p.x, *v++ = p.y, *v++ = p.z;
        }
    }
    // The comparison is exact: the same unchanged surface evaluates to the same numbers, and a
    // mismatch merely costs a rebuild of the boxes.
    bool operator==(const SurfaceMark &o) const { return std::equal(std::begin(values), std::end(values), o.values); }
};

// Span-cell boxes of the last surface searched on this thread, kept by its address and its mark:
// the address alone is taken again by surfaces made after that one is deleted.
struct SpanCellCache {
    const ON_Surface *surf = nullptr;
    SurfaceMark mark;
    std::vector<double> span[2];
    int start[2] = {0, 0};
    std::vector<ON_BoundingBox> boxes;  // u index outer
    double same_tol = -1.0;

    // A row holds one box per v cell, one fewer than the v boundaries. With three v cells, cell
    // (2, 1) is at 2 * 3 + 1 = 7.
    const ON_BoundingBox &box(int i, int j) const {
        return boxes[static_cast<size_t>(i) * (span[1].size() - 1) + static_cast<size_t>(j)];
    }
};

thread_local SpanCellCache g_cache;

// Span boundaries in the direction with the middle of the domain inserted unless a boundary
// already lies within tol of it; start receives the middle's index.
bool split_span_vector(const ON_Surface *surf, int dir, double tol, std::vector<double> &out, int &start) {
    const int count = surf->SpanCount(dir);
    if (count < 1) return false;
    out.assign(static_cast<size_t>(count) + 2, 0.0);
    if (!surf->GetSpanVector(dir, out.data())) return false;
    // A direction with count spans has count + 1 boundaries; the spare element allocated above is
    // dropped before the scan, or its zero would be taken for a boundary.
    out.resize(static_cast<size_t>(count) + 1);
    const ON_Interval dom = surf->Domain(dir);
    const double mid = dom.Mid();
    for (size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i] - mid) < tol) {
            start = static_cast<int>(i);
            return true;
        }
        // Boundaries ascend, so the first one beyond the middle marks the insertion place. For {0,
        // 1, 4} the middle 2 goes in at index 2, giving {0, 1, 2, 4} and start = 2; {0, 2, 4} is
        // left as it is with start = 1.
        if (out[i] > mid) {
            out.insert(out.begin() + static_cast<long>(i), mid);
            start = static_cast<int>(i);
            return true;
        }
    }
    start = static_cast<int>(out.size()) - 1;
    return true;
}

// Makes g_cache describe this surface, reusing it only when address, tolerance and mark all agree.
// The tolerance counts because it decides whether the middle became a boundary of its own.
bool prepare_cache(const ON_Surface *surf, double same_tol) {
    const SurfaceMark mark(surf);
    if (g_cache.surf == surf && g_cache.same_tol == same_tol && !g_cache.boxes.empty() && g_cache.mark == mark)
        return true;
    // The old entry is dropped first and the new one built in a local, so a failure below leaves
    // an empty cache rather than a half-filled one.
    g_cache = SpanCellCache();
    SpanCellCache c;
    if (!split_span_vector(surf, 0, same_tol, c.span[0], c.start[0]) ||
        !split_span_vector(surf, 1, same_tol, c.span[1], c.start[1]))
        return false;
    for (size_t i = 0; i + 1 < c.span[0].size(); ++i)
        for (size_t j = 0; j + 1 < c.span[1].size(); ++j) {
            ON_BoundingBox box;
            if (!surface_GetBoundingBox(surf, ON_Interval(c.span[0][i], c.span[0][i + 1]),
                                        ON_Interval(c.span[1][j], c.span[1][j + 1]), box, false)) {
                std::cerr << "Error computing bounding box for surface interval" << std::endl;
                box = ON_BoundingBox();
            }
            // A box is stored even when its computation failed, since box() finds cells by
            // position and a gap would shift all later ones.
            c.boxes.push_back(box);
        }
    c.surf = surf;
    c.mark = mark;
    c.same_tol = same_tol;
    g_cache = std::move(c);
    return true;
}

// The fixed inputs of one search plus references to the caller's results. solve_unfolded writes uv
// and q together, just when it lowers the bound, so they belong to the best distance so far.
struct Search {
    const ON_Surface *surf;
    ON_3dPoint p;
    ON_2dPoint &uv;
    ON_3dPoint &q;
    double same_tol, within_tol;
};

// Folded patches are split at most this deep; deeper ones are solved by tangent-plane steps.
const int kMaxDepth = 8;
const int kMaxSteps = 100;

// Tests whether a box at distance m may hold a better answer. A point inside the box has m = 0,
// which passes for a positive tolerance and bound; a box no nearer than the bound is dropped.
bool in_range(double m, double within_tol, double bound) { return m > -within_tol && m < within_tol && m < bound; }

// Declared ahead because the two solvers call each other: solve_unfolded returns here to subdivide
// when a tangent-plane step cannot be computed.
double solve_cell(Search &s, double ua, double ub, double va, double vb, double su, double sv, double bound, int depth);

// Tangent-plane steps from the middle of an unfolded patch.
double solve_unfolded(Search &s, double ua, double ub, double va, double vb, double bound, int depth) {
    double u = 0.5 * (ua + ub), v = 0.5 * (va + vb);
    double prev_u = u, prev_v = v, prev_d = DBL_MAX;
    int retries = 0;
    // Tangent-plane steps converge slowly, or circle, for points far off a strongly curved
    // patch: the steps are bounded like the library's other Newton iterations.
    for (int steps = 0; steps < kMaxSteps; ++steps) {
        ON_3dPoint P;
        ON_3dVector d[5], ds[2];
        if (!s.surf->Ev2Der(u, v, P, ds[0], ds[1], d[0], d[1], d[2])) break;
        const double dist = P.DistanceTo(s.p);
        // A step that does not come closer is halved back toward the last good point. Ten halvings
        // leave 1/1024 of it, and if that is still no closer the iteration ends. The negated test
        // also catches a distance that is not a number.
        if (!(dist < prev_d)) {
            if (retries >= 10) break;
            ++retries;
            u = 0.5 * (u + prev_u);
            v = 0.5 * (v + prev_v);
            continue;
        }
        retries = 0;
        prev_d = dist;
        prev_u = u;
        prev_v = v;
        // The bound may come from another patch, so a point can improve on this patch's previous
        // step and still not be recorded.
        if (dist < bound) {
            bound = dist;
            s.uv.Set(u, v);
            s.q = P;
            if (dist < s.same_tol) return bound;
        }
        ON_3dVector n = ON_CrossProduct(ds[0], ds[1]);
        n.Unitize();
        ON_3dVector offset = s.p - P;
        // Removing the normal component leaves the part of the offset lying in the tangent plane.
        // When it is zero, the surface point is already the foot of a perpendicular from p and no
        // step remains.
        offset = offset - (offset * n) * n;
        if (offset.IsZero()) break;
        double dx[2];
        // The pullback turns the tangent offset into a parameter step and fails when the
        // derivatives do not span a plane. The patch is then quartered at its middle, one level
        // deeper, with the bound reached so far.
        if (!ON_Pullback3dVector(offset, 0.0, ds, nullptr, dx)) {
            if (depth >= kMaxDepth) break;
            return solve_cell(s, ua, ub, va, vb, 0.5 * (ua + ub), 0.5 * (va + vb), bound, depth + 1);
        }
        // Clamping keeps the iteration inside the patch. If it is held at one edge point, the
        // distance stops falling and the halving test above ends the loop.
        u = std::clamp(u + dx[0], ua, ub);
        v = std::clamp(v + dx[1], va, vb);
    }
    return bound;
}

// Bisects toward the fold of the normals across the direction of the rectangle.
double fold_split(const ON_Surface *surf, int dir, double a, double b, double c0, double c1, double tol) {
    double split = 0.5 * (a + b), h = 0.5 * (b - a);
    // Lets one loop serve both directions: x runs along the split direction and y across it, so
    // the arguments are swapped for v.
    auto normal = [&](double x, double y) { return dir == 0 ? surf->NormalAt(x, y) : surf->NormalAt(y, x); };
    const ON_3dVector low0 = normal(a, c0), low1 = normal(a, c1);
    while (h > tol) {
        const double d0 = low0 * normal(split, c0), d1 = low1 * normal(split, c1);
        h *= 0.5;
        // A normal at the split opposing the one at a means the fold lies below. With a = 0, b = 8
        // and a fold at 5, the split goes 4, 6, 5 and so on in halved steps until h is within tol.
        // Either side edge can pull it down.
        split += (d0 < 0.0 || d1 < 0.0) ? -h : h;
    }
    return split;
}

// Cuts the rectangle at (su, sv) and treats the four parts in turn, returning the lowered bound or
// the given one unchanged. Each improvement tightens the box test for the parts that follow.
double solve_cell(Search &s, double ua, double ub, double va, double vb, double su, double sv, double bound, int depth) {
    const double rects[4][4] = {{ua, su, va, sv}, {ua, su, sv, vb}, {su, ub, va, sv}, {su, ub, sv, vb}};
    for (const auto &r : rects) {
        const double a = r[0], b = r[1], c = r[2], d = r[3];
        // A split on the rectangle's border yields parts without area, which are skipped.
        if (!(a < b) || !(c < d)) continue;
        ON_BoundingBox box;
        if (!surface_GetBoundingBox(s.surf, ON_Interval(a, b), ON_Interval(c, d), box, false)) continue;
        if (!in_range(box.MinimumDistanceTo(s.p), s.within_tol, bound)) continue;
        const ON_3dVector n00 = s.surf->NormalAt(a, c), n10 = s.surf->NormalAt(b, c);
        const ON_3dVector n01 = s.surf->NormalAt(a, d), n11 = s.surf->NormalAt(b, d);
        // Corner normals pointing against each other along an edge, a negative dot product, reveal
        // a fold in that direction. Only the corners are compared.
        const bool fold_u = std::min(n00 * n10, n01 * n11) < 0.0;
        const bool fold_v = n00 * n01 < 0.0 || n10 * n11 < 0.0;
        double answer;
        if ((fold_u || fold_v) && depth < kMaxDepth) {
            // The direction without a fold is halved, so a patch folded in u alone is still cut
            // into four.
            const double split_u = fold_u ? fold_split(s.surf, 0, a, b, c, d, s.same_tol) : 0.5 * (a + b);
            const double split_v = fold_v ? fold_split(s.surf, 1, c, d, a, b, s.same_tol) : 0.5 * (c + d);
            answer = solve_cell(s, a, b, c, d, split_u, split_v, bound, depth + 1);
        } else {
            answer = solve_unfolded(s, a, b, c, d, bound, depth);
        }
        if (answer < bound) {
            bound = answer;
            if (answer < s.same_tol) return bound;
        }
    }
    return bound;
}

// Quadrant visiting orders: rows by starting quadrant, closed in u first.
const int kOrderClosed[4][4] = {{1, 4, 2, 3}, {2, 3, 1, 4}, {3, 2, 4, 1}, {4, 1, 3, 2}};
const int kOrderOpen[4][4] = {{1, 2, 3, 4}, {2, 1, 3, 4}, {3, 4, 2, 1}, {4, 3, 1, 2}};

}  // namespace

// Searches the span cells around the surface for the point nearest to p. Quadrant 0 visits all
// cells in index order; 1 to 4 start in that quarter of the domain, so that a good early bound
// rules out later cells. When no point is recorded, p2d and p3d keep their values and
// current_distance stays DBL_MAX.
bool surface_GetClosestPoint3dFirstOrder(const ON_Surface *surf, const ON_3dPoint &p, ON_2dPoint &p2d,
                                         ON_3dPoint &p3d, double &current_distance, int quadrant,
                                         double same_point_tol, double within_distance_tol) {
    ErrPrecision precision;
    current_distance = DBL_MAX;
    if (!surf || quadrant < 0 || quadrant > 4) return false;
    if (!prepare_cache(surf, same_point_tol)) return false;
    // Refers to this thread's cache, so nothing called during the search may prepare the cache for
    // another surface.
    const SpanCellCache &c = g_cache;
    const int nu = static_cast<int>(c.span[0].size()) - 1, nv = static_cast<int>(c.span[1].size()) - 1;
    Search s{surf, p, p2d, p3d, same_point_tol, within_distance_tol};

    // Visits one cell; true when the search is done.
    auto visit = [&](int i, int j) {
        // The distance to the box is a lower limit for the distance to the patch inside it, so one
        // comparison can spare the whole solve.
        const double m = c.box(i, j).MinimumDistanceTo(p);
        if (!in_range(m, within_distance_tol, current_distance)) return false;
        const double ua = c.span[0][static_cast<size_t>(i)], ub = c.span[0][static_cast<size_t>(i + 1)];
        const double va = c.span[1][static_cast<size_t>(j)], vb = c.span[1][static_cast<size_t>(j + 1)];
        const double d = solve_cell(s, ua, ub, va, vb, 0.5 * (ua + ub), 0.5 * (va + vb), current_distance, 0);
        if (d < current_distance) {
            current_distance = d;
            if (d < same_point_tol) return true;
        }
        return false;
    };
    auto visit_range = [&](int i0, int i1, int j0, int j1) {
        for (int i = i0; i < i1; ++i)
            for (int j = j0; j < j1; ++j)
                if (visit(i, j)) return true;
        return false;
    };
    if (quadrant == 0) {
        if (visit_range(0, nu, 0, nv)) return true;
    } else {
        // The cell indices of the domain's middle divide the grid into quadrants: 1 is high u and
        // high v, 2 low u and high v, 3 low in both, 4 high u and low v. split_span_vector made
        // the middle a boundary, so no cell straddles two quadrants.
        const int su = c.start[0], sv = c.start[1];
        const int(*order)[4] = surf->IsClosed(0) ? kOrderClosed : kOrderOpen;
        for (int k = 0; k < 4; ++k) {
            bool done = false;
            switch (order[quadrant - 1][k]) {
            case 1: done = visit_range(su, nu, sv, nv); break;
            case 2: done = visit_range(0, su, sv, nv); break;
            case 3: done = visit_range(0, su, 0, sv); break;
            default: done = visit_range(su, nu, 0, sv); break;
            }
            if (done) return true;
        }
    }
    // A point may have been found and written to the outputs although it lies too far away; the
    // result is then false.
    return current_distance < within_distance_tol;
}

namespace {

struct TrimSpan {
    ON_Interval range;
    double dist;
};

// Distance to the nearest point of the box, zero inside. For a box from (0, 0) to (2, 2) and p =
// (5, 6) the gaps are 3 and 4, giving 5.
double box_distance_2d(const ON_BoundingBox &box, const ON_2dPoint &p) {
    const double dx = std::max({box.m_min.x - p.x, 0.0, p.x - box.m_max.x});
    const double dy = std::max({box.m_min.y - p.y, 0.0, p.y - box.m_max.y});
    return std::hypot(dx, dy);
}

double second_nearest_corner(const ON_BoundingBox &box, const ON_2dPoint &p) {
    double d[4] = {std::hypot(box.m_min.x - p.x, box.m_min.y - p.y), std::hypot(box.m_max.x - p.x, box.m_min.y - p.y),
                   std::hypot(box.m_min.x - p.x, box.m_max.y - p.y), std::hypot(box.m_max.x - p.x, box.m_max.y - p.y)};
    std::sort(d, d + 4);
    return d[1];
}

}  // namespace

// Works in two stages: the nearest surface point to p is found in 3D, then t is moved to the trim
// parameter nearest to that point in the surface's parameter plane. On entry t must hold a
// starting parameter, as it selects the quadrant searched first.
bool trim_GetClosestPoint3dFirstOrder(const ON_BrepTrim &trim, const ON_3dPoint &p, ON_2dPoint &p2d, double &t,
                                      double &distance, const ON_Interval *interval, double same_point_tol,
                                      double within_distance_tol) {
    ErrPrecision precision;
    if (!interval) return false;
    ON_NurbsCurve nc;
    if (!trim.GetNurbForm(nc) || nc.Order() < 2 || nc.CVCount() < nc.Order()) return false;
    const ON_Surface *surf = trim.SurfaceOf();
    if (!surf) return false;
    const ON_3dPoint start = trim.PointAt(t);
    p2d.Set(start.x, start.y);
    const double umid = surf->Domain(0).Mid(), vmid = surf->Domain(1).Mid();
    int quadrant;
    if (p2d.y > vmid)
        quadrant = p2d.x > umid ? 1 : 2;
    else
        quadrant = p2d.x > umid ? 4 : 3;
    ON_3dPoint q;
    // p2d and distance are settled here and describe the surface point; the trim search below
    // changes only t.
    if (!surface_GetClosestPoint3dFirstOrder(surf, p, p2d, q, distance, quadrant, same_point_tol, within_distance_tol))
        return false;

    std::vector<TrimSpan> kept;
    double far = DBL_MAX;
    const int order = nc.Order();
    for (int i = 0; i <= nc.CVCount() - order; ++i) {
        // The knot vector has no extra end knots, so span i begins at index order - 2 + i. With
        // order 4 and 6 control points there are three spans, the first from knot 2 to knot 3.
        // Repeated knots give empty spans, skipped below.
        const ON_Interval span(nc.Knot(order - 2 + i), nc.Knot(order - 1 + i));
        if (!(span[0] < span[1])) continue;
        if (span[1] < interval->Min() || span[0] > interval->Max()) continue;
        ON_BezierCurve bez;
        if (!nc.ConvertSpanToBezier(i, bez)) continue;
        ON_BoundingBox box;
        if (!bez.GetBoundingBox(box)) continue;
        const double d = box_distance_2d(box, p2d);
        if (d > far) continue;
        far = std::min(far, second_nearest_corner(box, p2d));
        // The range is clipped to the interval, so the steps below cannot carry t outside it. A
        // span that only touches the interval becomes a single parameter.
        kept.push_back({ON_Interval(std::max(span[0], interval->Min()), std::min(span[1], interval->Max())), d});
    }
    bool found = false;
    double best = DBL_MAX;
    const ON_3dPoint target(p2d.x, p2d.y, 0.0);
    for (const TrimSpan &ks : kept) {
        // far may have shrunk after this span was kept, so it is tested again against the final
        // value.
        if (ks.dist > far) continue;
        double w = ks.range.Mid();
        ON_3dPoint C;
        ON_3dVector d1, d2;
        if (!trim.Ev2Der(w, C, d1, d2)) continue;
        C.z = 0.0;
        double dist = C.DistanceTo(target);
        for (;;) {
            ON_3dVector T, K;
            ON_EvCurvature(d1, d2, T, K);
            // A straight piece has no curvature line: step toward the target itself.
            const ON_3dPoint X = K.IsZero() ? target : ON_Line(C, C + 100.0 * K).ClosestPointTo(target);
            const double dd = d1 * d1;
            // A zero derivative gives no direction to step in and would divide by zero below.
            if (dd <= 0.0) break;
            const double nw = std::clamp(w + (d1 * (X - C)) / dd, ks.range.Min(), ks.range.Max());
            ON_3dPoint C2;
            ON_3dVector e1, e2;
            if (!trim.Ev2Der(nw, C2, e1, e2)) break;
            C2.z = 0.0;
            const double nd = C2.DistanceTo(target);
            // Only strictly closer points are accepted, so dist falls with every round and the
            // loop cannot circle.
            if (!(nd < dist)) break;
            // Measured before w is overwritten: a step below the tolerance is still taken if it
            // comes closer, but it is the last one.
            const bool moved = std::fabs(nw - w) >= same_point_tol;
            w = nw;
            C = C2;
            d1 = e1;
            d2 = e2;
            dist = nd;
            if (!moved) break;
        }
        // t is written only on an improvement, so it keeps the caller's value when no span could
        // be evaluated and the result is false.
        if (dist < best) {
            best = dist;
            t = w;
            found = true;
        }
    }
    return found;
}
