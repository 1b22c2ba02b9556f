// Surface/surface intersection: isocurve pass, overlap loops, joint patch subdivision with
// triangle seeds and four-variable Newton, and greedy linking of the points into curves.
#include <nurbsolid/ssx.h>
#include <zu/log.h>

#include "intersect/intersect_common.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace ns_intersect;

namespace {

struct SsxState {
    const ON_Surface *surfA = nullptr, *surfB = nullptr;
    Subsurface *rootA = nullptr, *rootB = nullptr;
    // The trees the curve and point searches on each surface walk: the caller's, or the one
    // built here when it covers the whole surface, so that the searches and the subdivision
    // split each node once. Null where the searches build their own.
    Subsurface *searchA = nullptr, *searchB = nullptr;
    // Whether the trees are built here and go with the call.
    bool ownA = false, ownB = false;
    double tol = 0, overlap_tol = 0, fit_tol = 0;
    double tolA = 0, tolB = 0, fitA = 0, fitB = 0;
    ON_3dPointArray points;
    ON_2dPointArray uvA, uvB;
    std::vector<OverlapSegment *> segments;
    std::vector<std::unique_ptr<Overlapevent>> loops;
    ON_ClassArray<ON_SSX_EVENT> local;
    ON_ClassArray<ON_SSX_EVENT> *x = nullptr;
    int original = 0;

    ~SsxState() {
        for (OverlapSegment *s : segments) delete s;
    }
    void add_point(const ON_3dPoint &p, const ON_2dPoint &a, const ON_2dPoint &b) {
        points.Append(p);
        uvA.Append(a);
        uvB.Append(b);
    }
    // Appends the event, handing its curves over to the array's copy.
    void append_event(ON_ClassArray<ON_SSX_EVENT> &to, ON_SSX_EVENT &ev) {
        to.Append(std::move(ev));
        ev.m_curveA = ev.m_curveB = ev.m_curve3d = nullptr;
    }
};

bool ends_meet(const ON_3dPoint &a, const ON_3dPoint &b, double tol) { return a.DistanceTo(b) < tol; }

// ---- Isocurve pass

void isocurve_pass(SsxState &st) {
    for (int sweep = 0; sweep < 4; ++sweep) {
        const bool from_a = sweep < 2;
        const ON_Surface *X = from_a ? st.surfA : st.surfB;
        const ON_Surface *Y = from_a ? st.surfB : st.surfA;
        Subsurface *treeY = from_a ? st.searchB : st.searchA;
        const int knot_dir = sweep % 2 == 0 ? 1 : 0;
        const int iso_dir = 1 - knot_dir;
        const double x_tol = from_a ? st.tolA : st.tolB;

        std::vector<double> spans, knots;
        surface_span_vector(X, knot_dir, spans);
        for (double k : spans)
            if (knots.empty() || k > knots.back()) knots.push_back(k);
        if (X->IsClosed(knot_dir) && !knots.empty()) knots.pop_back();

        for (size_t ki = 0; ki < knots.size(); ++ki) {
            const double c = knots[ki];
            std::unique_ptr<ON_Curve> iso(X->IsoCurve(iso_dir, c));
            if (!iso) continue;
            ON_SimpleArray<ON_X_EVENT> events;
            ON_CurveArray on_y;
            ON_Intersect(iso.get(), Y, events, st.tol, st.overlap_tol, nullptr, nullptr, nullptr, &on_y, nullptr, treeY);
            // An isocurve grazing the other surface (a side of a plane touching a cylinder)
            // stays within the tolerance of it over a short stretch whose ends lie the
            // tolerance away; an isocurve lying on the surface meets it at both ends.
            for (int i = events.Count() - 1; i >= 0; --i) {
                const ON_X_EVENT &ev = events[i];
                if (ev.m_type != ON_X_EVENT::csx_overlap) continue;
                if (std::max(ev.m_A[0].DistanceTo(ev.m_B[0]), ev.m_A[1].DistanceTo(ev.m_B[1])) <= 0.5 * st.tol) continue;
                events.Remove(i);
                if (i < on_y.Count()) {
                    delete on_y[i];
                    on_y.Remove(i);
                }
            }
            auto on_x = [&](double t) { return iso_dir == 0 ? ON_2dPoint(t, c) : ON_2dPoint(c, t); };
            for (int i = 0; i < events.Count(); ++i) {
                const ON_X_EVENT &ev = events[i];
                for (int end = 0; end < (ev.m_type == ON_X_EVENT::csx_overlap ? 2 : 1); ++end) {
                    const ON_2dPoint py(ev.m_b[2 * end], ev.m_b[2 * end + 1]), px = on_x(ev.m_a[end]);
                    st.add_point(ev.m_A[end], from_a ? px : py, from_a ? py : px);
                }
            }
            std::vector<OverlapSegment *> curves;
            for (int i = 0; i < events.Count(); ++i) {
                const ON_X_EVENT &ev = events[i];
                IsocurveOverlap stretch;
                stretch.from_a = from_a;
                stretch.surface = X;
                stretch.iso = c;
                stretch.iso_dir = iso_dir;
                stretch.knot_index = static_cast<int>(ki);
                stretch.isocurve = iso.get();
                stretch.t0 = ev.m_a[0];
                stretch.t1 = ev.m_a[1];
                stretch.start = on_x(stretch.t0);
                stretch.end = on_x(stretch.t1);
                const ON_Curve *curve_on_y = i < on_y.Count() ? on_y[i] : nullptr;
                bool edge = false;
                if (stretch.t0 < stretch.t1) {
                    const double tm = 0.5 * (stretch.t0 + stretch.t1), d = 2.0 * x_tol;
                    const ON_2dPoint lo = iso_dir == 0 ? ON_2dPoint(tm, c - d) : ON_2dPoint(c - d, tm);
                    const ON_2dPoint hi = iso_dir == 0 ? ON_2dPoint(tm, c + d) : ON_2dPoint(c + d, tm);
                    const int in_lo = is_point_in_overlap(X, Y, treeY, lo.x, lo.y, st.tol);
                    const int in_hi = is_point_in_overlap(X, Y, treeY, hi.x, hi.y, st.tol);
                    edge = in_lo != in_hi;
                }
                add_overlap_segment(edge ? st.segments : curves, stretch, curve_on_y);
            }
            for (OverlapSegment *seg : curves) {
                ON_SSX_EVENT ev;
                if (set_curve_event(ev, seg->m_curve3d, seg->m_curveA, seg->m_curveB, st.surfA, st.surfB) == 1)
                    zu_log("warning: reverse failed.");
                seg->m_curve3d = seg->m_curveA = seg->m_curveB = nullptr;
                st.append_event(st.local, ev);
                delete seg;
            }
        }
    }
}

// ---- Overlap segments: split, clean, link and join

int compare_split_points(const ON_3dPoint *a, const ON_3dPoint *b) {
    for (int i = 0; i < 3; ++i) {
        if ((*a)[i] < (*b)[i]) return -1;
        if ((*a)[i] > (*b)[i]) return 1;
    }
    return 0;
}

ON_Curve *extend_curve_to_point(ON_Curve *&curve, const ON_3dPoint &p) {
    if (!curve) return nullptr;
    if (curve->PointAtEnd().DistanceTo(p) <= kZeroTol) return curve;
    auto *nurbs = new ON_NurbsCurve;
    if (!curve->GetNurbForm(*nurbs)) {
        delete nurbs;
        return curve;
    }
    ON_LineCurve gap(curve->PointAtEnd(), p);
    gap.m_dim = curve->Dimension();
    ON_NurbsCurve gap_nurbs;
    if (gap.GetNurbForm(gap_nurbs)) nurbs->Append(gap_nurbs);
    delete curve;
    curve = nurbs;
    return curve;
}

ON_Curve *join_curves(ON_Curve *&first, ON_Curve *&second) {
    if (!first || !second) return nullptr;
    extend_curve_to_point(first, second->PointAtStart());
    auto *a = new ON_NurbsCurve;
    ON_NurbsCurve b;
    if (!first->GetNurbForm(*a) || !second->GetNurbForm(b)) {
        delete a;
        return nullptr;
    }
    a->Append(b);
    delete first;
    delete second;
    first = second = nullptr;
    return a;
}

bool curves_closed(const OverlapSegment *s) {
    return s->m_curve3d->IsClosed() && s->m_curveA->IsClosed() && s->m_curveB->IsClosed();
}

bool reverse_all(OverlapSegment *s) { return s->m_curve3d->Reverse() && s->m_curveA->Reverse() && s->m_curveB->Reverse(); }

// Where the model point, A point and B point of one end of each segment meet.
bool segment_ends_meet(const SsxState &st, const OverlapSegment *a, bool a_end, const OverlapSegment *b, bool b_end) {
    auto at = [](const ON_Curve *c, bool end) { return end ? c->PointAtEnd() : c->PointAtStart(); };
    return ends_meet(at(a->m_curve3d, a_end), at(b->m_curve3d, b_end), st.tol) &&
           ends_meet(at(a->m_curveA, a_end), at(b->m_curveA, b_end), st.tolA) &&
           ends_meet(at(a->m_curveB, a_end), at(b->m_curveB, b_end), st.tolB);
}

void split_segments(SsxState &st) {
    const size_t n = st.segments.size();
    std::vector<ON_3dPointArray> splits(n);
    auto add_split = [&](size_t i, double t, const ON_2dPoint &uvA, const ON_2dPoint &uvB) {
        OverlapSegment *s = st.segments[i];
        ON_ClassArray<ON_PX_EVENT> pa, pb;
        if (ON_Intersect(ON_3dPoint(uvA.x, uvA.y, 0), *s->m_curveA, pa, st.tolA) &&
            ON_Intersect(ON_3dPoint(uvB.x, uvB.y, 0), *s->m_curveB, pb, st.tolB))
            splits[i].Append(ON_3dPoint(t, pa[0].m_paramB.x, pb[0].m_paramB.x));
    };
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            OverlapSegment *si = st.segments[i], *sj = st.segments[j];
            if (!si || !sj || !si->IsComplete() || !sj->IsComplete()) continue;
            ON_SimpleArray<ON_X_EVENT> events;
            ON_Intersect(si->m_curve3d, sj->m_curve3d, events, st.tol, 0.0);
            for (int e = 0; e < events.Count(); ++e) {
                ON_X_EVENT ev = events[e];
                const bool overlap = ev.m_type == ON_X_EVENT::ccx_overlap;
                if (overlap && ev.m_A[0].DistanceTo(ev.m_B[0]) > ev.m_A[0].DistanceTo(ev.m_B[1])) {
                    std::swap(ev.m_B[0], ev.m_B[1]);
                    std::swap(ev.m_b[0], ev.m_b[1]);
                }
                for (int end = 0; end < (overlap ? 2 : 1); ++end) {
                    ON_ClassArray<ON_PX_EVENT> on_a, on_b;
                    const double ta = end == 0 ? st.tolA : st.tol, tb = end == 0 ? st.tolB : st.tol;
                    if (!ON_Intersect(ev.m_A[end], *st.surfA, on_a, ta, nullptr, nullptr, st.searchA) ||
                        !ON_Intersect(ev.m_B[end], *st.surfB, on_b, tb, nullptr, nullptr, st.searchB))
                        continue;
                    add_split(i, ev.m_a[end], on_a[0].m_paramB, on_b[0].m_paramB);
                    add_split(j, ev.m_b[end], on_a[0].m_paramB, on_b[0].m_paramB);
                }
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        OverlapSegment *seg = st.segments[i];
        ON_3dPointArray &sp = splits[i];
        if (!seg || sp.Count() < 2) continue;
        sp.QuickSort(compare_split_points);
        bool examined = false;
        int s = 0, e = 1;
        while (true) {
            while (e < sp.Count() && sp[e].x - sp[s].x < st.tol) ++e;
            if (e >= sp.Count()) break;
            examined = true;
            // A piece whose parameter-space curve cannot be cut is skipped.
            std::unique_ptr<ON_Curve> cA;
            try {
                cA.reset(sub_curve(seg->m_curveA, sp[s].y, sp[e].y));
            } catch (const InvalidInterval &) {
            }
            if (cA) {
                const double tm = cA->Domain().Mid();
                ON_3dPoint p;
                ON_3dVector tangent;
                cA->EvTangent(tm, p, tangent);
                ON_3dVector side = ON_CrossProduct(tangent, ON_3dVector(0, 0, 1));
                side.Unitize();
                side *= 2.0 * st.tolA;
                const int left = is_point_in_overlap(st.surfA, st.surfB, st.searchB, p.x - side.x, p.y - side.y, st.tol);
                const int right =
                    is_point_in_overlap(st.surfA, st.surfB, st.searchB, p.x + side.x, p.y + side.y, st.tol);
                if (left != right) {
                    auto piece = std::make_unique<OverlapSegment>();
                    try {
                        piece->m_curve3d = sub_curve(seg->m_curve3d, sp[s].x, sp[e].x);
                        piece->m_curveB = sub_curve(seg->m_curveB, sp[s].z, sp[e].z);
                        piece->m_curveA = cA.release();
                        piece->m_dir = seg->m_dir;
                        piece->m_iso = seg->m_iso;
                        if (right) reverse_all(piece.get());
                        st.segments.push_back(piece.release());
                    } catch (const InvalidInterval &) {
                    }
                }
            }
            s = e;
            e = e + 1;
        }
        if (examined) {
            delete seg;
            st.segments[i] = nullptr;
        }
    }
}

void remove_duplicate_segments(SsxState &st) {
    auto spans_domain = [](const ON_X_EVENT &ev, const ON_Curve *c, bool on_first) {
        const double p0 = on_first ? ev.m_a[0] : ev.m_b[0], p1 = on_first ? ev.m_a[1] : ev.m_b[1];
        const ON_Interval d = c->Domain();
        return std::fabs(p0 - d.Min()) < kZeroTol && std::fabs(p1 - d.Max()) < kZeroTol;
    };
    for (size_t i = 0; i < st.segments.size(); ++i) {
        for (size_t j = i + 1; j < st.segments.size(); ++j) {
            OverlapSegment *si = st.segments[i], *sj = st.segments[j];
            if (!si || !sj || !si->IsComplete() || !sj->IsComplete()) continue;
            ON_SimpleArray<ON_X_EVENT> ea, eb;
            ON_Intersect(si->m_curveA, sj->m_curveA, ea, st.tolA, 0.0);
            ON_Intersect(si->m_curveB, sj->m_curveB, eb, st.tolB, 0.0);
            if (ea.Count() == 0 || eb.Count() == 0 || !ea[0].IsOverlapEvent() || !eb[0].IsOverlapEvent()) continue;
            if (spans_domain(ea[0], si->m_curveA, true) && spans_domain(eb[0], si->m_curveB, true)) {
                delete si;
                st.segments[i] = nullptr;
                break;
            }
            if (spans_domain(ea[0], sj->m_curveA, false) && spans_domain(eb[0], sj->m_curveB, false)) {
                delete sj;
                st.segments[j] = nullptr;
            }
        }
    }
}

// The loop's curves are joined NURBS curves as a rule: only polylines go through the fit, so every
// loop keeps its three curves.
void make_loop_event(SsxState &st, OverlapSegment *seg) {
    ON_Curve *curves[3] = {seg->m_curve3d, seg->m_curveA, seg->m_curveB};
    const double tols[3] = {st.fit_tol, st.fitA, st.fitB};
    seg->m_curve3d = seg->m_curveA = seg->m_curveB = nullptr;
    ON_SSX_EVENT ev;
    for (int k = 0; k < 3; ++k) {
        if (auto *pl = ON_PolylineCurve::Cast(curves[k])) curves[k] = fit_polyline_curve(pl, tols[k]);
        curves[k]->SetDomain(0.0, 1.0);
    }
    ev.m_curve3d = curves[0];
    ev.m_curveA = curves[1];
    ev.m_curveB = curves[2];
    ev.m_type = ON_SSX_EVENT::ssx_overlap;
    st.append_event(*st.x, ev);
    st.loops.push_back(std::make_unique<Overlapevent>(st.x, st.x->Count() - 1));
}

void link_and_build_loops(SsxState &st) {
    std::vector<OverlapSegment *> &segs = st.segments;
    const size_t n = segs.size();
    std::vector<char> start_linked(n, 0), end_linked(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (segs[i] && segs[i]->IsComplete() && curves_closed(segs[i])) start_linked[i] = end_linked[i] = 1;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            OverlapSegment *a = segs[i], *b = segs[j];
            if (!a || !b || !a->IsComplete() || !b->IsComplete()) continue;
            if (segment_ends_meet(st, a, false, b, true)) {
                start_linked[i] = end_linked[j] = 1;
            } else if (segment_ends_meet(st, a, true, b, false)) {
                end_linked[i] = start_linked[j] = 1;
            } else if (segment_ends_meet(st, a, false, b, false)) {
                start_linked[i] = start_linked[j] = 1;
            } else if (segment_ends_meet(st, a, true, b, true)) {
                end_linked[i] = end_linked[j] = 1;
            }
        }
    }

