// Closed loops cut from a face's outer loop by an open chain: crossings are classified as the
// chain enters or leaves the face, the outer loop is cut at them, and crossings are paired with a
// stack while walking along the loop; each pair closes the loop part between them with the
// chain stretch, and what is left of the outer loop is one more loop.
#include <nurbsolid/boolean_eval.h>
#include <nurbsolid/loop2d.h>

#include <zu/log.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;  // 2^-32
constexpr double kBoolTol = 1e-4;

using Loop = ON_SimpleArray<ON_Curve *>;

int compare_values(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

void delete_curves(Loop &loop) {
    for (int i = 0; i < loop.Count(); ++i) delete loop[i];
    loop.Empty();
}

// The entries of the loop that are present, in order.
Loop without_nulls(const Loop &loop) {
    Loop out;
    for (int i = 0; i < loop.Count(); ++i)
        if (loop[i]) out.Append(loop[i]);
    return out;
}

// The parameter of the curve's point nearest p: the nearest of points spread along each span,
// narrowed by golden sections on either side of it. On a closed curve the sample at its start
// is the one at its end too, and both sides of each are narrowed: a point just short of the end
// is met there, not at the start.
double nearest_param(const ON_Curve &c, const ON_3dPoint &p) {
    const ON_Interval d = c.Domain();
    const int n = 64 * std::max(1, c.SpanCount());
    const auto at = [&](int i) { return d.ParameterAt(static_cast<double>(i) / n); };
    int best = 0;
    double best_d = c.PointAt(d[0]).DistanceTo(p);
    for (int i = 1; i <= n; ++i) {
        const double di = c.PointAt(at(i)).DistanceTo(p);
        if (di < best_d) best_d = di, best = i;
    }
    std::vector<int> around = {best};
    if (c.IsClosed() && (best == 0 || best == n)) around = {0, n};
    double t_best = at(best);
    for (const int b : around)
        for (const int side : {-1, 1}) {
            if (b + side < 0 || b + side > n) continue;
            double lo = std::min(at(b), at(b + side)), hi = std::max(at(b), at(b + side));
            for (int it = 0; it < 100 && hi - lo > 1e-15 * (1.0 + d.Length()); ++it) {
                const double x = lo + 0.381966 * (hi - lo), y = hi - 0.381966 * (hi - lo);
                if (c.PointAt(x).DistanceTo(p) < c.PointAt(y).DistanceTo(p))
                    hi = y;
                else
                    lo = x;
            }
            const double t = 0.5 * (lo + hi), dt = c.PointAt(t).DistanceTo(p);
            if (dt < best_d) best_d = dt, t_best = t;
        }
    return t_best;
}

bool point_inside(const ON_3dPoint &p, const Loop &outer) {
    const ON_2dPoint q(p.x, p.y);
    return point_loop_location(q, outer) != 0 && !is_point_on_loop(q, outer);
}

// Whether the chain between the parameters lies inside the face, judged at the first of a few
// points along it that lies inside and off the loop: its middle alone may fall within the
// tolerance of the loop where the chain passes by a pole (a side of the face collapsed to a point
// in space) without reaching it. A stretch outside, or on the loop all along, is not inside.
bool stretch_inside(const ON_Curve &J, double t0, double t1, const Loop &outer) {
    static const double at[] = {0.5, 0.25, 0.75, 0.125, 0.375, 0.625, 0.875};
    for (const double f : at) {
        const ON_3dPoint p = J.PointAt(t0 + f * (t1 - t0));
        const ON_2dPoint q(p.x, p.y);
        if (point_loop_location(q, outer) == 0) return false;
        if (!is_point_on_loop(q, outer)) return true;
    }
    return false;
}

// Whether the chain enters or leaves the face at each crossing, in chain order; touching
// crossings get a duplicate so that they can close loops on both sides.
void classify_crossings(std::vector<IntersectPoint> &x, std::vector<IntersectPoint> &touch, const LinkedCurve &chain,
                        const ON_Curve &J, const Loop &outer) {
    const ON_Interval dom = J.Domain();
    const int n = static_cast<int>(x.size());
    for (int j = 0; j < n; ++j) {
        const double t = x[j].m_chain_t;
        try {
            // The stretches of the chain before and after the crossing: from the chain's start
            // or end, or between neighbouring crossings.
            const auto inside_before = [&] {
                return j == 0 ? point_inside(chain.chain_start(), outer) : stretch_inside(J, x[j - 1].m_chain_t, t, outer);
            };
            const auto inside_after = [&] {
                return j == n - 1 ? point_inside(chain.chain_end(), outer) : stretch_inside(J, t, x[j + 1].m_chain_t, outer);
            };
            if (j == 0 && std::fabs(t - dom.Min()) < kZeroTol) {
                x[j].m_cross = inside_after() ? CROSS_ENTER : CROSS_LEAVE;
            } else if (j == n - 1 && std::fabs(t - dom.Max()) < kZeroTol) {
                x[j].m_cross = inside_before() ? CROSS_LEAVE : CROSS_ENTER;
            } else {
                const bool in_before = inside_before(), in_after = inside_after();
                if (in_before && in_after) {
                    x[j].m_cross = CROSS_TOUCH;
                    touch.push_back(x[j]);
                } else if (!in_before && !in_after) {
                    x[j].m_cross = CROSS_NONE;
                } else {
                    x[j].m_cross = in_before ? CROSS_LEAVE : CROSS_ENTER;
                }
            }
        } catch (const InvalidGeometry &e) {
            zu_log("%s", e.what());
            x[j].m_cross = CROSS_NONE;
        }
    }
}

// The loop curve the point lies on within the tolerance, from `from` on, with the point and its
// parameter there; -1 where it lies on none.
int loop_curve_at(const ON_3dPoint &at, const Loop &outer, int from, ON_3dPoint &on, double &t) {
    for (int i = from; i < outer.Count(); ++i) {
        ON_ClassArray<ON_PX_EVENT> ev;
        if (!outer[i] || !ON_Intersect(at, *outer[i], ev, kBoolTol) || ev.Count() == 0) continue;
        on = ev[0].m_pointB;
        t = ev[0].m_paramB.x;
        return i;
    }
    return -1;
}

// A segment of the chain that runs along a loop curve, its ends and middle on it, crosses the
// loop at both ends. Over a stretch shorter than the tolerance the curve intersection reports
// one point of it (the chain joining a line along a face's edge to a line leaving the edge
// 9.85e-5 farther on): the other end is a crossing too, or the piece on that side keeps the
// stretch there and back.
void add_ends_of_stretches_along_loop(std::vector<IntersectPoint> &x, const ON_Curve &J, const Loop &outer) {
    const ON_PolyCurve *pc = ON_PolyCurve::Cast(&J);
    if (!pc) return;
    const auto found = [&](const ON_3dPoint &at) {
        for (const IntersectPoint &p : x)
            if (p.m_point.DistanceTo(at) <= 1e-3 * kBoolTol) return true;
        return false;
    };
    for (int k = 0; k < pc->Count(); ++k) {
        const ON_Interval d = pc->SegmentDomain(k);
        // The chain's own ends are taken above.
        if (k == 0 && k + 1 == pc->Count()) continue;
        ON_3dPoint on;
        double t = 0.0;
        for (int i = 0; (i = loop_curve_at(pc->PointAt(d.Mid()), outer, i, on, t)) >= 0; ++i) {
            IntersectPoint ends[2];
            bool along = true;
            for (int e = 0; e < 2 && along; ++e) {
                ends[e].m_chain_t = d[e];
                along = loop_curve_at(pc->PointAt(d[e]), outer, i, ends[e].m_point, ends[e].m_seg_t) == i;
                ends[e].m_loop_seg = i;
            }
            if (!along) continue;
            for (int e = 0; e < 2; ++e) {
                const bool chain_end = (k == 0 && e == 0) || (k + 1 == pc->Count() && e == 1);
                if (!chain_end && !found(ends[e].m_point)) x.push_back(ends[e]);
            }
            break;
        }
    }
}

bool loop_order_before(const IntersectPoint &a, const IntersectPoint &b) {
    if (a.m_loop_seg != b.m_loop_seg) return a.m_loop_seg < b.m_loop_seg;
    return compare_values(a.m_seg_t, b.m_seg_t) < 0;
}

// Adds the loop to the result when valid, else deletes its curves.
void keep_if_valid(Loop &loop, ON_ClassArray<Loop> &result) {
    if (is_loop_valid(loop))
        result.Append(loop);
    else
        delete_curves(loop);
}

}  // namespace

