// Curve/curve intersection: paired subdivision, closed-form straight pairs, two-sided Newton,
// overlap sampling and merging.
#include "intersect/intersect_common.h"

#include <zu/log.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace ns_intersect;

namespace {

// The most pairs of pieces a level of the subdivision may hold.
constexpr size_t kMaxCurvePairs = 16384;

// In tolerances, the least size of a stretch two curves share as trims of each other that is met
// as an overlap at once: its pieces are cut a few levels before they come below the tolerance.
constexpr double kSharedStretch = 64.0;

// A piece of a few tolerances whose ends lie apart is not cut again: cut below the tolerance,
// its pieces' ends count as one point each (a pair of them is solved as a point), and curves
// running together along a short stretch (two arcs of one rim sharing a few hundredths) met as
// hundreds of points instead of one overlap, each a joint of the loops cut there.
bool small_piece(const Subcurve &piece, double tol) {
    if (!(piece.m_bbox.Diagonal().Length() < 4.0 * tol)) return false;
    const ON_Curve &c = *piece.m_crv;
    return c.PointAt(piece.m_dom.Min()).DistanceTo(c.PointAt(piece.m_dom.Max())) >= tol;
}

struct CurvePair {
    Subcurve *a;
    Subcurve *b;
};

ON_X_EVENT ccx_point(const ON_3dPoint &pa, const ON_3dPoint &pb, double ta, double tb) {
    ON_X_EVENT ev;
    ev.m_type = ON_X_EVENT::ccx_point;
    ev.m_A[0] = ev.m_A[1] = pa;
    ev.m_B[0] = ev.m_B[1] = pb;
    ev.m_a[0] = ev.m_a[1] = ta;
    ev.m_b[0] = ev.m_b[1] = tb;
    return ev;
}

void set_b_range(ON_X_EVENT &ev, double b0, double b1) {
    ev.m_b[0] = ev.m_b[2] = std::min(b0, b1);
    ev.m_b[1] = ev.m_b[3] = std::max(b0, b1);
}

// The overlap of A and B from A(a0)/B(b0) to A(a1)/B(b1), its ends in A's order.
ON_X_EVENT ccx_overlap(const ON_Curve &ca, const ON_Curve &cb, double a0, double b0, double a1, double b1) {
    if (a1 < a0) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    ON_X_EVENT ev;
    ev.m_type = ON_X_EVENT::ccx_overlap;
    ev.m_A[0] = ca.PointAt(a0);
    ev.m_A[1] = ca.PointAt(a1);
    ev.m_B[0] = cb.PointAt(b0);
    ev.m_B[1] = cb.PointAt(b1);
    ev.m_a[0] = a0;
    ev.m_a[1] = a1;
    set_b_range(ev, b0, b1);
    return ev;
}

// Newton's method on A(tA) = B(tB), two coordinate rows at a time. A start already within tol is
// refined too, so that a crossing lands where the curves meet rather than anywhere within the
// tolerance of it (the pieces' ends, a search step away); the refinement is kept only when it
// brings the curves closer without leaving the neighbourhood of the start.
void newton_curve_curve(double &ta, double &tb, const ON_Curve &a, const ON_Curve &b, double tol) {
    const double ta_start = ta, tb_start = tb;
    const ON_3dPoint pa_start = a.PointAt(ta), pb_start = b.PointAt(tb);
    const double d_start = pa_start.DistanceTo(pb_start);
    static const int rows[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 0; i < kMaxNewtonSteps; ++i) {
        ON_3dPoint pa, pb;
        ON_3dVector da, db;
        if (!a.Ev1Der(ta, pa, da) || !b.Ev1Der(tb, pb, db)) break;
        double dta = 0.0, dtb = 0.0;
        bool solved = false;
        for (const auto &r : rows) {
            const int i0 = r[0], i1 = r[1];
            const double det = da[i0] * -db[i1] - -db[i0] * da[i1];
            if (std::fabs(det) <= kZeroTol) continue;
            dta = ((pa[i0] - pb[i0]) * -db[i1] - -db[i0] * (pa[i1] - pb[i1])) / det;
            dtb = (da[i0] * (pa[i1] - pb[i1]) - (pa[i0] - pb[i0]) * da[i1]) / det;
            solved = true;
            break;
        }
        if (!solved) break;
        ta -= dta;
        tb -= dtb;
        if (!(std::fabs(dta) + std::fabs(dtb) > kZeroTol)) break;
    }
    ta = clamp_to(a.Domain(), ta);
    tb = clamp_to(b.Domain(), tb);
    if (d_start < tol && !std::isnan(ta) && !std::isnan(tb)) {
        const ON_3dPoint pa = a.PointAt(ta), pb = b.PointAt(tb);
        const double reach = 10.0 * tol;
        if (!(pa.DistanceTo(pb) < d_start) || pa.DistanceTo(pa_start) > reach || pb.DistanceTo(pb_start) > reach) {
            ta = ta_start;
            tb = tb_start;
        }
    }
}

}  // namespace

namespace ns_intersect {

void line_overlap_params(const ON_Line &la, const ON_Line &lb, double &sa0, double &sa1, double &sb0, double &sb1) {
    auto on = [](const ON_Line &line, const ON_3dPoint &p) {
        double s = 0.0;
        if (!line.ClosestPointTo(p, &s)) s = 0.0;
        return std::clamp(s, 0.0, 1.0);
    };
    sa0 = on(la, lb.from);
    sa1 = on(la, lb.to);
    sb0 = on(lb, la.from);
    sb1 = on(lb, la.to);
    if (sa0 > sa1) std::swap(sa0, sa1);
    if (sb0 > sb1) std::swap(sb0, sb1);
}

double segment_gap(const ON_Line &la, const ON_Line &lb, double tol) {
    double d = la.MinimumDistanceTo(lb);
    if (!(d < tol)) {
        d = std::min({d, la.from.DistanceTo(lb.from), la.from.DistanceTo(lb.to), la.to.DistanceTo(lb.from),
                      la.to.DistanceTo(lb.to)});
    }
    return d;
}

void keep_distinct_points(const ON_SimpleArray<ON_X_EVENT> &raw, double tol, ON_SimpleArray<ON_X_EVENT> &points,
                          ON_SimpleArray<ON_X_EVENT> &overlaps) {
    for (int i = 0; i < raw.Count(); ++i) {
        const ON_X_EVENT &ev = raw[i];
        if (ev.IsOverlapEvent()) {
            overlaps.Append(ev);
            continue;
        }
        bool duplicate = false;
        for (int j = 0; j < points.Count() && !duplicate; ++j) {
            const ON_X_EVENT &p = points[j];
            duplicate = ev.m_A[0].DistanceTo(p.m_A[0]) < tol && ev.m_A[1].DistanceTo(p.m_A[1]) < tol &&
                        ev.m_B[0].DistanceTo(p.m_B[0]) < tol && ev.m_B[1].DistanceTo(p.m_B[1]) < tol;
        }
        if (!duplicate) points.Append(ev);
    }
}

int compare_overlap_start(const ON_X_EVENT *a, const ON_X_EVENT *b) {
    if (a->m_a[0] < b->m_a[0]) return -1;
    if (a->m_a[0] > b->m_a[0]) return 1;
    return 0;
}

int append_points_outside(const ON_SimpleArray<ON_X_EVENT> &points, int first_new, double ta,
                          ON_SimpleArray<ON_X_EVENT> &x, std::vector<int> *appended) {
    const int before_points = x.Count();
    int count = 0;
    for (int i = 0; i < points.Count(); ++i) {
        const double t = points[i].m_a[0];
        bool inside = false;
        for (int j = first_new; j < before_points && !inside; ++j) inside = t > x[j].m_a[0] - ta && t < x[j].m_a[1] + ta;
        if (inside) continue;
        x.Append(points[i]);
        if (appended) appended->push_back(i);
        ++count;
    }
    return count;
}

}  // namespace ns_intersect