    // Open pieces: curve events between two planes, dropped otherwise.
    const bool both_planar = st.surfA->IsPlanar(nullptr, kZeroTol) && st.surfB->IsPlanar(nullptr, kZeroTol);
    for (size_t i = 0; i < n; ++i) {
        OverlapSegment *s = segs[i];
        if (!s || !s->IsComplete() || (start_linked[i] && end_linked[i])) continue;
        if (both_planar) {
            ON_SSX_EVENT ev;
            const int failed = set_curve_event(ev, s->m_curve3d, s->m_curveA, s->m_curveB, st.surfA, st.surfB);
            s->m_curve3d = s->m_curveA = s->m_curveB = nullptr;
            st.append_event(*st.x, ev);
            if (failed)
                zu_log("warning: reverse failed. The direction of %d might be wrong.\n", st.x->Count() - 1 - st.original);
        }
        delete s;
        segs[i] = nullptr;
    }

    for (size_t i = 0; i < segs.size(); ++i) {
        for (size_t j = 0; j <= segs.size(); ++j) {
            OverlapSegment *a = segs[i];
            if (!a || !a->IsComplete()) break;
            if (curves_closed(a)) {
                make_loop_event(st, a);
                delete a;
                segs[i] = nullptr;
                break;
            }
            OverlapSegment *b = j < segs.size() && j != i ? segs[j] : nullptr;
            if (b && b->IsComplete()) {
                bool joined = false;
                ON_Curve **ca[3] = {&a->m_curve3d, &a->m_curveA, &a->m_curveB};
                ON_Curve **cb[3] = {&b->m_curve3d, &b->m_curveA, &b->m_curveB};
                if (segment_ends_meet(st, a, false, b, true)) {
                    for (int k = 0; k < 3; ++k) {
                        ON_Curve *first = *cb[k], *second = *ca[k];
                        ON_Curve *joined_curve = join_curves(first, second);
                        if (joined_curve) *ca[k] = joined_curve, *cb[k] = nullptr;
                    }
                    joined = true;
                } else if (segment_ends_meet(st, a, true, b, false) ||
                           (segment_ends_meet(st, a, false, b, false) && reverse_all(a)) ||
                           (segment_ends_meet(st, a, true, b, true) && reverse_all(b))) {
                    for (int k = 0; k < 3; ++k) {
                        ON_Curve *joined_curve = join_curves(*ca[k], *cb[k]);
                        if (joined_curve) *ca[k] = joined_curve;
                    }
                    joined = true;
                }
                if (joined) {
                    delete b;
                    segs[j] = nullptr;
                    // A segment whose curves could not all be joined is dropped.
                    if (!a->IsComplete()) {
                        delete a;
                        segs[i] = nullptr;
                        break;
                    }
                }
            }
            if (a->m_curve3d->PointAtEnd().DistanceTo(a->m_curve3d->PointAtStart()) <= st.tol)
                extend_curve_to_point(a->m_curve3d, a->m_curve3d->PointAtStart());
            if (a->m_curveA->PointAtEnd().DistanceTo(a->m_curveA->PointAtStart()) <= st.tolA)
                extend_curve_to_point(a->m_curveA, a->m_curveA->PointAtStart());
            if (a->m_curveB->PointAtEnd().DistanceTo(a->m_curveB->PointAtStart()) <= st.tolB)
                extend_curve_to_point(a->m_curveB, a->m_curveB->PointAtStart());
        }
    }
}

// ---- Overlap loops: orientation, classification and nesting

bool is_g1_at(const ON_Curve &c, double t) {
    ON_3dPoint p;
    ON_3dVector below, above;
    if (!c.EvTangent(t, p, below, -1) || !c.EvTangent(t, p, above, 1)) return false;
    return below * above >= 0.9998476951563913;
}