ON_ClassArray<ON_SimpleArray<ON_Curve *>> loops_from_open_chain(const ON_SimpleArray<ON_Curve *> &outer,
                                                                const LinkedCurve &chain) {
    ON_ClassArray<Loop> result;
    const ON_Curve *J = chain.joined_curve();

    // Crossings of the chain with the outer loop.
    std::vector<IntersectPoint> x;
    for (int i = 0; J && i < outer.Count(); ++i) {
        if (!outer[i]) continue;
        ON_SimpleArray<ON_X_EVENT> events;
        ON_Intersect(outer[i], J, events, kBoolTol, 0.0);
        for (int e = 0; e < events.Count(); ++e) {
            IntersectPoint p;
            p.m_point = events[e].m_A[0];
            p.m_seg_t = events[e].m_a[0];
            p.m_loop_seg = i;
            p.m_chain_t = events[e].m_b[0];
            x.push_back(p);
            if (events[e].m_type == ON_X_EVENT::ccx_overlap) {
                p.m_point = events[e].m_A[1];
                p.m_seg_t = events[e].m_a[1];
                p.m_chain_t = events[e].m_b[1];
                x.push_back(p);
            }
        }
    }
    // A chain ending on the outer loop crosses it there, though a curve/curve intersection may
    // miss an end that meets the loop at an angle within the tolerance. Where it finds the end,
    // the crossing is the loop's point nearest the end: within the tolerance of a loop curve's
    // own end (a cap's circle, starting on a cylinder's seam, crossed by a line 7e-5 short of
    // it) the intersection may give that curve's end instead, and the loop would keep the arc
    // on to it, bounding the strip beyond the chain.
    for (int end = 0; J && end < 2; ++end) {
        const double t_end = end == 0 ? J->Domain().Min() : J->Domain().Max();
        const ON_3dPoint at = J->PointAt(t_end);
        bool found = false;
        for (IntersectPoint &p : x) {
            // Near the end along the chain, not in its parameter alone: a chain shorter in its
            // parameter than the tolerance (a crossing across a strip beside a seam) has every
            // crossing that near both its ends.
            if (!(std::fabs(p.m_chain_t - t_end) <= kBoolTol * (1.0 + J->Domain().Length())) ||
                J->PointAt(std::clamp(p.m_chain_t, J->Domain().Min(), J->Domain().Max())).DistanceTo(at) > kBoolTol)
                continue;
            found = true;
            const ON_Curve *c = outer[p.m_loop_seg];
            if (!c) continue;
            const double t = nearest_param(*c, at);
            const ON_3dPoint q = c->PointAt(t);
            if (q.DistanceTo(at) < p.m_point.DistanceTo(at)) {
                p.m_point = q;
                p.m_seg_t = t;
                p.m_chain_t = t_end;
            }
        }
        if (found) continue;
        for (int i = 0; i < outer.Count(); ++i) {
            ON_ClassArray<ON_PX_EVENT> ev;
            if (!outer[i] || !ON_Intersect(at, *outer[i], ev, kBoolTol) || ev.Count() == 0) continue;
            IntersectPoint p;
            p.m_point = ev[0].m_pointB;
            p.m_seg_t = ev[0].m_paramB.x;
            p.m_loop_seg = i;
            p.m_chain_t = t_end;
            x.push_back(p);
            break;
        }
    }
    // A crossing found within the tolerance beyond the chain's end (a line meeting the loop at
    // an angle just past it) lies on the chain at that end: the stretches the loops take of the
    // chain lie within its domain.
    for (IntersectPoint &p : x)
        if (J) p.m_chain_t = std::clamp(p.m_chain_t, J->Domain().Min(), J->Domain().Max());
    if (J) add_ends_of_stretches_along_loop(x, *J, outer);
    std::stable_sort(x.begin(), x.end(), [](const IntersectPoint &a, const IntersectPoint &b) {
        return compare_values(a.m_chain_t, b.m_chain_t) < 0;
    });
    // A chain ending at a corner of the loop meets both curves there: one crossing, not two
    // (each the other's neighbour, so that neither could tell the sides apart). A chain ending
    // on one curve within the tolerance of a corner meets the other curve at the corner too: the
    // crossing is where the chain is, on the curve it ends on, or the loop keeps the stretch to the
    // corner and no longer meets the chain.
    std::vector<IntersectPoint> distinct;
    for (const IntersectPoint &p : x) {
        if (distinct.empty() || std::fabs(p.m_chain_t - distinct.back().m_chain_t) > kZeroTol * (1.0 + std::fabs(p.m_chain_t)) ||
            p.m_point.DistanceTo(distinct.back().m_point) > kBoolTol) {
            distinct.push_back(p);
            continue;
        }
        const ON_3dPoint on_chain = J->PointAt(p.m_chain_t);
        if (p.m_point.DistanceTo(on_chain) < distinct.back().m_point.DistanceTo(on_chain)) distinct.back() = p;
    }
    x.swap(distinct);
    if (x.size() < 2) {
        Loop copy;
        for (int i = 0; i < outer.Count(); ++i) copy.Append(outer[i] ? outer[i]->Duplicate() : nullptr);
        result.Append(copy);
        return result;
    }
    for (size_t j = 0; j < x.size(); ++j) x[j].m_chain_pos = static_cast<int>(j);
    std::vector<IntersectPoint> touch;
    classify_crossings(x, touch, chain, *J, outer);
    x.insert(x.end(), touch.begin(), touch.end());
    std::stable_sort(x.begin(), x.end(), loop_order_before);

    // The outer loop cut at the crossings.
    Loop S;
    size_t k = 0;
    for (int i = 0; i < outer.Count(); ++i) {
        ON_Curve *c = outer[i] ? outer[i]->Duplicate() : nullptr;
        if (!c) {
            zu_log("ON_Curve::Duplicate() failed.\n");
            delete_curves(S);
            return result;
        }
        for (; k < x.size() && x[k].m_loop_seg == i; ++k) {
            if (c) {
                const ON_Interval d = c->Domain();
                const double s = x[k].m_seg_t;
                ON_Curve *before = nullptr;
                if (std::fabs(s - d.Max()) < kZeroTol) {
                    before = c;
                    c = nullptr;
                } else if (std::fabs(s - d.Min()) >= kZeroTol) {
                    ON_Curve *left = nullptr, *right = nullptr;
                    if (c->Split(s, left, right)) {
                        delete c;
                        before = left;
                        c = right;
                    } else {
                        zu_log("Split failed.\n");
                        zu_log("Domain: [%f, %f]\n", d.Max(), d.Min());
                        zu_log("m_seg_t: %f\n", s);
                    }
                }
                if (before) S.Append(before);
            }
            x[k].m_split_li = S.Count() - 1;
        }
        S.Append(c);
    }

    // Wrap round: the first crossing again, past the end, with copies of the segments before it.
    IntersectPoint wrap = x[0];
    wrap.m_loop_seg += outer.Count();
    const int head = x[0].m_split_li;
    for (int i = 0; i <= head; ++i) {
        ON_Curve *copy = S[i] ? S[i]->Duplicate() : nullptr;
        if (S[i] && !copy) zu_log("ON_Curve::Duplicate() failed.\n");
        S.Append(copy);
    }
    wrap.m_split_li = S.Count() - 1;
    x.push_back(wrap);

    // Pair the crossings along the loop.
    std::vector<size_t> stack;
    std::vector<bool> stretch_used(x.size(), false);
    for (size_t j = 0; j < x.size(); ++j) {
        if (x[j].m_cross == CROSS_NONE) continue;
        if (stack.empty()) {
            stack.push_back(j);
            continue;
        }
        const IntersectPoint &p = x[stack.back()], &q = x[j];
        if (loop_order_before(q, p) || q.m_split_li < p.m_split_li) {
            zu_log("stack error or sort failure.\n");
            zu_log("s.top() = %d, i = %d\n", static_cast<int>(stack.back()), static_cast<int>(j));
            zu_log("p->m_split_li = %d, q->m_split_li = %d\n", p.m_split_li, q.m_split_li);
            zu_log("p->m_loop_seg = %d, q->m_loop_seg = %d\n", p.m_loop_seg, q.m_loop_seg);
            zu_log("p->m_seg_t = %g, q->m_seg_t = %g\n", p.m_seg_t, q.m_seg_t);
            continue;
        }
        // Each stretch of the chain between neighbouring crossings closes one loop at most: the
        // two copies of the touching points at its ends meet again once the loop between them
        // is closed, and would close a second one of the stretch there and back.
        const int stretch = std::min(p.m_chain_pos, q.m_chain_pos);
        const bool closes = !stretch_used[static_cast<size_t>(stretch)] &&
                            ((q.m_chain_pos == p.m_chain_pos + 1 && q.m_cross != CROSS_ENTER && p.m_cross != CROSS_LEAVE) ||
                             (p.m_chain_pos == q.m_chain_pos + 1 && q.m_cross != CROSS_LEAVE && p.m_cross != CROSS_ENTER));
        if (!closes) {
            stack.push_back(j);
            continue;
        }
        stretch_used[static_cast<size_t>(stretch)] = true;
        const IntersectPoint pc = p;
        stack.pop_back();
        const int lo = pc.m_split_li + 1, hi = q.m_split_li;
        ON_Curve *arc = nullptr;
        try {
            arc = sub_curve(J, std::min(pc.m_chain_t, q.m_chain_t), std::max(pc.m_chain_t, q.m_chain_t));
        } catch (const InvalidInterval &e) {
            zu_log("%s", e.what());
        }
        if (!arc) {
            zu_log("sub_curve() failed.\n");
            continue;
        }
        if (pc.m_chain_t <= q.m_chain_t && !arc->Reverse()) {
            zu_log("Reverse failed.\n");
            delete arc;
            continue;
        }
        ON_Curve *back = arc->Duplicate();
        if (!back || !back->Reverse()) {
            zu_log("Reverse failed.\n");
            delete back;
            delete arc;
            continue;
        }
        Loop L;
        for (int i = lo; i <= hi && i < S.Count(); ++i) L.Append(S[i]);
        L.Append(arc);
        // Null entries (a curve ending at a crossing) are no curves of the loop.
        L = without_nulls(L);
        bridge_loop_gaps(L);
        Loop rest;
        for (int i = 0; i < lo && i < S.Count(); ++i) rest.Append(S[i]);
        rest.Append(back);
        for (int i = hi + 1; i < S.Count(); ++i) rest.Append(S[i]);
        S = rest;
        for (size_t m = j + 1; m < x.size(); ++m) x[m].m_split_li += pc.m_split_li - q.m_split_li + 1;
        keep_if_valid(L, result);
    }

    // The copies the wrap made stand for the first segments, which go.
    for (int i = 0; i <= head && i < S.Count(); ++i) delete S[i];
    Loop rest;
    for (int i = head + 1; i < S.Count(); ++i) rest.Append(S[i]);
    S = without_nulls(rest);
    if (result.Count() > 0) {
        bridge_loop_gaps(S);
        keep_if_valid(S, result);
    } else {
        delete_curves(S);
    }
    return result;
}