namespace {

// The distance from the point to the nearest point of the segment.
double segment_distance(const ON_Line &line, const ON_3dPoint &p) {
    double s = 0.0;
    if (!line.ClosestPointTo(p, &s)) s = 0.0;
    return line.PointAt(std::clamp(s, 0.0, 1.0)).DistanceTo(p);
}

// Whether the piece of the curve is a line: the whole curve, or a piece that is straight to
// round-off (a segment of a polyline).
bool straight_piece(const ON_Curve &c, const Subcurve &piece) {
    return piece.m_dom.Includes(c.Domain()) || (piece.m_crv && piece.m_crv->IsLinear(kZeroTol));
}

// The overlap of two lines over the stretches [sa0, sa1] of la and [sb0, sb1] of lb.
void overlap_of_lines(const ON_Line &la, const ON_Line &lb, const Subcurve *a, const Subcurve *b, double sa0,
                      double sa1, double sb0, double sb1, ON_SimpleArray<ON_X_EVENT> &raw) {
    ON_X_EVENT ev;
    ev.m_type = ON_X_EVENT::ccx_overlap;
    ev.m_A[0] = la.PointAt(sa0);
    ev.m_A[1] = la.PointAt(sa1);
    ev.m_B[0] = lb.PointAt(sb0);
    ev.m_B[1] = lb.PointAt(sb1);
    const double a0 = a->m_dom.ParameterAt(sa0), a1 = a->m_dom.ParameterAt(sa1);
    ev.m_a[0] = std::min(a0, a1);
    ev.m_a[1] = std::max(a0, a1);
    set_b_range(ev, b->m_dom.ParameterAt(sb0), b->m_dom.ParameterAt(sb1));
    raw.Append(ev);
}

void solve_linear_pair(const ON_Curve &ca, const ON_Curve &cb, const Subcurve *a, const Subcurve *b, double tol,
                       double ta_tol, ON_SimpleArray<ON_X_EVENT> &raw) {
    const ON_Line la(ca.PointAt(a->m_dom.Min()), ca.PointAt(a->m_dom.Max()));
    const ON_Line lb(cb.PointAt(b->m_dom.Min()), cb.PointAt(b->m_dom.Max()));
    if (la.Direction().IsParallelTo(lb.Direction(), kParallelAngle)) {
        if (!(segment_gap(la, lb, tol) < tol)) return;
        double sa0, sa1, sb0, sb1;
        line_overlap_params(la, lb, sa0, sa1, sb0, sb1);
        if (std::fabs(sa1 - sa0) < ta_tol) {
            raw.Append(ccx_point(la.PointAt(sa0), lb.PointAt(sb0), a->m_dom.ParameterAt(sa0),
                                 b->m_dom.ParameterAt(sb0)));
            return;
        }
        // Two lines within the parallel angle overlap where both ends of the stretch they share
        // lie within the tolerance of the other; lines that part by more along it (a rib's side
        // 0.007 rad off a plate's, 0.004 apart at one end) cross at a point, or meet nowhere.
        // Straight pieces of curved curves overlap as before: tiny, they part by little. A
        // segment of a polyline (a chain of intersection lines) is a line of its own.
        const bool lines = straight_piece(ca, *a) && straight_piece(cb, *b);
        if (!lines || (segment_distance(lb, la.PointAt(sa0)) < tol && segment_distance(lb, la.PointAt(sa1)) < tol)) {
            overlap_of_lines(la, lb, a, b, sa0, sa1, sb0, sb1, raw);
            return;
        }
    }
    double sa = 0.0, sb = 0.0;
    if (!ON_IntersectLineLine(la, lb, &sa, &sb, tol, true)) return;
    // Pieces of a curved curve are straight only when they are tiny (an arc of a millimetre
    // crossed by a ray), and then every piece within the tolerance of the other curve meets
    // it here at its nearest end: one crossing came as points spread over twice the tolerance,
    // kept as two, and a point in a sliver of a face was found on neither side of its arc.
    // Newton's method on the whole curves takes each onto the crossing itself; where the curves
    // only come within the tolerance (an end short of the other curve) it keeps the point.
    const double ta_start = a->m_dom.ParameterAt(sa), tb_start = b->m_dom.ParameterAt(sb);
    double ta = ta_start, tb = tb_start;
    if (!a->m_dom.Includes(ca.Domain()) || !b->m_dom.Includes(cb.Domain())) {
        newton_curve_curve(ta, tb, ca, cb, tol);
        if (std::isnan(ta) || std::isnan(tb)) ta = ta_start, tb = tb_start;
    }
    if (ta == ta_start && tb == tb_start)
        raw.Append(ccx_point(la.PointAt(sa), lb.PointAt(sb), ta, tb));
    else
        raw.Append(ccx_point(ca.PointAt(ta), cb.PointAt(tb), ta, tb));
}

// The tree of the whole of curve B that the overlap samples of every pair search. One tree for
// all samples finds what a tree of their own would (the splits are the same wherever they are
// made) without cutting the curve again for each of them, which made up nearly all the time of
// curves that share long stretches. When no tree can be built the samples search without one.
class SampleTree {
public:
    SampleTree(const ON_Curve &curve, Subcurve *whole) : curve_(curve), whole_(whole) {}
    Subcurve *get() {
        if (whole_ || failed_) return whole_;
        try {
            own_.reset(make_subcurve_root(curve_, nullptr));
            whole_ = own_.get();
        } catch (const std::bad_alloc &) {
            failed_ = true;
        }
        return whole_;
    }

private:
    const ON_Curve &curve_;
    Subcurve *whole_;
    std::unique_ptr<Subcurve> own_;
    bool failed_ = false;
};

// The parameter of the curve's point nearest p, from t, within the domain, and its distance.
double project_onto(const ON_Curve &c, const ON_Interval &dom, const ON_3dPoint &p, double t, double &dist) {
    t = clamp_to(dom, curve_closest_newton(c, p, t));
    dist = std::isnan(t) ? std::numeric_limits<double>::max() : c.PointAt(t).DistanceTo(p);
    return t;
}

void solve_general_pair(const ON_Curve &ca, const ON_Curve &cb, const Subcurve *a, const Subcurve *b, double tol,
                        double overlap_tol, SampleTree &samples, ON_SimpleArray<ON_X_EVENT> &raw) {
    double ta0 = a->m_dom.Min(), tb0 = b->m_dom.Min();
    double ta1 = a->m_dom.Max(), tb1 = b->m_dom.Max();
    // Pieces that run against each other start A's ends from B's opposite ends, so that a
    // stretch the curves share the other way round is found as an overlap too.
    const double straight = ca.PointAt(ta0).DistanceTo(cb.PointAt(tb0)) + ca.PointAt(ta1).DistanceTo(cb.PointAt(tb1));
    const double crossed = ca.PointAt(ta0).DistanceTo(cb.PointAt(tb1)) + ca.PointAt(ta1).DistanceTo(cb.PointAt(tb0));
    if (crossed < straight) std::swap(tb0, tb1);
    newton_curve_curve(ta0, tb0, ca, cb, tol);
    newton_curve_curve(ta1, tb1, ca, cb, tol);
    if (std::isnan(ta0) || std::isnan(tb0)) {
        std::swap(ta0, ta1);
        std::swap(tb0, tb1);
    }
    if (std::isnan(ta0) || std::isnan(tb0)) return;
    const ON_3dPoint pa0 = ca.PointAt(ta0), pb0 = cb.PointAt(tb0);
    const ON_3dPoint pa1 = ca.PointAt(ta1), pb1 = cb.PointAt(tb1);
    const bool second_ok = !std::isnan(ta1) && !std::isnan(tb1);
    const bool distinct = second_ok && (pa0.DistanceTo(pa1) >= tol || pb0.DistanceTo(pb1) >= tol);
    if (!distinct) {
        if (pa0.DistanceTo(pb0) < tol) raw.Append(ccx_point(pa0, pb0, ta0, tb0));
        return;
    }
    const bool meet0 = pa0.DistanceTo(pb0) < tol, meet1 = pa1.DistanceTo(pb1) < tol;
    // Whether the curves run together, within `within`, from A(s0)/B(u0) to A(s1)/B(u1).
    const auto shared = [&](double s0, double u0, double s1, double u1, double within) {
        for (int i = 1; i <= 15; ++i) {
            const ON_3dPoint p = ca.PointAt(s0 + (s1 - s0) * i / 16.0);
            // Along a shared stretch Newton's method from the matching place on B finds the point
            // at once; the full search decides only the samples it does not settle.
            const double t = curve_closest_newton(cb, p, u0 + (u1 - u0) * i / 16.0);
            if (!std::isnan(t) && cb.PointAt(clamp_to(cb.Domain(), t)).DistanceTo(p) < within) continue;
            ON_ClassArray<ON_PX_EVENT> px;
            if (!ON_Intersect(p, cb, px, within, nullptr, samples.get())) return false;
        }
        return true;
    };
    double ea[2] = {ta0, ta1}, eb[2] = {tb0, tb1};
    bool overlap = meet0 && meet1 && shared(ta0, tb0, ta1, tb1, overlap_tol);
    // Along a stretch both curves share, Newton's method cannot move an end along them: where
    // one piece ends inside the other (a piece of B from where B starts, within a longer piece
    // of A), the end of the pair that meets nothing is the end of a piece lying on the other
    // curve, the one nearest it that is not the end that meets. Only curves that lie on each
    // other far within the tolerance are taken so: two crossing at a shallow angle stay within
    // it along a stretch, and meet at one point.
    const double on = 1e-2 * tol;
    if (meet0 != meet1) {
        const int k = meet0 ? 1 : 0;
        const ON_3dPoint met = ca.PointAt(ea[1 - k]), off = ca.PointAt(ea[k]);
        double best = std::numeric_limits<double>::max(), sa = ea[k], sb = eb[k];
        const auto consider = [&](const ON_3dPoint &p, double s, double u, double d) {
            if (!(d < on) || p.DistanceTo(met) < tol || p.DistanceTo(off) >= best) return;
            best = p.DistanceTo(off), sa = s, sb = u;
        };
        for (const double s : {a->m_dom.Min(), a->m_dom.Max()}) {
            double d = 0.0;
            const ON_3dPoint p = ca.PointAt(s);
            const double u = project_onto(cb, b->m_dom, p, eb[k], d);
            consider(p, s, u, d);
        }
        for (const double u : {b->m_dom.Min(), b->m_dom.Max()}) {
            double d = 0.0;
            const double s = project_onto(ca, a->m_dom, cb.PointAt(u), ea[k], d);
            consider(ca.PointAt(s), s, u, d);
        }
        if (best < std::numeric_limits<double>::max() &&
            shared(k ? ea[0] : sa, k ? eb[0] : sb, k ? sa : ea[1], k ? sb : eb[1], on)) {
            ea[k] = sa;
            eb[k] = sb;
            overlap = true;
        }
    }
    if (!overlap) {
        if (meet0) raw.Append(ccx_point(pa0, pb0, ta0, tb0));
        if (meet1) raw.Append(ccx_point(pa1, pb1, ta1, tb1));
        return;
    }
    raw.Append(ccx_overlap(ca, cb, ea[0], eb[0], ea[1], eb[1]));
}

// Where one curve of the pair ends along a stretch both share. The pieces of an overlap start and
// stop at the ends of subdivision pieces, which lie up to a piece's length from the end of the
// shared stretch (where the first of the two curves ends), and Newton's method cannot move
// them along curves that coincide. The end of the shared stretch is where one curve ends on the
// other: each end of the overlap moves to the end of A or of B near it that lies on the other
// curve, when the curves coincide up to there.
struct OverlapEnds {
    const ON_Curve &ca, &cb;
    ON_Interval da, db;
    double tol, ta_tol, tb_tol;