void reverse_event(ON_SSX_EVENT &ev) {
    ev.m_curve3d->Reverse();
    ev.m_curveA->Reverse();
    ev.m_curveB->Reverse();
}

void classify_loops(SsxState &st) {
    for (size_t k = 0; k < st.loops.size(); ++k) {
        Overlapevent &rec = *st.loops[k];
        const ON_Curve *loop = rec.LoopCurve();
        const ON_Interval d = loop->Domain();
        double t = d.Mid();
        if (!is_g1_at(*loop, t)) t = is_g1_at(*loop, d.ParameterAt(1.0 / 3.0)) ? d.ParameterAt(1.0 / 3.0) : d.ParameterAt(2.0 / 3.0);
        const ON_3dPoint p = loop->PointAt(t);
        const ON_3dVector normal = ON_CrossProduct(ON_3dVector(0, 0, 1), loop->TangentAt(t));
        const double len = loop->BoundingBox().Diagonal().Length() + 1.0;
        ON_LineCurve left(p, p + normal * len), right(p, p - normal * len);
        ON_SimpleArray<ON_X_EVENT> el, er;
        ON_Intersect(&left, loop, el, st.tol, 0.0);
        ON_Intersect(&right, loop, er, st.tol, 0.0);
        const ON_LineCurve *ray = nullptr;
        const ON_SimpleArray<ON_X_EVENT> *own = nullptr;
        if (el.Count() == 2 && er.Count() != 2) {
            ray = &left;
            own = &el;
        } else if (er.Count() == 2 && el.Count() != 2) {
            reverse_event(rec.Event());
            ray = &right;
            own = &er;
        } else {
            zu_log("error: Cannot determine the correct direction of overlap event %d\n", static_cast<int>(k));
            continue;
        }
        std::vector<double> line_t;
        for (int i = 0; i < own->Count(); ++i) line_t.push_back((*own)[i].m_a[0]);
        for (size_t m = 0; m < st.loops.size(); ++m) {
            if (m == k) continue;
            ON_SimpleArray<ON_X_EVENT> ev;
            ON_Intersect(ray, st.loops[m]->LoopCurve(), ev, st.tol, 0.0);
            for (int i = 0; i < ev.Count(); ++i) line_t.push_back(ev[i].m_a[0]);
        }
        for (double &v : line_t) v = ray->Domain().NormalizedParameterAt(v);
        std::sort(line_t.begin(), line_t.end());
        if (line_t.empty() || std::fabs(line_t[0]) >= kZeroTol) {
            zu_log("Error: param 0 is not in line_t!\n");
            continue;
        }
        const double half = line_t.size() > 1 ? 0.5 * line_t[1] : 0.0;
        const ON_3dPoint q = ray->PointAt(ray->Domain().ParameterAt(half));
        ON_ClassArray<ON_PX_EVENT> px;
        if (ON_Intersect(st.surfA->PointAt(q.x, q.y), *st.surfB, px, st.overlap_tol, nullptr, nullptr, st.searchB)) {
            rec.m_type = Overlapevent::outer;
        } else {
            reverse_event(rec.Event());
            rec.m_type = Overlapevent::inner;
        }
    }
    for (auto &a : st.loops) {
        if (a->m_type != Overlapevent::outer) continue;
        for (auto &b : st.loops) {
            if (a == b || b->m_type != Overlapevent::inner) continue;
            ON_SimpleArray<ON_X_EVENT> ev;
            if (ON_Intersect(a->Event().m_curve3d, b->Event().m_curve3d, ev) > 0) continue;
            const ON_3dPoint s = b->LoopCurve()->PointAtStart();
            if (a->IsPointIn(ON_2dPoint(s.x, s.y))) a->m_inside.push_back(b.get());
        }
    }
}

// A point of A's parameter space inside an overlap region.
bool in_overlap_region(const SsxState &st, const ON_2dPoint &p) {
    for (const auto &rec : st.loops) {
        if (rec->m_type != Overlapevent::outer || !rec->IsPointIn(p)) continue;
        bool in_hole = false;
        for (const Overlapevent *h : rec->m_inside)
            in_hole = in_hole || (h->m_type == Overlapevent::inner && h->IsPointIn(p) && !h->IsPointOnBoundary(p));
        if (!in_hole) return true;
    }
    return false;
}

// ---- Patch subdivision and intersection points

// ON_Plane::CreateFromPoints, inline and step for step: the x axis along PQ, the y axis the part
// of PR across it (taken twice), the normal their cross product, and the equation from the unit
// normal, left as it was when the normal has no direction.
bool plane_through(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R, ON_Plane &plane) {
    const ON_3dVector x_dir(Q.x - P.x, Q.y - P.y, Q.z - P.z), y_dir(R.x - P.x, R.y - P.y, R.z - P.z);
    plane.origin = P;
    ON_3dVector xaxis = x_dir;
    if (!unitize(xaxis)) xaxis = ON_3dVector(0.0, 0.0, 0.0);
    ON_3dVector yaxis = y_dir - xaxis * (y_dir * xaxis);
    bool ok = !xaxis.IsZero() && unitize(yaxis);
    if (ok) {
        yaxis = yaxis - xaxis * (yaxis * xaxis);
        ok = unitize(yaxis);
    }
    ON_3dVector zaxis = cross_product(xaxis, yaxis);
    ok = unitize(zaxis) && ok;
    plane.xaxis = xaxis;
    plane.yaxis = yaxis;
    plane.zaxis = zaxis;
    ON_3dVector n = zaxis;
    if (unitize(n)) {
        plane.plane_equation.x = n.x;
        plane.plane_equation.y = n.y;
        plane.plane_equation.z = n.z;
        plane.plane_equation.d = -(n.x * P.x + n.y * P.y + n.z * P.z);
    }
    return ok;
}

struct PatchTriangle {
    ON_3dPoint p[3];
    ON_2dPoint uv[3];
    ON_Plane plane;
    // The plane is made when a test first needs it; has_plane is false for a triangle too thin
    // to span one.
    bool plane_made = false, has_plane = false;
    double normal_length = 0;  // of the plane's normal
    void make_plane() {
        if (plane_made) return;
        plane_made = true;
        has_plane = plane_through(p[0], p[1], p[2], plane);
        normal_length = bk_vector_length(plane.zaxis.x, plane.zaxis.y, plane.zaxis.z);
    }
    double lo[3], hi[3];     // the corners' box
    double size = 0;         // the largest sum of a corner's absolute coordinates
};

// The node's children, with pieces or, where boxes_only allows and split_for_boxes can, without.
void subsurface_children(Subsurface *node, std::vector<Subsurface *> &out, bool boxes_only = false) {
    out.clear();
    if ((boxes_only && split_for_boxes(node) == 0) || node->Split() == 0)
        out.assign(node->m_kids, node->m_kids + 4);
    else
        out.push_back(node);
}

// Numbers 0, 1, 2, ... for keys of two words in the order they first come, in one open table.
class KeyNumbers {
  public:
    // The key's number, and whether it is new.
    std::pair<size_t, bool> number(unsigned long long k0, unsigned long long k1) {
        if (2 * (m_count + 1) > m_slots.size()) grow();
        size_t at = slot_of(k0, k1);
        for (;; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &slot = m_slots[at];
            if (slot.number == kFree) {
                slot = {k0, k1, m_count};
                return {m_count++, true};
            }
            if (slot.k0 == k0 && slot.k1 == k1) return {slot.number, false};
        }
    }
    // Room for n keys without growing.
    void reserve(size_t n) {
        size_t size = std::max<size_t>(64, m_slots.size());
        while (2 * (n + 1) > size) size *= 2;
        if (size > m_slots.size()) rehash(size);
    }
    // The key's number, or kNone when it has none.
    size_t find(unsigned long long k0, unsigned long long k1) const {
        if (m_slots.empty()) return kNone;
        for (size_t at = slot_of(k0, k1);; at = (at + 1) & (m_slots.size() - 1)) {
            const Slot &slot = m_slots[at];
            if (slot.number == kFree || (slot.k0 == k0 && slot.k1 == k1)) return slot.number;
        }
    }
    static constexpr size_t kNone = ~size_t(0);

  private:
    static constexpr size_t kFree = kNone;
    struct Slot {
        unsigned long long k0 = 0, k1 = 0;
        size_t number = kFree;
    };
    size_t slot_of(unsigned long long k0, unsigned long long k1) const {
        unsigned long long h = (k0 * 0x9E3779B97F4A7C15ull) ^ (k1 + 0x632BE59BD9B4E019ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 32)) & (m_slots.size() - 1);
    }
    void grow() { rehash(std::max<size_t>(64, 2 * m_slots.size())); }
    void rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.number == kFree) continue;
            size_t at = slot_of(slot.k0, slot.k1);
            while (m_slots[at].number != kFree) at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// Points of a surface by their exact parameters: neighbouring patches share corners.
class SurfacePoints {
  public:
    explicit SurfacePoints(const ON_Surface *surf) : m_surf(surf) {}
    // Room for n points without growing.
    void reserve(size_t n) {
        m_numbers.reserve(n);
        m_points.reserve(n);
    }
    ON_3dPoint at(const ON_2dPoint &uv) {
        const auto [k, fresh] =
            m_numbers.number(std::bit_cast<unsigned long long>(uv.x), std::bit_cast<unsigned long long>(uv.y));
        if (fresh) m_points.push_back(m_surf->PointAt(uv.x, uv.y));
        return m_points[k];
    }

  private:
    const ON_Surface *m_surf;
    KeyNumbers m_numbers;
    std::vector<ON_3dPoint> m_points;
};

void triangulate_patch(const Subsurface *node, SurfacePoints &surf, PatchTriangle tri[2]) {
    const ON_2dPoint c00(node->m_udom.Min(), node->m_vdom.Min()), c01(node->m_udom.Min(), node->m_vdom.Max());
    const ON_2dPoint c10(node->m_udom.Max(), node->m_vdom.Min()), c11(node->m_udom.Max(), node->m_vdom.Max());
    const ON_2dPoint corners[2][3] = {{c00, c01, c10}, {c01, c10, c11}};
    const ON_3dPoint p01 = surf.at(c01), p10 = surf.at(c10);
    const ON_3dPoint points[2][3] = {{surf.at(c00), p01, p10}, {p01, p10, surf.at(c11)}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            tri[t].uv[k] = corners[t][k];
            tri[t].p[k] = points[t][k];
        }
        tri[t].plane_made = tri[t].has_plane = false;
        tri[t].size = 0;
        for (int i = 0; i < 3; ++i) {
            tri[t].lo[i] = min_of(tri[t].p[0][i], min_of(tri[t].p[1][i], tri[t].p[2][i]));
            tri[t].hi[i] = max_of(tri[t].p[0][i], max_of(tri[t].p[1][i], tri[t].p[2][i]));
        }
        for (int k = 0; k < 3; ++k)
            tri[t].size = max_of(tri[t].size, std::fabs(tri[t].p[k].x) + std::fabs(tri[t].p[k].y) + std::fabs(tri[t].p[k].z));
    }
}

ON_3dPoint barycentric_coordinates(const ON_3dPoint &p0, const ON_3dPoint &p1, const ON_3dPoint &p2,
                                   const ON_3dPoint &x) {
    const ON_3dVector c0 = p0 - p2, c1 = p1 - p2, r = x - p2;
    static const int rows[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &row : rows) {
        double a = 0, b = 0, pivot = 0;
        if (ON_Solve2x2(c0[row[0]], c1[row[0]], c0[row[1]], c1[row[1]], r[row[0]], r[row[1]], &a, &b, &pivot) == 2)
            return {a, b, 1.0 - a - b};
    }
    return ON_3dPoint::UnsetPoint;
}

// The feet of points on a line, as ON_Line::ClosestPointTo and ON_Line::PointAt find them,
// inline, with the line's direction worked out once.
class LineFeet {
  public:
    explicit LineFeet(const ON_Line &line)
        : m_from(line.from), m_to(line.to),
          m_dir(line.to.x - line.from.x, line.to.y - line.from.y, line.to.z - line.from.z), m_dd(m_dir * m_dir) {}
    // The parameter of p's foot (0 on a line of no length).
    double param(const ON_3dPoint &p) const {
        if (!(m_dd > 0.0)) return 0.0;
        const ON_3dVector from_p(p.x - m_from.x, p.y - m_from.y, p.z - m_from.z);
        const ON_3dVector to_p(p.x - m_to.x, p.y - m_to.y, p.z - m_to.z);
        if (from_p * from_p <= to_p * to_p) return (from_p * m_dir) / m_dd;
        return 1.0 + (to_p * m_dir) / m_dd;
    }
    ON_3dPoint at(double t) const {
        const double s = 1.0 - t;
        return {m_from.x == m_to.x ? m_from.x : s * m_from.x + t * m_to.x,
                m_from.y == m_to.y ? m_from.y : s * m_from.y + t * m_to.y,
                m_from.z == m_to.z ? m_from.z : s * m_from.z + t * m_to.z};
    }

  private:
    ON_3dPoint m_from, m_to;
    ON_3dVector m_dir;
    double m_dd;
};

// The crossings of a triangle's edges with the line (up to three, count of them in found);
// false when there are fewer than two.
bool triangle_line_crossings(const ON_3dPoint p[3], const double s[3], const LineFeet &line, double out[3],
                             int &found) {
    static const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Each corner's foot on the line, worked out once for the edges that share it.
    double t[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    bool known[3] = {false, false, false};
    auto foot = [&](int k) {
        if (known[k]) return;
        known[k] = true;
        t[k] = line.param(p[k]);
        const ON_3dPoint f = line.at(t[k]);
        d[k] = bk_vector_length(f.x - p[k].x, f.y - p[k].y, f.z - p[k].z);
    };
    found = 0;
    for (int e = 0; e < 3; ++e) {
        if (e == 2 && found >= 2) break;
        const int i = edges[e][0], j = edges[e][1];
        if (!(s[i] * s[j] < kZeroTol)) continue;
        foot(i);
        foot(j);
        const double ti = t[i], tj = t[j], di = d[i], dj = d[j];
        if (di + dj < 1e-77) {
            if (e == 2) return false;
            continue;
        }
        out[found++] = ti + di / (di + dj) * (tj - ti);
    }
    return found >= 2;
}

// True when the three points lie on one side of the plane, farther from it than the rounding
// of the side test below could reach. The side values there are the distances from the plane
// divided by the sine of the planes' angle (at least that of one degree) up to the rounding of
// the common line, some 1e-13 of the coordinates' size; the margin keeps far above it and above
// the zero tolerance that test counts with.
bool clear_of_plane(const ON_Plane &plane, const ON_3dPoint p[3]) {
    double size = std::fabs(plane.origin.x) + std::fabs(plane.origin.y) + std::fabs(plane.origin.z);
    for (int k = 0; k < 3; ++k) size = max_of(size, std::fabs(p[k].x) + std::fabs(p[k].y) + std::fabs(p[k].z));
    const double margin = 1e-9 * (1.0 + size);
    const double d0 = plane.plane_equation.ValueAt(p[0]), d1 = plane.plane_equation.ValueAt(p[1]),
                 d2 = plane.plane_equation.ValueAt(p[2]);
    return (d0 > margin && d1 > margin && d2 > margin) || (d0 < -margin && d1 < -margin && d2 < -margin);
}

// True when the triangles' boxes lie apart by more than the test below can bridge. Its point
// lies on the planes' common line between crossings of both triangles' edges with it. A
// crossing lies on its edge, or, for an edge with both ends on one side whose side values
// multiply to less than the zero tolerance, within twice the nearer end's distance from the
// line (below the square root of the zero tolerance, 1.6e-5) of it; so the point lies within
// 3.1e-5 of both triangles, and the margin keeps well above that and above the rounding of
// the coordinates.
bool boxes_apart(const PatchTriangle &ta, const PatchTriangle &tb) {
    const double margin = 1e-4 + 1e-9 * max_of(ta.size, tb.size);
    for (int i = 0; i < 3; ++i)
        if (ta.lo[i] - tb.hi[i] > margin || tb.lo[i] - ta.hi[i] > margin) return true;
    return false;
}

bool triangle_intersection(PatchTriangle &ta, PatchTriangle &tb, ON_3dPoint &x) {
    if (boxes_apart(ta, tb)) return false;
    ta.make_plane();
    tb.make_plane();
    if (!ta.has_plane || !tb.has_plane) return false;
    const ON_Plane &pa = ta.plane, &pb = tb.plane;
    if (parallel_within_angle(pa.zaxis, ta.normal_length, pb.zaxis, tb.normal_length)) {
        if (std::fabs(pa.DistanceTo(pb.origin)) >= kZeroTol) return false;
        static const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        ON_3dPoint sum(0, 0, 0);
        int count = 0;
        for (const auto &ea : edges)
            for (const auto &eb : edges) {
                const ON_Line la(ta.p[ea[0]], ta.p[ea[1]]), lb(tb.p[eb[0]], tb.p[eb[1]]);
                double a = 0, b = 0;
                if (ON_IntersectLineLine(la, lb, &a, &b, kZeroTol, true)) {
                    sum += la.PointAt(a);
                    ++count;
                }
            }
        if (count == 0) return false;
        x = sum / count;
        return true;
    }
    // Quick refusal: a triangle clear of the other's plane has all its corners on one side of the
    // planes' common line as well, the side test below gives no crossing.
    if (clear_of_plane(pb, ta.p) || clear_of_plane(pa, tb.p)) return false;
    ON_Line line;
    if (!ON_Intersect(pa, pb, line)) return false;
    // The line's direction and its cross products with the normals (ON_Line::Direction and
    // ON_CrossProduct), inline.
    const ON_3dVector dir(line.to.x - line.from.x, line.to.y - line.from.y, line.to.z - line.from.z);
    const ON_3dVector va = cross_product(pa.zaxis, dir), vb = cross_product(pb.zaxis, dir);
    double sa[3], sb[3];
    int pos_a = 0, pos_b = 0;
    for (int k = 0; k < 3; ++k) {
        // (p - line.from) * v, inline.
        sa[k] = ON_3dVector(ta.p[k].x - line.from.x, ta.p[k].y - line.from.y, ta.p[k].z - line.from.z) * va;
        sb[k] = ON_3dVector(tb.p[k].x - line.from.x, tb.p[k].y - line.from.y, tb.p[k].z - line.from.z) * vb;
        pos_a += sa[k] >= kZeroTol;
        pos_b += sb[k] >= kZeroTol;
    }
    if (pos_a == 0 || pos_a == 3 || pos_b == 0 || pos_b == 3) return false;
    double ca[3], cb[3];
    int na = 0, nb = 0;
    const LineFeet feet(line);
    if (!triangle_line_crossings(ta.p, sa, feet, ca, na) || !triangle_line_crossings(tb.p, sb, feet, cb, nb))
        return false;
    const double lo = std::max(std::min(ca[0], ca[1]), std::min(cb[0], cb[1]));
    const double hi = std::min(std::max(ca[0], ca[1]), std::max(cb[0], cb[1]));
    if (lo > hi) return false;
    x = line.PointAt(0.5 * (lo + hi));
    return true;
}

// Newton steps from (ua, va) on A and (ub, vb) on B towards a point of their crossing, each the
// least step that closes the gap to first order; the parameters may leave the domains.
void newton_steps(const ON_Surface &A, const ON_Surface &B, double &ua, double &va, double &ub, double &vb) {
    double last_change = 4.4942328371557893e307;
    for (int i = 0; i < kMaxNewtonSteps && last_change > kZeroTol; ++i) {
        ON_3dPoint pa, pb;
        ON_3dVector au, av, bu, bv;
        if (!A.Ev1Der(ua, va, pa, au, av) || !B.Ev1Der(ub, vb, pb, bu, bv)) break;
        const ON_3dVector cols[4] = {au, av, bu * -1.0, bv * -1.0};
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const auto &col : cols) sum += col[r] * col[c];
                m[r][c] = sum;
            }
        if (!invert_small(m, 0.0)) break;
        const ON_3dVector f = pa - pb;
        double mf[3];
        for (int r = 0; r < 3; ++r) mf[r] = m[r][0] * f.x + m[r][1] * f.y + m[r][2] * f.z;
        double step[4];
        for (int k = 0; k < 4; ++k) step[k] = cols[k].x * mf[0] + cols[k].y * mf[1] + cols[k].z * mf[2];
        ua -= step[0];
        va -= step[1];
        ub -= step[2];
        vb -= step[3];
        last_change = std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]) + std::fabs(step[3]);
    }
}