    // The curves stay within the tolerance of each other between A(ta0)/B(tb0) and A(ta1)/B(tb1).
    bool coincide(double ta0, double tb0, double ta1, double tb1) const {
        for (int i = 1; i < 8; ++i) {
            const double ta = ta0 + (ta1 - ta0) * i / 8.0, tb = tb0 + (tb1 - tb0) * i / 8.0;
            double d = 0.0;
            project_onto(cb, db, ca.PointAt(ta), tb, d);
            if (!(d < tol)) return false;
        }
        return true;
    }

    // Moves the end (ta, tb) of an overlap, whose other end is (ta_far, tb_far), onto the end of
    // the shared stretch it stands for, when one can be told.
    void snap(double &ta, double &tb, double ta_far, double tb_far) const {
        // The ends of A and B on this side of the overlap.
        const double a_end = ta < ta_far ? da.Min() : da.Max();
        const double b_end = tb < tb_far ? db.Min() : db.Max();
        const ON_3dPoint pa = ca.PointAt(ta);
        double dist = 0.0;
        if (std::fabs(ta - a_end) <= kZeroTol) {
            const double t = project_onto(cb, db, ca.PointAt(a_end), tb, dist);
            if (dist < tol) ta = a_end, tb = t;
            return;
        }
        if (std::fabs(tb - b_end) <= kZeroTol) {
            const double t = project_onto(ca, da, cb.PointAt(b_end), ta, dist);
            if (dist < tol) ta = t, tb = b_end;
            return;
        }
        // Neither curve ends here yet: the nearer of their ends beyond that lies on the other one.
        const double reach = std::max(16.0 * tol, 0.05 * std::min(ca.BoundingBox().Diagonal().Length(),
                                                                    cb.BoundingBox().Diagonal().Length()));
        double best_ta = ta, best_tb = tb, best = std::numeric_limits<double>::max();
        auto consider = [&](double cand_ta, double cand_tb, double d) {
            if (!(d < tol)) return;
            const double away = ca.PointAt(cand_ta).DistanceTo(pa);
            const bool outward_a = ta < ta_far ? cand_ta <= ta + ta_tol : cand_ta >= ta - ta_tol;
            const bool outward_b = tb < tb_far ? cand_tb <= tb + tb_tol : cand_tb >= tb - tb_tol;
            if (!outward_a || !outward_b || away > reach || away >= best) return;
            if (!coincide(ta, tb, cand_ta, cand_tb)) return;
            best = away, best_ta = cand_ta, best_tb = cand_tb;
        };
        const double tb_a = project_onto(cb, db, ca.PointAt(a_end), tb, dist);
        consider(a_end, tb_a, dist);
        const double ta_b = project_onto(ca, da, cb.PointAt(b_end), ta, dist);
        consider(ta_b, b_end, dist);
        ta = best_ta;
        tb = best_tb;
    }