void newton_surface_surface(const ON_Surface &A, const ON_Surface &B, double &ua, double &va, double &ub, double &vb) {
    newton_steps(A, B, ua, va, ub, vb);
    ua = clamp_to(A.Domain(0), ua);
    va = clamp_to(A.Domain(1), va);
    ub = clamp_to(B.Domain(0), ub);
    vb = clamp_to(B.Domain(1), vb);
}

bool rect_inside_overlap(const SsxState &st, const Subsurface *a) {
    if (st.loops.empty()) return false;
    const double d = st.tolA;
    const ON_2dPoint lo(a->m_udom.Min() + d, a->m_vdom.Min() + d), hi(a->m_udom.Max() - d, a->m_vdom.Max() - d);
    const ON_2dPoint centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    const ON_BoundingBox rbox(ON_3dPoint(lo.x, lo.y, 0), ON_3dPoint(hi.x, hi.y, 0));
    for (const auto &rec : st.loops) {
        if (rec->m_type != Overlapevent::outer || rec->IsRectCrossed(lo, hi) || !rec->m_box.Includes(rbox) ||
            !rec->IsPointIn(centre))
            continue;
        bool clear = true;
        for (const Overlapevent *h : rec->m_inside) {
            if (h->m_type != Overlapevent::inner) continue;
            clear = clear && !h->IsRectCrossed(lo, hi) && !h->IsPointIn(centre) && !rbox.Includes(h->m_box);
        }
        if (clear) return true;
    }
    return false;
}

// The bound on the coordinates of a surface's points, |x| + |y| + |z|, over every node of a tree whose
// pieces lie in the boxes of their control points, each over its node's parameter rectangle: a
// tree of a NURBS surface with positive weights, rooted at a copy of the whole surface. Zero
// for any other tree.
double hull_tree_size(const ON_Surface *surf, const Subsurface *root) {
    if (!surf || !root->m_srf || typeid(*surf) != typeid(ON_NurbsSurface) ||
        typeid(*root->m_srf) != typeid(ON_NurbsSurface))
        return 0.0;
    const auto &s = static_cast<const ON_NurbsSurface &>(*surf);
    const auto &r = static_cast<const ON_NurbsSurface &>(*root->m_srf);
    if (s.m_dim != 3 || !s.m_cv || !s.m_knot[0] || !s.m_knot[1] || r.m_dim != s.m_dim || r.m_is_rat != s.m_is_rat ||
        !r.m_cv || !r.m_knot[0] || !r.m_knot[1])
        return 0.0;
    for (int dir = 0; dir < 2; ++dir) {
        if (r.m_order[dir] != s.m_order[dir] || r.m_cv_count[dir] != s.m_cv_count[dir]) return 0.0;
        if (!std::equal(s.m_knot[dir], s.m_knot[dir] + s.KnotCount(dir), r.m_knot[dir])) return 0.0;
    }
    if (!(root->m_udom == s.Domain(0) && root->m_vdom == s.Domain(1) && r.Domain(0) == root->m_udom &&
          r.Domain(1) == root->m_vdom))
        return 0.0;
    double size = 0.0;
    for (int i = 0; i < s.m_cv_count[0]; ++i)
        for (int j = 0; j < s.m_cv_count[1]; ++j) {
            const double *a = s.CV(i, j), *b = r.CV(i, j);
            if (!std::equal(a, a + s.CVSize(), b)) return 0.0;
            const double w = s.m_is_rat ? a[3] : 1.0;
            if (!(w > 0.0)) return 0.0;
            const double sum = std::fabs(a[0] / w) + std::fabs(a[1] / w) + std::fabs(a[2] / w);
            if (!std::isfinite(sum)) return 0.0;
            size = std::fmax(size, sum);
        }
    return size > 0.0 ? size : 0.0;
}

// The most patch pairs one level of the subdivision may hold. Pairs along a curve of contact
// grow fourfold a level once the patches are smaller than the tolerance, to some 70000 on the
// last level; surfaces that coincide over a region no overlap loop bounds pass the bound three
// levels before the last.
constexpr size_t kMaxPatchPairs = 131072;

// False when the subdivision would exceed the bound on its work.
bool patch_points(SsxState &st) {
    // A patch meets several of the other surface's patches: its triangles are made once.
    struct Triangles {
        PatchTriangle tri[2];
    };
    struct Made {
        KeyNumbers numbers;
        std::vector<Triangles> triangles;  // by number
    };
    Made made_a, made_b;
    SurfacePoints points_a(st.surfA), points_b(st.surfB);
    // A pair's triangles, which hold until the next call for the same surface.
    auto triangles = [](Made &made, const Subsurface *node, SurfacePoints &points) -> PatchTriangle * {
        const auto [k, fresh] = made.numbers.number(reinterpret_cast<std::uintptr_t>(node), 0);
        if (fresh) triangulate_patch(node, points, made.triangles.emplace_back().tri);
        return made.triangles[k].tri;
    };
    // Pairs whose nodes' boxes lie apart by more than the triangles' box test bridges give no
    // point: the patches' corners lie in those boxes (up to a rounding far below the slack), so
    // every pair of their triangles fails that test. Their corners are never evaluated.
    const double size_a = hull_tree_size(st.surfA, st.rootA), size_b = hull_tree_size(st.surfB, st.rootB);
    const bool hull_boxes = size_a > 0.0 && size_b > 0.0;
    const double size = std::fmax(size_a, size_b);
    const double apart_by = 1e-4 + 1e-9 * size + 2e-8 * (1.0 + size);
    auto nodes_apart = [&](const Subsurface *a, const Subsurface *b) {
        for (int i = 0; i < 3; ++i)
            if (a->m_bbox.m_min[i] - b->m_bbox.m_max[i] > apart_by ||
                b->m_bbox.m_min[i] - a->m_bbox.m_max[i] > apart_by)
                return true;
        return false;
    };
    // The point a pair of the last level gives, seeded where the patches' triangles cross.
    auto seed_pair = [&](Subsurface *first, Subsurface *second) {
        if (hull_boxes && nodes_apart(first, second)) return;
        ON_BoundingBox box;
        if (!box_intersection(grown(first->m_bbox, st.tol), second->m_bbox, box)) return;
        box = grown(box, st.tol);
        PatchTriangle *ta = triangles(made_a, first, points_a);
        PatchTriangle *tb = triangles(made_b, second, points_b);
        ON_3dPoint sum(0, 0, 0);
        ON_2dPoint sum_a(0, 0), sum_b(0, 0);
        int count = 0;
        for (PatchTriangle &a : std::span(ta, 2))
            for (PatchTriangle &b : std::span(tb, 2)) {
                ON_3dPoint x;
                if (!triangle_intersection(a, b, x)) continue;
                const ON_3dPoint wa = barycentric_coordinates(a.p[0], a.p[1], a.p[2], x);
                const ON_3dPoint wb = barycentric_coordinates(b.p[0], b.p[1], b.p[2], x);
                if (wa == ON_3dPoint::UnsetPoint || wb == ON_3dPoint::UnsetPoint) continue;
                sum += x;
                sum_a = sum_a + a.uv[0] * wa.x + a.uv[1] * wa.y + a.uv[2] * wa.z;
                sum_b = sum_b + b.uv[0] * wb.x + b.uv[1] * wb.y + b.uv[2] * wb.z;
                ++count;
            }
        if (count == 0) return;
        const ON_3dPoint seed = sum / count;
        double ua = sum_a.x / count, va = sum_a.y / count, ub = sum_b.x / count, vb = sum_b.y / count;
        if (!box.IsPointIn(seed)) return;
        ON_3dPoint on_a = st.surfA->PointAt(ua, va);
        if (on_a.DistanceTo(st.surfB->PointAt(ub, vb)) >= st.tol) {
            newton_surface_surface(*st.surfA, *st.surfB, ua, va, ub, vb);
            if (std::isnan(ua) || std::isnan(va) || std::isnan(ub) || std::isnan(vb)) return;
            on_a = st.surfA->PointAt(ua, va);
            if (!(on_a.DistanceTo(st.surfB->PointAt(ub, vb)) < st.tol)) return;
        }
        st.add_point(on_a, ON_2dPoint(ua, va), ON_2dPoint(ub, vb));
    };

    std::vector<std::pair<Subsurface *, Subsurface *>> pairs{{st.rootA, st.rootB}}, next;
    std::vector<Subsurface *> ca, cb;
    constexpr int kLevels = 9;
    for (int level = 0; level < kLevels && !pairs.empty(); ++level) {
        next.clear();
        // The last level's children are boxes to the pairs' tests and rectangles to their
        // triangles alone: in a tree built here, which nothing searches or splits afterwards,
        // they get no pieces. Its pairs are seeded as they come, in the order a list of them
        // would hold, and only counted.
        const bool last = level == kLevels - 1;
        size_t last_pairs = 0;
        if (last) {
            // Room for the patches of the pairs that pass the box test, and for their corners, in
            // most cases: along a curve of crossing, some a third and a half of the pairs of the
            // level above.
            for (Made *made : {&made_a, &made_b}) {
                made->numbers.reserve(pairs.size() / 2 + 16);
                made->triangles.reserve(pairs.size() / 2 + 16);
            }
            points_a.reserve(pairs.size() / 2 + 16);
            points_b.reserve(pairs.size() / 2 + 16);
        }
        for (const auto &p : pairs) {
            if (rect_inside_overlap(st, p.first)) continue;
            subsurface_children(p.first, ca, last && st.ownA);
            subsurface_children(p.second, cb, last && st.ownB);
            // Each box is checked once, and the sides tested only between valid boxes.
            ON_BoundingBox grown_b[4];
            bool valid_b[4];
            for (size_t k = 0; k < cb.size(); ++k) {
                grown_b[k] = grown(cb[k]->m_bbox, st.tol);
                valid_b[k] = box_valid(grown_b[k]);
            }
            for (Subsurface *a : ca) {
                if (!box_valid(a->m_bbox)) continue;
                for (size_t k = 0; k < cb.size(); ++k) {
                    if (!valid_b[k] || !boxes_overlap(grown_b[k], a->m_bbox)) continue;
                    if (last) {
                        ++last_pairs;
                        seed_pair(a, cb[k]);
                    } else {
                        next.push_back({a, cb[k]});
                    }
                }
            }
            if ((last ? last_pairs : next.size()) > kMaxPatchPairs) return false;
        }
        pairs.swap(next);
    }
    return true;
}

// ---- Linking points into curves

struct PointPair {
    int i = 0, j = 0;
    double distance = 0, gap = 0;
    // Distances closer than the tolerance are told by the parameter gaps. All three tests are
    // made and joined bit by bit: the sort's outcomes are a toss-up, which a branch would guess.
    static bool before(const PointPair &p, const PointPair &q, double tol) {
        const unsigned near = std::fabs(p.distance - q.distance) < tol;
        const unsigned by_gap = p.gap < q.gap, by_distance = p.distance < q.distance;
        return ((near & by_gap) | ((near ^ 1u) & by_distance)) != 0;
    }
};

// The stable merge sort of the standard library (GCC's, with the whole buffer it asks for), step
// by step: the links are made in the order that sort gives, and an order told with a tolerance
// is no strict weak order, so that another algorithm could give another sequence. Its merges
// run without branches, two independent ones at a time where a pass has them.
template <class T, class Less>
class StableMergeSort {
  public:
    explicit StableMergeSort(Less less) : m_less(less) {}

    void sort(T *first, T *last) {
        const ptrdiff_t n = last - first;
        if (n == 0) return;
        m_buffer.resize(static_cast<size_t>((n + 1) / 2));
        T *const buffer = m_buffer.data();
        T *const middle = first + (n + 1) / 2;
        sort_with_buffer(first, middle, buffer);
        sort_with_buffer(middle, last, buffer);
        if (middle - first <= last - middle) {
            merge_from_buffer(buffer, std::copy(first, middle, buffer), middle, last, first);
        } else {
            merge_backward(first, middle, buffer, std::copy(middle, last, buffer), last);
        }
    }

  private:
    static constexpr ptrdiff_t kChunk = 7;

    void insertion_sort(T *first, T *last) {
        if (first == last) return;
        for (T *i = first + 1; i != last; ++i) {
            const T value = *i;
            if (m_less(value, *first)) {
                std::copy_backward(first, i, i + 1);
                *first = value;
                continue;
            }
            T *hole = i;
            for (T *next = i - 1; m_less(value, *next); --next) {
                *hole = *next;
                hole = next;
            }
            *hole = value;
        }
    }

    // One step of a merge: the second run's element goes first only when it is less.
    void take(const T *&f1, const T *&f2, T *&out) {
        const bool second = m_less(*f2, *f1);
        *out++ = *(second ? f2 : f1);
        f2 += second;
        f1 += !second;
    }

    void merge(const T *f1, const T *l1, const T *f2, const T *l2, T *out) {
        while (f1 != l1 && f2 != l2) take(f1, f2, out);
        std::copy(f2, l2, std::copy(f1, l1, out));
    }

    // Four merges of runs of step elements at a time, from first + 8 step k on, to out + 8 step
    // k on. Steps are taken in blocks as long as the shortest run left: within one no run ends.
    void merge_four(const T *first, T *out, ptrdiff_t step) {
        const T *f1[4], *f2[4];
        T *o[4];
        for (int m = 0; m < 4; ++m) {
            f1[m] = first + 2 * m * step;
            f2[m] = f1[m] + step;
            o[m] = out + 2 * m * step;
        }
        for (;;) {
            ptrdiff_t steps = step;
            for (int m = 0; m < 4; ++m)
                steps = std::min({steps, first + (2 * m + 1) * step - f1[m], first + (2 * m + 2) * step - f2[m]});
            if (steps == 0) break;
            const T *a1 = f1[0], *a2 = f2[0], *b1 = f1[1], *b2 = f2[1], *c1 = f1[2], *c2 = f2[2], *d1 = f1[3],
                    *d2 = f2[3];
            T *oa = o[0], *ob = o[1], *oc = o[2], *od = o[3];
            for (ptrdiff_t k = 0; k < steps; ++k) {
                take(a1, a2, oa);
                take(b1, b2, ob);
                take(c1, c2, oc);
                take(d1, d2, od);
            }
            f1[0] = a1, f2[0] = a2, f1[1] = b1, f2[1] = b2, f1[2] = c1, f2[2] = c2, f1[3] = d1, f2[3] = d2;
            o[0] = oa, o[1] = ob, o[2] = oc, o[3] = od;
        }
        for (int m = 0; m < 4; ++m)
            merge(f1[m], first + (2 * m + 1) * step, f2[m], first + (2 * m + 2) * step, o[m]);
    }

    void merge_pass(const T *first, const T *last, T *out, ptrdiff_t step) {
        for (; last - first >= 8 * step; first += 8 * step, out += 8 * step) merge_four(first, out, step);
        for (; last - first >= 4 * step; first += 4 * step, out += 4 * step) {
            const T *f1 = first, *f2 = first + step, *g1 = first + 2 * step, *g2 = first + 3 * step;
            const T *const l1 = f2, *const l2 = g1, *const m1 = g2, *const m2 = first + 4 * step;
            T *o = out, *p = out + 2 * step;
            while (f1 != l1 && f2 != l2 && g1 != m1 && g2 != m2) {
                take(f1, f2, o);
                take(g1, g2, p);
            }
            merge(f1, l1, f2, l2, o);
            merge(g1, m1, g2, m2, p);
        }
        for (; last - first >= 2 * step; first += 2 * step, out += 2 * step)
            merge(first, first + step, first + step, first + 2 * step, out);
        step = std::min(last - first, step);
        merge(first, first + step, first + step, last, out);
    }

    void sort_with_buffer(T *first, T *last, T *buffer) {
        const ptrdiff_t n = last - first;
        T *chunk = first;
        for (; last - chunk >= kChunk; chunk += kChunk) insertion_sort(chunk, chunk + kChunk);
        insertion_sort(chunk, last);
        for (ptrdiff_t step = kChunk; step < n; step *= 4) {
            merge_pass(first, last, buffer, step);
            merge_pass(buffer, buffer + n, first, 2 * step);
        }
    }

    // The first run lies in the buffer, the second in place behind the output.
    void merge_from_buffer(const T *f1, const T *l1, const T *f2, const T *l2, T *out) {
        while (f1 != l1 && f2 != l2) take(f1, f2, out);
        std::copy(f1, l1, out);
    }

    // The second run lies in the buffer; merged from the back into the end of the first's range.
    void merge_backward(T *f1, T *l1, const T *f2, const T *l2, T *out) {
        if (f1 == l1) {
            std::copy_backward(f2, l2, out);
            return;
        }
        if (f2 == l2) return;
        --l1;
        --l2;
        while (true) {
            if (m_less(*l2, *l1)) {
                *--out = *l1;
                if (f1 == l1) {
                    std::copy_backward(f2, l2 + 1, out);
                    return;
                }
                --l1;
            } else {
                *--out = *l2;
                if (f2 == l2) return;
                --l2;
            }
        }
    }

    Less m_less;
    std::vector<T> m_buffer;
};

void add_points_to_closed_seams(SsxState &st) {
    if (st.points.Count() == 0) {
        zu_log("add_points_to_closed_seams called with unpopulated curve_uvA and/or curve_uvB arrays, line %d\n", 2448);
        return;
    }
    for (int which = 0; which < 4; ++which) {
        const bool on_a = which < 2;
        const int dir = which % 2;
        const ON_Surface *s = on_a ? st.surfA : st.surfB;
        if (!s->IsClosed(dir)) continue;
        const ON_Interval d = s->Domain(dir);
        const int n = st.points.Count();
        for (int i = 0; i < n; ++i) {
            ON_2dPoint a = st.uvA[i], b = st.uvB[i];
            ON_2dPoint &own = on_a ? a : b;
            const double c = own[dir];
            if (std::fabs(c - d.Min()) < kZeroTol)
                own[dir] = d.Max();
            else if (std::fabs(c - d.Max()) < kZeroTol)
                own[dir] = d.Min();
            else
                continue;
            st.add_point(st.points[i], a, b);
        }
    }
}

// Indices of points filed by the cube of the given size that holds them. A grid of an unusable
// size (zero, or a point too far out for its cells) files everything in one cell.
class CellGrid {
  public:
    explicit CellGrid(double size) : m_size(size > 0.0 && std::isfinite(size) ? size : 0.0) {}

    void add(const ON_3dPoint &p, int index) {
        const auto [k, fresh] = m_numbers.number(key(cell(p, 0), cell(p, 1), cell(p, 2)), 0);
        if (fresh) m_cells.emplace_back();
        m_cells[k].push_back(index);
    }

    // Calls f with the points filed in the cells around p until it returns false.
    template <class F> void visit_near(const ON_3dPoint &p, F &&f) const {
        const long long c[3] = {cell(p, 0), cell(p, 1), cell(p, 2)};
        const int reach = m_size > 0.0 ? 1 : 0;
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    const size_t k = m_numbers.find(key(c[0] + dx, c[1] + dy, c[2] + dz), 0);
                    if (k == KeyNumbers::kNone) continue;
                    for (int index : m_cells[k])
                        if (!f(index)) return;
                }
    }

  private:
    // Cells beyond this many from the origin are not told apart.
    static constexpr double kFar = 1e15;

    long long cell(const ON_3dPoint &p, int axis) const {
        if (m_size == 0.0) return 0;
        const double c = std::floor(p[axis] / m_size);
        return std::isnan(c) ? 0 : static_cast<long long>(max_of(-kFar, min_of(kFar, c)));
    }
    static unsigned long long key(long long x, long long y, long long z) {
        unsigned long long h = static_cast<unsigned long long>(x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<unsigned long long>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<unsigned long long>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h;
    }

    double m_size;
    KeyNumbers m_numbers;
    std::vector<std::vector<int>> m_cells;  // by number
};

// The sides of either surface's domain that are neither seams nor poles, as bits 4 which + 2 dir
// + end, for the end (0 low, 1 high) of A's (which 0) or B's (which 1) coordinate dir.
unsigned open_sides(const SsxState &st) {
    unsigned sides = 0;
    for (int which = 0; which < 2; ++which) {
        const ON_Surface *s = which == 0 ? st.surfA : st.surfB;
        for (int dir = 0; dir < 2; ++dir) {
            if (s->IsClosed(dir)) continue;
            // Sides south, east, north, west: v low, u high, v high, u low.
            if (!s->IsSingular(dir == 0 ? 3 : 0)) sides |= 1u << (4 * which + 2 * dir);
            if (!s->IsSingular(dir == 0 ? 1 : 2)) sides |= 1u << (4 * which + 2 * dir + 1);
        }
    }
    return sides;
}