    void apply(ON_X_EVENT &ev) const {
        // Which end of B's range goes with A's start.
        const bool same = ca.PointAt(ev.m_a[0]).DistanceTo(cb.PointAt(ev.m_b[0])) <=
                          ca.PointAt(ev.m_a[0]).DistanceTo(cb.PointAt(ev.m_b[1]));
        double a0 = ev.m_a[0], a1 = ev.m_a[1];
        double b0 = same ? ev.m_b[0] : ev.m_b[1], b1 = same ? ev.m_b[1] : ev.m_b[0];
        if (!(a1 - a0 > ta_tol)) return;
        snap(a0, b0, a1, b1);
        snap(a1, b1, a0, b0);
        if (!(a1 > a0)) return;
        ev.m_a[0] = a0;
        ev.m_a[1] = a1;
        set_b_range(ev, b0, b1);
    }
};

// The parameter of the curve at p when p lies within tol of it, else unset.
double param_on(const ON_Curve &c, const ON_3dPoint &p, double tol) {
    ON_ClassArray<ON_PX_EVENT> px;
    if (!ON_Intersect(p, c, px, tol) || px.Count() == 0) return ON_UNSET_VALUE;
    return px[0].m_paramB.x;
}

// The circle a curve runs along, when it is one: three of its points fix the circle, and a dozen
// more lie on it to within a rounding of its size (a fitted curve is off by far more).
struct ExactCircle {
    ON_3dPoint centre;
    ON_3dVector normal;
    double radius = 0.0;
};

// The circle of a curve known not to be straight (not linear within 1e-9).
bool exact_circle_of_bent(const ON_Curve &c, ExactCircle &circle) {
    const ON_Interval d = c.Domain();
    const ON_3dPoint p0 = c.PointAt(d.ParameterAt(0.1)), p1 = c.PointAt(d.ParameterAt(0.5)),
                     p2 = c.PointAt(d.ParameterAt(0.9));
    const ON_3dVector a = p0 - p2, b = p1 - p2, n = ON_CrossProduct(a, b);
    const double nn = n.LengthSquared();
    if (!(nn > 1e-24)) return false;
    circle.centre = p2 + ON_CrossProduct(a.LengthSquared() * b - b.LengthSquared() * a, n) / (2.0 * nn);
    circle.radius = circle.centre.DistanceTo(p0);
    circle.normal = n / std::sqrt(nn);
    const double within = 1e-9 * (1.0 + circle.radius);
    for (int i = 0; i <= 12; ++i) {
        const ON_3dVector v = c.PointAt(d.ParameterAt(i / 12.0)) - circle.centre;
        if (std::fabs(v.Length() - circle.radius) > within || std::fabs(v * circle.normal) > within) return false;
    }
    return true;
}

// A straight curve and a circle in one plane whose gap is within the tolerance where they come
// nearest: they touch there at one point, found in closed form. Subdivided, they stay within
// the tolerance of each other over a stretch (0.02 long for a circle of radius 0.5 at 1e-4),
// taken as an overlap that cut the circle short of the line on both sides, and a face whose
// edge a cylinder's section touches lost the piece between. False, with nothing appended,
// when the curves are not such a pair or the touching point is off either curve.
// a_line and b_line tell which curves are straight (linear within 1e-9).
bool line_touching_circle(const ON_Curve &ca, const ON_Curve &cb, bool a_line, bool b_line, double tol,
                          ON_SimpleArray<ON_X_EVENT> &x) {
    if (a_line == b_line) return false;
    const ON_Curve &lc = a_line ? ca : cb, &cc = a_line ? cb : ca;
    ExactCircle circle;
    if (!exact_circle_of_bent(cc, circle)) return false;
    const ON_3dPoint l0 = lc.PointAtStart(), l1 = lc.PointAtEnd();
    ON_3dVector dir = l1 - l0;
    const double length = dir.Length();
    if (!(length > tol)) return false;
    dir = dir / length;
    if (std::fabs(dir * circle.normal) > 1e-9 || std::fabs((l0 - circle.centre) * circle.normal) > tol) return false;
    const double s = (circle.centre - l0) * dir;
    const ON_3dPoint foot = l0 + s * dir;
    ON_3dVector out = foot - circle.centre;
    out = out - (out * circle.normal) * circle.normal;
    const double gap = out.Length();
    if (!(gap > 0.5 * circle.radius) || std::fabs(gap - circle.radius) > tol) return false;
    if (s < -tol || s > length + tol) return false;
    const ON_3dPoint touch = circle.centre + (circle.radius / gap) * out;
    const double t_circle = param_on(cc, touch, tol), t_line = param_on(lc, foot, tol);
    if (t_circle == ON_UNSET_VALUE || t_line == ON_UNSET_VALUE) return false;
    const ON_3dPoint on_line = lc.PointAt(t_line), on_circle = cc.PointAt(t_circle);
    x.Append(a_line ? ccx_point(on_line, on_circle, t_line, t_circle) : ccx_point(on_circle, on_line, t_circle, t_line));
    return true;
}

// Two circles in one plane, of other centres, meet where their equations say: at one point
// where they touch within the tolerance, at the two crossings otherwise, each kept where it
// lies on both curves (arcs of the circles). Subdivided, circles crossing at a shallow angle
// (discs whose rims all but touch) ran within the tolerance of each other over a stretch
// whose ends, taken as the crossings, lay off where the other curve's pieces ended. False,
// with nothing appended, when the curves are not two such circles.
bool circles_meeting(const ON_Curve &ca, const ON_Curve &cb, bool a_line, bool b_line, double tol,
                     ON_SimpleArray<ON_X_EVENT> &x) {
    ExactCircle c1, c2;
    if (a_line || b_line || !exact_circle_of_bent(ca, c1) || !exact_circle_of_bent(cb, c2)) return false;
    if (ON_CrossProduct(c1.normal, c2.normal).Length() > 1e-9 || std::fabs((c2.centre - c1.centre) * c1.normal) > tol)
        return false;
    ON_3dVector e = c2.centre - c1.centre;
    e = e - (e * c1.normal) * c1.normal;
    const double d = e.Length(), r1 = c1.radius, r2 = c2.radius;
    if (!(d > tol)) return false;
    e = e / d;
    std::vector<ON_3dPoint> at;
    if (std::fabs(d - (r1 + r2)) <= tol) {
        at.push_back(c1.centre + r1 * e);
    } else if (std::fabs(d - std::fabs(r1 - r2)) <= tol) {
        at.push_back(c1.centre + (r1 >= r2 ? r1 : -r1) * e);
    } else if (d < r1 + r2 && d > std::fabs(r1 - r2)) {
        const double a = (r1 * r1 - r2 * r2 + d * d) / (2 * d), h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
        const ON_3dVector f = ON_CrossProduct(c1.normal, e);
        at.push_back(c1.centre + a * e + h * f);
        at.push_back(c1.centre + a * e - h * f);
    }
    for (const ON_3dPoint &p : at) {
        const double ta = param_on(ca, p, tol), tb = param_on(cb, p, tol);
        if (ta == ON_UNSET_VALUE || tb == ON_UNSET_VALUE) continue;
        x.Append(ccx_point(ca.PointAt(ta), cb.PointAt(tb), ta, tb));
    }
    return true;
}

// A point where the curves meet within the tolerance but not exactly, moved onto an end of
// either curve that lies on the other curve, far nearer it than the point's two places lie to
// each other. Curves that run on from each other along one circle (two arcs of a rim cut at its
// seam) meet only at their shared end, but Newton's method slides along them, and the point was
// clamped to one end and left up to the tolerance short of the other's: the loop cut there lost
// that stretch of its arc and left its trims open. An end only about as near the other curve as
// the point (a line ending just short of where an arc crosses its extension) stays apart: moved
// there, the meeting went to the arc's end past the line's, and a sliver's corner was lost.
void snap_point_to_ends(ON_X_EVENT &ev, const ON_Curve &ca, const ON_Curve &cb, const ON_Interval &da,
                        const ON_Interval &db, double tol) {
    double ta = ev.m_a[0], tb = ev.m_b[0];
    const ON_3dPoint pa = ca.PointAt(ta), pb = cb.PointAt(tb);
    const double gap = pa.DistanceTo(pb);
    if (!(gap > kZeroTol) || !(gap < tol)) return;
    double best = 0.1 * gap;
    double best_ta = ta, best_tb = tb;
    // Tries the ends of `from` near its point `p` against the curve `onto`; `swap` when `from`
    // is curve B.
    auto try_ends = [&](const ON_Curve &from, const ON_Interval &dfrom, const ON_3dPoint &p, const ON_Curve &onto,
                        const ON_Interval &donto, double t_onto, bool swap) {
        for (const double end : {dfrom.Min(), dfrom.Max()}) {
            const ON_3dPoint q = from.PointAt(end);
            if (q.DistanceTo(p) > 4.0 * tol) continue;
            double d = 0.0;
            const double t = project_onto(onto, donto, q, t_onto, d);
            if (!(d < best)) continue;
            best = d;
            best_ta = swap ? t : end;
            best_tb = swap ? end : t;
        }
    };
    try_ends(ca, da, pa, cb, db, tb, false);
    try_ends(cb, db, pb, ca, da, ta, true);
    if (best_ta == ta && best_tb == tb) return;
    ev = ccx_point(ca.PointAt(best_ta), cb.PointAt(best_tb), best_ta, best_tb);
}

// Points and overlaps one after another along curves that coincide between them (a fitted curve
// and a piece of it, met as an overlap over some spans and as a point at each joint of others)
// are one overlap: left as points, each joint closer to the next than the tolerance was a
// crossing of its own, and the loops cut there no longer matched along the shared stretch.
// Moves such runs, of two or more events at least one of them a point and spanning the
// tolerance, from `points` into `overlaps`.
void join_runs_into_overlaps(ON_SimpleArray<ON_X_EVENT> &points, ON_SimpleArray<ON_X_EVENT> &overlaps,
                             const ON_Curve &ca, const ON_Curve &cb, double tol, double overlap_tol, double tb_tol) {
    if (points.Count() == 0 || points.Count() + overlaps.Count() < 2) return;
    struct Item {
        double a0, a1, b0, b1;  // B's parameters at A's two ends
        int point;              // index in points, or -1 for an overlap
        int overlap;            // index in overlaps, or -1 for a point
    };
    std::vector<Item> items;
    for (int i = 0; i < points.Count(); ++i)
        items.push_back({points[i].m_a[0], points[i].m_a[0], points[i].m_b[0], points[i].m_b[0], i, -1});
    for (int i = 0; i < overlaps.Count(); ++i) {
        const ON_X_EVENT &ev = overlaps[i];
        const bool forward =
            cb.PointAt(ev.m_b[0]).DistanceTo(ev.m_B[0]) <= cb.PointAt(ev.m_b[1]).DistanceTo(ev.m_B[0]);
        items.push_back({ev.m_a[0], ev.m_a[1], forward ? ev.m_b[0] : ev.m_b[1], forward ? ev.m_b[1] : ev.m_b[0], -1, i});
    }
    std::sort(items.begin(), items.end(), [](const Item &x, const Item &y) { return x.a0 < y.a0; });
    // Whether the curves coincide from A(a0)/B(b0) to A(a1)/B(b1).
    auto coincide = [&](double a0, double b0, double a1, double b1) {
        if (a1 < a0) return false;
        for (int k = 1; k <= 8; ++k) {
            const ON_3dPoint p = ca.PointAt(a0 + (a1 - a0) * k / 9.0);
            const double t = curve_closest_newton(cb, p, b0 + (b1 - b0) * k / 9.0);
            if (std::isnan(t) || t < std::min(b0, b1) - tb_tol || t > std::max(b0, b1) + tb_tol ||
                cb.PointAt(clamp_to(cb.Domain(), t)).DistanceTo(p) >= overlap_tol)
                return false;
        }
        return true;
    };
    std::vector<bool> drop_point(static_cast<size_t>(points.Count()), false);
    std::vector<bool> drop_overlap(static_cast<size_t>(overlaps.Count()), false);
    ON_SimpleArray<ON_X_EVENT> joined;
    for (size_t i = 0; i < items.size();) {
        size_t j = i;
        bool any_point = items[i].point >= 0;
        while (j + 1 < items.size() && coincide(items[j].a1, items[j].b1, items[j + 1].a0, items[j + 1].b0)) {
            ++j;
            any_point = any_point || items[j].point >= 0;
        }
        const Item &first = items[i], &last = items[j];
        if (j > i && any_point && ca.PointAt(first.a0).DistanceTo(ca.PointAt(last.a1)) >= tol) {
            joined.Append(ccx_overlap(ca, cb, first.a0, first.b0, last.a1, last.b1));
            for (size_t k = i; k <= j; ++k) {
                if (items[k].point >= 0) drop_point[static_cast<size_t>(items[k].point)] = true;
                if (items[k].overlap >= 0) drop_overlap[static_cast<size_t>(items[k].overlap)] = true;
            }
        }
        i = j + 1;
    }
    if (joined.Count() == 0) return;
    ON_SimpleArray<ON_X_EVENT> kept_points, kept_overlaps;
    for (int i = 0; i < points.Count(); ++i)
        if (!drop_point[static_cast<size_t>(i)]) kept_points.Append(points[i]);
    for (int i = 0; i < overlaps.Count(); ++i)
        if (!drop_overlap[static_cast<size_t>(i)]) kept_overlaps.Append(overlaps[i]);
    for (int i = 0; i < joined.Count(); ++i) kept_overlaps.Append(joined[i]);
    points = kept_points;
    overlaps = kept_overlaps;
}

// Joins overlaps whose A intervals touch and whose B ranges meet; appends the merged ones with
// their ends moved onto the ends of the shared stretches.
void merge_curve_overlaps(ON_SimpleArray<ON_X_EVENT> &overlaps, const ON_Curve &ca, const ON_Curve &cb, double ta_tol,
                          double tb_tol, const OverlapEnds &ends, ON_SimpleArray<ON_X_EVENT> &x) {
    if (overlaps.Count() == 0) return;
    if (overlaps.Count() > 1) overlaps.QuickSort(compare_overlap_start);
    auto finish = [&](ON_X_EVENT ev) {
        ends.apply(ev);
        ev.m_A[0] = ca.PointAt(ev.m_a[0]);
        ev.m_A[1] = ca.PointAt(ev.m_a[1]);
        ev.m_B[0] = cb.PointAt(ev.m_b[0]);
        ev.m_B[1] = cb.PointAt(ev.m_b[1]);
        x.Append(ev);
    };
    ON_X_EVENT current = overlaps[0];
    for (int i = 1; i < overlaps.Count(); ++i) {
        const ON_X_EVENT &next = overlaps[i];
        if (next.m_a[0] - ta_tol > current.m_a[1]) {
            finish(current);
            current = next;
        } else if (next.m_a[0] < current.m_a[1] + ta_tol) {
            ON_Interval range(next.m_b[0], next.m_b[1]);
            range.MakeIncreasing();
            range.Set(range.Min() - tb_tol, range.Max() + tb_tol);
            if (range.Intersection(ON_Interval(current.m_b[0], current.m_b[1]))) {
                current.m_a[1] = std::max(current.m_a[1], next.m_a[1]);
                current.m_b[0] = std::min(current.m_b[0], next.m_b[0]);
                current.m_b[1] = std::max(current.m_b[1], next.m_b[1]);
            }
        }
    }
    finish(current);
}

// A piece of a curve as the far-apart test sees it: its box, holding it (a NURBS curve's box
// holds its control points), and for a straight line its ends.
struct CurvePiece {
    ON_BoundingBox box;
    bool segment = false;
    ON_3dPoint from, to;
    // A NURBS piece, whose control points' hull holds it when its weights are all positive.
    const ON_NurbsCurve *nurbs = nullptr;
};

// The pieces of at most kMaxPieces of a curve, kept without taking memory: the far-apart test
// runs on every pair of curves intersected.
constexpr int kMaxPieces = 8;
struct CurvePieces {
    CurvePiece piece[kMaxPieces];
    int count = 0;
};

// Adds the pieces of the curve: each segment of a poly-curve, or the curve itself. False when
// there are more than kMaxPieces.
bool curve_pieces(const ON_Curve &c, CurvePieces &pieces) {
    if (const ON_PolyCurve *pc = ON_PolyCurve::Cast(&c)) {
        for (int i = 0; i < pc->Count(); ++i)
            if (const ON_Curve *seg = pc->SegmentCurve(i); seg && !curve_pieces(*seg, pieces)) return false;
        return true;
    }
    if (pieces.count == kMaxPieces) return false;
    CurvePiece &p = pieces.piece[pieces.count++];
    p.box = c.BoundingBox();
    if (const ON_LineCurve *lc = ON_LineCurve::Cast(&c)) {
        p.segment = true;
        p.from = lc->m_line.from;
        p.to = lc->m_line.to;
    } else {
        p.nurbs = ON_NurbsCurve::Cast(&c);
    }
    return true;
}

// Whether a plane along the segment and one of the axes leaves a point set wholly on one side
// of it, farther than `gap`: `span(n)` gives the least and greatest of (q - from) · n over the
// set's points q. The planes along the segment and each axis are the separating planes of a
// segment and a box (or a hull) that the axes themselves do not give.
template <class Span>
bool clear_of_planes_along(const ON_3dPoint &from, const ON_3dPoint &to, double gap, const Span &span) {
    const ON_3dVector d = to - from;
    for (int i = 0; i < 3; ++i) {
        ON_3dVector e(0, 0, 0);
        e[i] = 1.0;
        const ON_3dVector n = cross_product(d, e);
        const double len = n.Length();
        if (!(len > 0.0)) continue;
        const auto [lo, hi] = span(n);
        if (lo > gap * len || hi < -gap * len) return true;
    }
    return false;
}

// The same for the control points of a NURBS piece whose weights are all positive, whose hull
// holds it; false for any other piece.
bool segment_clear_of_hull(const CurvePiece &s, const CurvePiece &other, double gap) {
    const ON_NurbsCurve *nc = other.nurbs;
    if (!nc || nc->CVCount() < 1) return false;
    for (int i = 0; nc->IsRational() && i < nc->CVCount(); ++i)
        if (!(nc->Weight(i) > 0.0)) return false;
    return clear_of_planes_along(s.from, s.to, gap, [&](const ON_3dVector &n) {
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (int i = 0; i < nc->CVCount(); ++i) {
            ON_3dPoint q;
            if (!nc->GetCV(i, q)) return std::pair{-HUGE_VAL, HUGE_VAL};
            const double h = (q - s.from) * n;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        return std::pair{lo, hi};
    });
}

}  // namespace

bool ns_intersect::segment_clear_of_box(const ON_3dPoint &from, const ON_3dPoint &to, const ON_BoundingBox &box,
                                        double gap) {
    const ON_3dPoint c = box.Center();
    const ON_3dVector half = 0.5 * box.Diagonal();
    return clear_of_planes_along(from, to, gap, [&](const ON_3dVector &n) {
        const double mid = (c - from) * n;
        const double reach = std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z;
        return std::pair{mid - reach, mid + reach};
    });
}

namespace {

// Whether the piece of curve c is straight and lies farther than the tolerance from the box of
// the other curve's piece, so that no point of the two comes within the tolerance. A ray's box
// spans the loop it crosses: by boxes alone, every piece of a curved loop curve meets it.
bool straight_piece_clear(const ON_Curve &c, const Subcurve &piece, const Subcurve &other, double tol) {
    return piece.m_linear && segment_clear_of_box(c.PointAt(piece.m_dom.Min()), c.PointAt(piece.m_dom.Max()),
                                                  other.m_bbox, tol);
}

// Whether B passes through A's points to round-off at the same parameters times `sense`, at the
// n + 1 points that cut [t0, t1] into n equal steps; the points are added to `box` when given.
bool along_by_parameter(const ON_Curve &ca, const ON_Curve &cb, double sense, double t0, double t1, int n,
                        ON_BoundingBox *box = nullptr) {
    for (int i = 0; i <= n; ++i) {
        const double t = i == n ? t1 : t0 + (t1 - t0) * i / n;
        const ON_3dPoint p = ca.PointAt(t);
        if (!(p.DistanceTo(cb.PointAt(sense * t)) <= kZeroTol)) return false;
        if (box) box->Set(p, true);
    }
    return true;
}

// The same at five points of each span of curve c (A, or B when `on_b`) over its stretch in
// [t0, t1].
bool spans_along_by_parameter(const ON_Curve &ca, const ON_Curve &cb, double sense, double t0, double t1,
                              bool on_b) {
    const ON_Curve &c = on_b ? cb : ca;
    const int n = c.SpanCount();
    if (n < 1) return false;
    std::vector<double> knots(static_cast<size_t>(n) + 1);
    if (!c.GetSpanVector(knots.data())) return false;
    const double f = on_b ? sense : 1.0;
    for (int i = 0; i < n; ++i) {
        const double k0 = f * knots[i], k1 = f * knots[i + 1];
        const double s0 = std::max(t0, std::min(k0, k1)), s1 = std::min(t1, std::max(k0, k1));
        if (s0 < s1 && !along_by_parameter(ca, cb, sense, s0, s1, 4)) return false;
    }
    return true;
}

// Where one curve is a trim of the other, both at the same parameters (1) or one of them reversed,
// its parameters negated (-1), the stretch of A's parameters the two share: the domain of one
// lies in the other's, and the curves pass through the same points there, at 33 points and on
// every span of both (a trim whose end was moved onto a vertex, or with a short piece of its own,
// parts from the curve it was cut from only there). Else sense 0, and so for a stretch whose 33
// points span less than `least` (curves sharing a few tolerances meet at points).
struct TrimOfOther {
    double sense = 0.0;
    ON_Interval on_a;
};

TrimOfOther trim_of_other(const ON_Curve &ca, const ON_Interval &da, const ON_Curve &cb, const ON_Interval &db,
                          double least) {
    for (const double sense : {1.0, -1.0}) {
        const ON_Interval b_on_a(std::min(sense * db.Min(), sense * db.Max()),
                                 std::max(sense * db.Min(), sense * db.Max()));
        const ON_Interval *common = da.Includes(b_on_a) ? &b_on_a : b_on_a.Includes(da) ? &da : nullptr;
        if (!common || !(common->Length() > 0.0)) continue;
        const double t0 = common->Min(), t1 = common->Max();
        ON_BoundingBox box;
        if (along_by_parameter(ca, cb, sense, t0, t1, 32, &box) && box.Diagonal().Length() >= least &&
            spans_along_by_parameter(ca, cb, sense, t0, t1, false) &&
            spans_along_by_parameter(ca, cb, sense, t0, t1, true))
            return {sense, *common};
    }
    return {};
}

}  // namespace

// Whether no piece of one curve comes within twice the tolerance of a piece of the other, by
// their boxes and, for straight pieces, the planes along them: such curves have no point within
// the tolerance of each other, and every event lies where they do. A face's outer loop, whose
// box holds every hole of the face, mostly lies far from a curve inside it.
bool ns_intersect::curves_far_apart(const ON_Curve &ca, const ON_Curve &cb, double tol) {
    CurvePieces pieces_a, pieces_b;
    if (!curve_pieces(ca, pieces_a) || !curve_pieces(cb, pieces_b)) return false;
    const double gap = 2.0 * tol;
    for (int i = 0; i < pieces_a.count; ++i) {
        const CurvePiece &a = pieces_a.piece[i];
        if (!box_valid(a.box)) return false;
        const ON_BoundingBox near_a = grown(a.box, gap);
        for (int k = 0; k < pieces_b.count; ++k) {
            const CurvePiece &b = pieces_b.piece[k];
            if (!box_valid(b.box)) return false;
            if (!boxes_overlap(near_a, b.box)) continue;
            if (a.segment && (segment_clear_of_box(a.from, a.to, b.box, gap) || segment_clear_of_hull(a, b, gap)))
                continue;
            if (b.segment && (segment_clear_of_box(b.from, b.to, a.box, gap) || segment_clear_of_hull(b, a, gap)))
                continue;
            return false;
        }
    }
    return true;
}

int ON_Intersect(const ON_Curve *curveA, const ON_Curve *curveB, ON_SimpleArray<ON_X_EVENT> &x,
                 double intersection_tolerance, double overlap_tolerance, const ON_Interval *curveA_domain,
                 const ON_Interval *curveB_domain, Subcurve *treeA, Subcurve *treeB) {
    if (!curveA || !curveB) return 0;
    const ON_Curve &ca = *curveA, &cb = *curveB;
    const int original_count = x.Count();
    const double tol = intersection_tolerance > 0.0 ? intersection_tolerance : kDefaultTol;
    const double overlap_tol = overlap_tolerance >= tol ? overlap_tolerance : 2.0 * tol;
    report_domain(curveA_domain, ca.Domain(), "curveA_domain");
    report_domain(curveB_domain, cb.Domain(), "curveB_domain");
    if (curves_far_apart(ca, cb, tol)) return 0;

    // Curves that shrink to a point meet the other as an overlap of no length.
    const bool a_point = ca.BoundingBox().Diagonal().Length() < kZeroTol;
    const bool b_point = cb.BoundingBox().Diagonal().Length() < kZeroTol;
    if (a_point || b_point) {
        ON_ClassArray<ON_PX_EVENT> px;
        ON_X_EVENT ev;
        ev.m_type = ON_X_EVENT::ccx_overlap;
        if (a_point && b_point) {
            if (!ON_Intersect(ca.PointAtStart(), cb.PointAtStart(), px, tol)) return 0;
            ev.m_A[0] = ca.PointAtStart();
            ev.m_A[1] = ca.PointAtEnd();
            ev.m_B[0] = cb.PointAtStart();
            ev.m_B[1] = cb.PointAtEnd();
            ev.m_a[0] = ca.Domain()[0];
            ev.m_a[1] = ca.Domain()[1];
            set_b_range(ev, cb.Domain()[0], cb.Domain()[1]);
        } else if (a_point) {
            if (!ON_Intersect(ca.PointAtStart(), cb, px, tol)) return 0;
            ev.m_A[0] = ca.PointAtStart();
            ev.m_A[1] = ca.PointAtEnd();
            ev.m_B[0] = ev.m_B[1] = px[0].m_pointB;
            ev.m_a[0] = ca.Domain()[0];
            ev.m_a[1] = ca.Domain()[1];
            ev.m_b[0] = ev.m_b[1] = ev.m_b[2] = ev.m_b[3] = px[0].m_paramB.x;
        } else {
            if (!ON_Intersect(cb.PointAtStart(), ca, px, tol)) return 0;
            ev.m_A[0] = ev.m_A[1] = px[0].m_pointB;
            ev.m_B[0] = cb.PointAtStart();
            ev.m_B[1] = cb.PointAtEnd();
            ev.m_a[0] = ev.m_a[1] = px[0].m_paramB.x;
            set_b_range(ev, cb.Domain()[0], cb.Domain()[1]);
        }
        x.Append(ev);
        return 1;
    }

    if (!curveA_domain && !curveB_domain) {
        const bool a_line = ca.IsLinear(1e-9), b_line = cb.IsLinear(1e-9);
        if (line_touching_circle(ca, cb, a_line, b_line, tol, x) || circles_meeting(ca, cb, a_line, b_line, tol, x))
            return x.Count() - original_count;
    }

    const bool own_a = treeA == nullptr, own_b = treeB == nullptr;
    Subcurve *root_a = treeA, *root_b = treeB;
    try {
        if (own_a) root_a = make_subcurve_root(ca, curveA_domain);
        if (own_b) root_b = make_subcurve_root(cb, curveB_domain);
    } catch (const std::bad_alloc &e) {
        zu_log("%s", e.what());
        if (own_a) delete root_a;
        return 0;
    }

    const double ta_tol =
        param_tolerance(tol, (curveA_domain ? *curveA_domain : ca.Domain()).Length(), root_a->m_bbox);
    const double tb_tol =
        param_tolerance(tol, (curveB_domain ? *curveB_domain : cb.Domain()).Length(), root_b->m_bbox);

    const ON_Interval dom_a = curveA_domain ? *curveA_domain : ca.Domain();
    const ON_Interval dom_b = curveB_domain ? *curveB_domain : cb.Domain();
    ON_SimpleArray<ON_X_EVENT> raw, points, overlaps;
    // Curves that are trims of each other overlap over the stretch they share, when it is long,
    // and only pairs of pieces of A beyond it are cut further: pieces of coinciding curves stay
    // paired all along it to the last level, where each of hundreds of pairs is sampled to tell
    // the same overlap.
    const TrimOfOther trim = trim_of_other(ca, dom_a, cb, dom_b, kSharedStretch * tol);
    if (trim.sense != 0.0) {
        const double t0 = trim.on_a.Min(), t1 = trim.on_a.Max();
        raw.Append(ccx_overlap(ca, cb, t0, trim.sense * t0, t1, trim.sense * t1));
    }
    const auto shared = [&](const Subcurve *a) {
        return trim.sense != 0.0 && trim.on_a.Includes(a->m_dom);
    };
    std::vector<CurvePair> pairs;
    if (!shared(root_a) && boxes_meet(grown(root_a->m_bbox, tol), root_b->m_bbox))
        pairs.push_back({root_a, root_b});
    for (int level = 0; level < 9 && !pairs.empty(); ++level) {
        std::vector<CurvePair> next;
        for (const CurvePair &p : pairs) {
            std::vector<Subcurve *> side_a{p.a}, side_b{p.b};
            if (!p.a->m_linear && !small_piece(*p.a, tol) && p.a->Split() == 0) side_a = {p.a->m_kids[0], p.a->m_kids[1]};
            if (!p.b->m_linear && !small_piece(*p.b, tol) && p.b->Split() == 0) side_b = {p.b->m_kids[0], p.b->m_kids[1]};
            for (Subcurve *sa : side_a)
                for (Subcurve *sb : side_b)
                    if (!shared(sa) && boxes_meet(grown(sa->m_bbox, tol), sb->m_bbox) &&
                        !straight_piece_clear(ca, *sa, *sb, tol) && !straight_piece_clear(cb, *sb, *sa, tol))
                        next.push_back({sa, sb});
        }
        // Pieces smaller than the tolerance all stay within it of each other, so that each level
        // of curves that small holds four times the pairs of the level before: a level that would
        // hold more than kMaxCurvePairs is not taken, and the pairs before it are solved. Curves
        // that cross or coincide keep a few pairs per piece and never come near it.
        if (next.size() > kMaxCurvePairs) break;
        pairs.swap(next);
    }

    // A tree built here over the whole of B serves the samples as it is.
    SampleTree samples(cb, own_b && !curveB_domain ? root_b : nullptr);
    for (const CurvePair &p : pairs) {
        if (p.a->m_linear && p.b->m_linear)
            solve_linear_pair(ca, cb, p.a, p.b, tol, ta_tol, raw);
        else
            solve_general_pair(ca, cb, p.a, p.b, tol, overlap_tol, samples, raw);
    }
    for (int i = 0; i < raw.Count(); ++i)
        if (!raw[i].IsOverlapEvent()) snap_point_to_ends(raw[i], ca, cb, dom_a, dom_b, tol);
    keep_distinct_points(raw, tol, points, overlaps);
    join_runs_into_overlaps(points, overlaps, ca, cb, tol, overlap_tol, tb_tol);
    const OverlapEnds ends{ca, cb, dom_a, dom_b, tol, ta_tol, tb_tol};
    merge_curve_overlaps(overlaps, ca, cb, ta_tol, tb_tol, ends, x);
    append_points_outside(points, original_count, ta_tol, x, nullptr);

    if (own_a) delete root_a;
    if (own_b) delete root_b;
    return x.Count() - original_count;
}