// Of the sides, those on which the point of the crossing (a on A, b on B) lies, to within the
// surface's parameter tolerance.
unsigned sides_at(const SsxState &st, unsigned sides, const ON_2dPoint &a, const ON_2dPoint &b) {
    unsigned at = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(sides & (1u << bit))) continue;
        const int which = bit / 4, dir = bit / 2 % 2, end = bit % 2;
        const double c = (which == 0 ? a : b)[dir];
        const double tol = which == 0 ? st.tolA : st.tolB;
        if (std::fabs(c - (which == 0 ? st.surfA : st.surfB)->Domain(dir)[end]) <= tol) at |= 1u << bit;
    }
    return at;
}

// Whether the crossing between two of its points runs beyond one of the sides: the crossing
// nearest their middle lies past it. The points are then two ends of the crossing within the
// domains, where it leaves a surface and where it comes back, not neighbours along it.
bool runs_beyond_side(const SsxState &st, unsigned sides, const ON_2dPoint &a0, const ON_2dPoint &b0,
                      const ON_2dPoint &a1, const ON_2dPoint &b1) {
    if (!sides) return false;
    double ua = 0.5 * (a0.x + a1.x), va = 0.5 * (a0.y + a1.y), ub = 0.5 * (b0.x + b1.x), vb = 0.5 * (b0.y + b1.y);
    newton_steps(*st.surfA, *st.surfB, ua, va, ub, vb);
    if (!(st.surfA->PointAt(ua, va).DistanceTo(st.surfB->PointAt(ub, vb)) < st.tol)) return false;
    const double z[2][2] = {{ua, va}, {ub, vb}};
    for (int bit = 0; bit < 8; ++bit) {
        if (!(sides & (1u << bit))) continue;
        const int which = bit / 4, dir = bit / 2 % 2, end = bit % 2;
        const ON_Interval d = (which == 0 ? st.surfA : st.surfB)->Domain(dir);
        const double tol = which == 0 ? st.tolA : st.tolB;
        if (end == 0 ? z[which][dir] < d.Min() - tol : z[which][dir] > d.Max() + tol) return true;
    }
    return false;
}

void link_points(SsxState &st) {
    add_points_to_closed_seams(st);
    ON_3dPointArray pts;
    ON_2dPointArray ua, ub;
    // The points kept so far, by cells of twice the tolerance: a duplicate lies in the cell of
    // the point or in one beside it.
    CellGrid kept(2.0 * st.tol);
    for (int i = 0; i < st.points.Count(); ++i) {
        bool duplicate = false;
        kept.visit_near(st.points[i], [&](int k) {
            duplicate = point_distance(pts[k], st.points[i]) < st.tol && ua[k].DistanceTo(st.uvA[i]) < st.tolA &&
                        ub[k].DistanceTo(st.uvB[i]) < st.tolB;
            return !duplicate;
        });
        if (duplicate || in_overlap_region(st, st.uvA[i])) continue;
        kept.add(st.points[i], pts.Count());
        pts.Append(st.points[i]);
        ua.Append(st.uvA[i]);
        ub.Append(st.uvB[i]);
    }
    const int n = pts.Count();
    if (n == 0) return;
    // Of the points, the sides they lie on that are neither seams nor poles: two points on one
    // such side are neighbours along the crossing only where it does not run beyond the side
    // between them; crossings that dip beyond a side at a shallow angle were found along it
    // within the tolerance.
    const unsigned open = open_sides(st);
    std::vector<unsigned> on_side(static_cast<size_t>(n), 0);
    if (open)
        for (int i = 0; i < n; ++i) on_side[static_cast<size_t>(i)] = sides_at(st, open, ua[i], ub[i]);
    auto leave_between = [&](int i, int j, unsigned sides) {
        return runs_beyond_side(st, sides, ua[i], ub[i], ua[j], ub[j]);
    };

    const double max_dist = 0.1 * std::min(st.rootA->m_srf->BoundingBox().Diagonal().Length(),
                                           st.rootB->m_srf->BoundingBox().Diagonal().Length());
    const double limit[4] = {0.05 * st.surfA->Domain(0).Length(), 0.05 * st.surfA->Domain(1).Length(),
                             0.05 * st.surfB->Domain(0).Length(), 0.05 * st.surfB->Domain(1).Length()};
    auto make_pair = [&](int i, int j, PointPair &pp) {
        const double g[4] = {std::fabs(ua[i].x - ua[j].x), std::fabs(ua[i].y - ua[j].y), std::fabs(ub[i].x - ub[j].x),
                             std::fabs(ub[i].y - ub[j].y)};
        for (int k = 0; k < 4; ++k)
            if (!(g[k] < limit[k])) return false;
        if (leave_between(i, j, on_side[static_cast<size_t>(i)] | on_side[static_cast<size_t>(j)])) return false;
        pp.i = i;
        pp.j = j;
        pp.distance = point_distance(pts[i], pts[j]);
        pp.gap = g[0] + g[1] + g[2] + g[3];
        return true;
    };
    // Pairs within the parameter limits, in the order of their indices. The A parameters of a
    // pair differ by less than the limits, so its points lie in the same or in neighbouring cells
    // of a grid of A's parameter plane whose cells are half as large again as the limits. A
    // point's partners are looked for there, marked in a bit set over the indices and read in
    // ascending order. Points with a coordinate that is not finite pair with none; with limits
    // that are not above 0 no pair is within them.
    std::vector<PointPair> candidates;
    if (limit[0] > 0.0 && limit[1] > 0.0) {
        const double cell[2] = {1.5 * limit[0], 1.5 * limit[1]};
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        auto finite = [&](int i) { return std::isfinite(ua[i].x) && std::isfinite(ua[i].y); };
        for (int i = 0; i < n; ++i)
            if (finite(i))
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::fmin(lo[a], ua[i][a]);
                    hi[a] = std::fmax(hi[a], ua[i][a]);
                }
        // A grid too fine for its keys files every point in one cell.
        const bool one_cell = !((hi[0] - lo[0]) / cell[0] < 1e9 && (hi[1] - lo[1]) / cell[1] < 1e9);
        auto key = [](long long qx, long long qy) {
            return static_cast<unsigned long long>(qx + 1) << 32 | static_cast<unsigned long long>(qy + 1);
        };
        std::vector<long long> qx(static_cast<size_t>(n), 0), qy(static_cast<size_t>(n), 0);
        std::vector<std::pair<unsigned long long, int>> filed;  // by cell, then by index
        for (int i = 0; i < n; ++i) {
            if (!finite(i)) continue;
            if (!one_cell) {
                qx[static_cast<size_t>(i)] = static_cast<long long>(std::floor((ua[i].x - lo[0]) / cell[0]));
                qy[static_cast<size_t>(i)] = static_cast<long long>(std::floor((ua[i].y - lo[1]) / cell[1]));
            }
            filed.emplace_back(key(qx[static_cast<size_t>(i)], qy[static_cast<size_t>(i)]), i);
        }
        std::sort(filed.begin(), filed.end());
        std::vector<unsigned long long> marks((static_cast<size_t>(n) + 63) / 64, 0);
        for (int i = 0; i < n; ++i) {
            if (!finite(i)) continue;
            const int reach = one_cell ? 0 : 1;
            for (int dx = -reach; dx <= reach; ++dx)
                for (int dy = -reach; dy <= reach; ++dy) {
                    const long long cx = qx[static_cast<size_t>(i)] + dx, cy = qy[static_cast<size_t>(i)] + dy;
                    if (cx < 0 || cy < 0) continue;
                    // The cell's points above i.
                    auto it = std::upper_bound(filed.begin(), filed.end(), std::make_pair(key(cx, cy), i));
                    for (; it != filed.end() && it->first == key(cx, cy); ++it) {
                        const int j = it->second;
                        if (std::fabs(ua[i].x - ua[j].x) < limit[0] && std::fabs(ua[i].y - ua[j].y) < limit[1])
                            marks[static_cast<size_t>(j) >> 6] |= 1ull << (j & 63);
                    }
                }
            for (size_t w = static_cast<size_t>(i + 1) >> 6; w < marks.size(); ++w)
                for (; marks[w]; marks[w] &= marks[w] - 1) {
                    const int j = static_cast<int>(w * 64) + std::countr_zero(marks[w]);
                    PointPair pp;
                    if (make_pair(i, j, pp) && pp.distance < max_dist) candidates.push_back(pp);
                }
        }
    }
    auto before = [tol = st.tol](const PointPair &p, const PointPair &q) { return PointPair::before(p, q, tol); };
    StableMergeSort<PointPair, decltype(before)>(before).sort(candidates.data(), candidates.data() + candidates.size());

    std::vector<std::unique_ptr<std::vector<int>>> polylines;
    std::vector<int> owner(n), first(n), last(n);
    for (int i = 0; i < n; ++i) {
        polylines.push_back(std::make_unique<std::vector<int>>(1, i));
        owner[i] = first[i] = last[i] = i;
    }
    for (const PointPair &pp : candidates) {
        const int p = pp.i, q = pp.j;
        const int a = owner[p], b = owner[q];
        if (a == -1 || b == -1) continue;
        owner[first[a]] = owner[last[a]] = owner[first[b]] = owner[last[b]] = a;
        if (a == b || !polylines[a] || !polylines[b]) continue;
        std::vector<int> &pa = *polylines[a], &pb = *polylines[b];
        const size_t size_a = pa.size(), size_b = pb.size();
        const bool p_first = pa.front() == p, q_first = pb.front() == q;
        if (p_first && q_first) {
            std::reverse(pa.begin(), pa.end());
            pa.insert(pa.end(), pb.begin(), pb.end());
            first[a] = last[a];
            last[a] = last[b];
        } else if (p_first) {
            pb.insert(pb.end(), pa.begin(), pa.end());
            pa.swap(pb);
            first[a] = first[b];
        } else if (q_first) {
            pa.insert(pa.end(), pb.begin(), pb.end());
            last[a] = last[b];
        } else {
            pa.insert(pa.end(), pb.rbegin(), pb.rend());
            last[a] = first[b];
        }
        polylines[b].reset();
        if (size_a > 1) owner[p] = -1;
        if (size_b > 1) owner[q] = -1;
    }

    // Bridging polylines that should touch.
    const size_t linked = polylines.size();
    auto param_polyline = [&](const std::vector<int> &pl, const ON_2dPointArray &uv) {
        ON_3dPointArray p;
        for (int k : pl) p.Append(ON_3dPoint(uv[k].x, uv[k].y, 0));
        if (p.Count() == 1) p.Append(p[0]);
        return ON_PolylineCurve(p);
    };
    // Bridging neither removes nor empties a polyline: the ones present now are the ones visited.
    std::vector<size_t> present;
    for (size_t i = 0; i < linked; ++i)
        if (polylines[i]) present.push_back(i);
    for (size_t ki = 0; ki < present.size(); ++ki) {
        for (size_t kj = ki + 1; kj < present.size(); ++kj) {
            std::vector<int> &pi_ = *polylines[present[ki]], &pj_ = *polylines[present[kj]];
            PointPair best;
            bool have = false;
            for (int a : pi_)
                for (int b : pj_) {
                    PointPair pp;
                    if (!make_pair(std::min(a, b), std::max(a, b), pp)) continue;
                    pp.i = a;
                    pp.j = b;
                    if (!have || PointPair::before(pp, best, st.tol)) best = pp, have = true;
                }
            if (!have || !(best.distance < max_dist)) continue;
            if (leave_between(best.i, best.j, open)) continue;
            ON_PolylineCurve ai = param_polyline(pi_, ua), aj = param_polyline(pj_, ua);
            ON_PolylineCurve bi = param_polyline(pi_, ub), bj = param_polyline(pj_, ub);
            ON_SimpleArray<ON_X_EVENT> ea, eb;
            if (ON_Intersect(&ai, &aj, ea, st.tol, 0.0) > 0 && ON_Intersect(&bi, &bj, eb, st.tol, 0.0) > 0) continue;
            const int p = best.i, q = best.j;
            auto attach = [](std::vector<int> &pl, int p, int q) {
                if (pl.front() == p) return pl.insert(pl.begin(), q), true;
                if (pl.front() == q) return pl.insert(pl.begin(), p), true;
                if (pl.back() == p) return pl.push_back(q), true;
                if (pl.back() == q) return pl.push_back(p), true;
                return false;
            };
            if (!attach(pi_, p, q) && !attach(pj_, p, q))
                polylines.push_back(std::make_unique<std::vector<int>>(std::vector<int>{p, q}));
        }
    }

    // Curves and their events, then the single points.
    std::vector<int> singles;
    std::vector<std::unique_ptr<ON_Curve>> model_curves;
    for (size_t k = 0; k < polylines.size(); ++k) {
        if (!polylines[k]) continue;
        const std::vector<int> &pl = *polylines[k];
        if (pl.size() == 1) {
            singles.push_back(pl[0]);
            continue;
        }
        ON_3dPointArray p3, pa, pb;
        for (int i : pl) {
            p3.Append(pts[i]);
            pa.Append(ON_3dPoint(ua[i].x, ua[i].y, 0));
            pb.Append(ON_3dPoint(ub[i].x, ub[i].y, 0));
        }
        const int s = pl.front(), e = pl.back();
        // A curve closes where its ends lie nearer each other than a third of its length: the
        // ends of a short piece (from where one curve stops to a seam) lie within the parameter
        // limits of each other too.
        double length = 0.0;
        for (size_t i = 1; i < pl.size(); ++i) length += pts[pl[i]].DistanceTo(pts[pl[i - 1]]);
        // A curve whose ends lie on a side of a domain, the crossing running beyond the side
        // between them, ends there, however near its ends lie: the crossing of two cones that
        // dips below one's base a little way ends at two points of its rim.
        const bool leaves = !(pts[s].DistanceTo(pts[e]) < st.tol) &&
                            leave_between(s, e, on_side[static_cast<size_t>(s)] | on_side[static_cast<size_t>(e)]);
        const bool loops = !leaves && 3.0 * pts[s].DistanceTo(pts[e]) < length;
        // A curve closes in space where it closes on a surface, or where its ends are one point
        // on both sides of a seam; ends merely near each other in space (a curve from a cap's rim
        // to a seam and a curve back) are two ends.
        const bool closes_a =
            loops && std::fabs(ua[s].x - ua[e].x) < limit[0] && std::fabs(ua[s].y - ua[e].y) < limit[1];
        const bool closes_b =
            loops && std::fabs(ub[s].x - ub[e].x) < limit[2] && std::fabs(ub[s].y - ub[e].y) < limit[3];
        // Ends that are one point (a point on a seam and its copy on the other side) close by
        // meeting, not by a step of no length, along which the curve would have no direction.
        const auto close = [](ON_3dPointArray &p, const ON_3dPoint &start) {
            if (p.Count() > 2 && p[p.Count() - 1].DistanceTo(start) <= kZeroTol)
                p[p.Count() - 1] = start;
            else
                p.Append(start);
        };
        if (k < linked && pts[s].DistanceTo(pts[e]) < max_dist &&
            (closes_a || closes_b || pts[s].DistanceTo(pts[e]) < st.tol))
            close(p3, pts[s]);
        if (closes_a) close(pa, pa[0]);
        if (closes_b) close(pb, pb[0]);
        auto *ca = new ON_PolylineCurve(pa);
        ca->m_dim = 2;
        auto *cb = new ON_PolylineCurve(pb);
        cb->m_dim = 2;
        ON_Curve *curve3d = new ON_PolylineCurve(p3);
        model_curves.emplace_back(curve3d->Duplicate());
        ON_SSX_EVENT ev;
        const int failed = set_curve_event(ev, curve3d, fit_polyline_curve(ca, st.fitA), fit_polyline_curve(cb, st.fitB),
                                           st.surfA, st.surfB);
        st.append_event(*st.x, ev);
        if (failed)
            zu_log("warning: reverse failed. The direction of %d might be wrong.\n", st.x->Count() - 1 - st.original);
    }
    for (int i : singles) {
        bool on_curve = false;
        for (const auto &c : model_curves) {
            ON_ClassArray<ON_PX_EVENT> px;
            on_curve = on_curve || ON_Intersect(pts[i], *c, px);
        }
        if (on_curve) continue;
        ON_SSX_EVENT ev;
        ev.m_point3d = pts[i];
        ev.m_pointA = ON_3dPoint(ua[i].x, ua[i].y, 0);
        ev.m_pointB = ON_3dPoint(ub[i].x, ub[i].y, 0);
        ON_3dVector na, nb;
        const bool tangent = st.surfA->EvNormal(ua[i].x, ua[i].y, na) && st.surfB->EvNormal(ub[i].x, ub[i].y, nb) &&
                             na.IsParallelTo(nb, kParallelAngle);
        ev.m_type = tangent ? ON_SSX_EVENT::ssx_tangent_point : ON_SSX_EVENT::ssx_transverse_point;
        st.append_event(*st.x, ev);
    }
}

}  // namespace

int ON_Intersect(const ON_Surface *surfA, const ON_Surface *surfB, ON_ClassArray<ON_SSX_EVENT> &x, double isect_tol,
                 double overlap_tol, double fitting_tol, const ON_Interval *surfaceA_udomain,
                 const ON_Interval *surfaceA_vdomain, const ON_Interval *surfaceB_udomain,
                 const ON_Interval *surfaceB_vdomain, Subsurface *treeA, Subsurface *treeB) {
    if (!surfA || !surfB) return 0;
    SsxState st;
    st.surfA = surfA;
    st.surfB = surfB;
    st.x = &x;
    st.original = x.Count();
    st.tol = isect_tol > 0.0 ? isect_tol : kDefaultTol;
    st.overlap_tol = overlap_tol >= st.tol ? overlap_tol : 2.0 * st.tol;
    st.fit_tol = fitting_tol >= st.tol ? fitting_tol : st.tol;
    report_domain(surfaceA_udomain, surfA->Domain(0), "surfaceA_udomain");
    report_domain(surfaceA_vdomain, surfA->Domain(1), "surfaceA_vdomain");
    report_domain(surfaceB_udomain, surfB->Domain(0), "surfaceB_udomain");
    report_domain(surfaceB_vdomain, surfB->Domain(1), "surfaceB_vdomain");

    // Trees built here go with the call; a root that cannot be built lets std::bad_alloc out,
    // after freeing what this call built.
    std::unique_ptr<Subsurface> ownA, ownB;
    if (!treeA) ownA.reset(make_subsurface_root(*surfA, surfaceA_udomain, surfaceA_vdomain));
    if (!treeB) ownB.reset(make_subsurface_root(*surfB, surfaceB_udomain, surfaceB_vdomain));
    st.rootA = treeA ? treeA : ownA.get();
    st.rootB = treeB ? treeB : ownB.get();
    st.ownA = !treeA;
    st.ownB = !treeB;
    auto covers_whole = [](const ON_Surface *s, const ON_Interval *u, const ON_Interval *v) {
        return (!u || *u == s->Domain(0)) && (!v || *v == s->Domain(1));
    };
    st.searchA = treeA ? treeA : covers_whole(surfA, surfaceA_udomain, surfaceA_vdomain) ? ownA.get() : nullptr;
    st.searchB = treeB ? treeB : covers_whole(surfB, surfaceB_udomain, surfaceB_vdomain) ? ownB.get() : nullptr;

    if (!boxes_meet(grown(st.rootA->m_bbox, st.tol), st.rootB->m_bbox)) return 0;

    st.tolA = surface_param_tolerance(*st.rootA->m_srf, *surfA, surfaceA_udomain, surfaceA_vdomain, st.tol);
    st.fitA = surface_param_tolerance(*st.rootA->m_srf, *surfA, surfaceA_udomain, surfaceA_vdomain, st.fit_tol);
    st.tolB = surface_param_tolerance(*st.rootB->m_srf, *surfB, surfaceB_udomain, surfaceB_vdomain, st.tol);
    st.fitB = surface_param_tolerance(*st.rootB->m_srf, *surfB, surfaceB_udomain, surfaceB_vdomain, st.fit_tol);

    isocurve_pass(st);
    const bool found_overlap_segments = !st.segments.empty();
    split_segments(st);
    remove_duplicate_segments(st);
    for (int i = 0; i < st.local.Count(); ++i) st.append_event(x, st.local[i]);
    link_and_build_loops(st);
    classify_loops(st);

    if (surfA->IsPlanar(nullptr, kZeroTol) && surfB->IsPlanar(nullptr, kZeroTol) && found_overlap_segments)
        return x.Count() - st.original;

    if (!patch_points(st)) {
        x.SetCount(st.original);
        return -1;
    }
    link_points(st);
    return x.Count() - st.original;
}
