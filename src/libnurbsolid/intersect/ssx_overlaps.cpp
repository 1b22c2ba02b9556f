// Surface/surface intersection: the overlap segments found by the isocurve pass, split, cleaned,
// linked and joined into loops, and the loops oriented, classified and nested.

#include "intersect/surface_surface_private.h"

namespace ssx {

// ---- Overlap segments: split, clean, link and join

int compare_split_points(const ON_3dPoint *a, const ON_3dPoint *b) {
    // Compares x, then y, then z, so the split triples sort by their parameter on the 3D curve
    // first and the two surface curve parameters only break ties.
    for (int i = 0; i < 3; ++i) {
        if ((*a)[i] < (*b)[i]) return -1;
        if ((*a)[i] > (*b)[i]) return 1;
    }
    return 0;
}

// May delete the curve and put a NURBS replacement in the caller's pointer, so other copies of the
// old pointer must not be used afterwards. The curve stays as it is when its end is already within
// kZeroTol of p or when it has no NURBS form.
ON_Curve *extend_curve_to_point(ON_Curve *&curve, const ON_3dPoint &p) {
    if (!curve) return nullptr;
    if (curve->PointAtEnd().DistanceTo(p) <= kZeroTol) return curve;
    auto *nurbs = new ON_NurbsCurve;
    if (!curve->GetNurbForm(*nurbs)) {
        delete nurbs;
        return curve;
    }
    ON_LineCurve gap(curve->PointAtEnd(), p);
    // Surface parameter curves may be two-dimensional, so the bridging line takes the curve's own
    // dimension before it is converted and appended.
    gap.m_dim = curve->Dimension();
    ON_NurbsCurve gap_nurbs;
    if (gap.GetNurbForm(gap_nurbs)) nurbs->Append(gap_nurbs);
    delete curve;
    curve = nurbs;
    return curve;
}

// On success both inputs are deleted, their pointers are nulled and the caller owns the result. On
// a null return nothing was joined, though first may already have been replaced by its extended
// form.
ON_Curve *join_curves(ON_Curve *&first, ON_Curve *&second) {
    if (!first || !second) return nullptr;
    // The ends are matched within a tolerance, not exactly, so a straight piece first closes the
    // remaining gap and the appended curve starts where first stops.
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

// All three curves must close, because a run around a closed surface can return to its model point
// while its parameter curve ends on the other side of the seam. The curves are dereferenced
// unchecked, so callers test IsComplete first.
bool curves_closed(const OverlapSegment *s) {
    return s->m_curve3d->IsClosed() && s->m_curveA->IsClosed() && s->m_curveB->IsClosed();
}

bool reverse_all(OverlapSegment *s) { return s->m_curve3d->Reverse() && s->m_curveA->Reverse() && s->m_curveB->Reverse(); }

// Where the model point, A point and B point of one end of each segment meet.
bool segment_ends_meet(const SsxState &st, const OverlapSegment *a, bool a_end, const OverlapSegment *b, bool b_end) {
    auto at = [](const ON_Curve *c, bool end) { return end ? c->PointAtEnd() : c->PointAtStart(); };
    // Each space is compared with its own tolerance. Agreement in model space alone is not enough,
    // since one model point can have two distant parameter points on a seam.
    return ends_meet(at(a->m_curve3d, a_end), at(b->m_curve3d, b_end), st.tol) &&
           ends_meet(at(a->m_curveA, a_end), at(b->m_curveA, b_end), st.tolA) &&
           ends_meet(at(a->m_curveB, a_end), at(b->m_curveB, b_end), st.tolB);
}

// Cuts segments where their 3D curves meet, then keeps the pieces that separate overlap from
// non-overlap on surface A. Kept pieces are turned so the overlap lies on their left, and a
// replaced segment leaves a null slot, which the later passes skip.
void split_segments(SsxState &st) {
    // The count is fixed here because pieces are appended to the same vector below. They have no
    // entry in splits and are not cut again.
    const size_t n = st.segments.size();
    // A split is stored as a triple: x is the parameter on the 3D curve, y the one on the A curve
    // and z the one on the B curve.
    std::vector<ON_3dPointArray> splits(n);
    auto add_split = [&](size_t i, double t, const ON_2dPoint &uvA, const ON_2dPoint &uvB) {
        OverlapSegment *s = st.segments[i];
        ON_ClassArray<ON_PX_EVENT> pa, pb;
        // A split is recorded only if the surface points lie on both parameter curves of the
        // segment, because all three curves have to be cut at matching places.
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
                // Pairs the overlap ends when the two curves run in opposite directions. With A
                // ends at 0 and 1 on a line and B ends at 1 and 0, the distance 1 exceeds 0, so
                // B's points and parameters are swapped together.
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
        // One split point bounds no stretch, so a segment with fewer than two is left whole.
        if (!seg || sp.Count() < 2) continue;
        sp.QuickSort(compare_split_points);
        bool examined = false;
        // s and e bound the current stretch, and e moves on past splits closer than the tolerance.
        // With a tolerance of 0.01 and splits at 0, 0.004, 0.5 and 1, the stretches are 0 to 0.5
        // and 0.5 to 1.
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
                // The tangent crossed with +z points to the right of the curve: (1,0,0) gives
                // (0,-1,0). Subtracting side therefore samples the left. The offset of twice the A
                // tolerance keeps both samples off the curve itself.
                ON_3dVector side = ON_CrossProduct(tangent, ON_3dVector(0, 0, 1));
                side.Unitize();
                side *= 2.0 * st.tolA;
                const int left = is_point_in_overlap(st.surfA, st.surfB, st.searchB, p.x - side.x, p.y - side.y, st.tol);
                const int right =
                    is_point_in_overlap(st.surfA, st.surfB, st.searchB, p.x + side.x, p.y + side.y, st.tol);
                // A piece bounds the overlap only when exactly one side lies in it. Equal answers
                // mean it runs through the inside of the overlap or wholly outside it, and it is
                // dropped.
                if (left != right) {
                    auto piece = std::make_unique<OverlapSegment>();
                    try {
                        piece->m_curve3d = sub_curve(seg->m_curve3d, sp[s].x, sp[e].x);
                        piece->m_curveB = sub_curve(seg->m_curveB, sp[s].z, sp[e].z);
                        // Ownership moves only after the other two cuts have succeeded. If either
                        // throws InvalidInterval, cA is still held by its unique_ptr and gets
                        // freed.
                        piece->m_curveA = cA.release();
                        piece->m_dir = seg->m_dir;
                        piece->m_iso = seg->m_iso;
                        // Overlap on the right means the piece runs the wrong way round, so its
                        // three curves are turned together to put the overlap on the left.
                        if (right) reverse_all(piece.get());
                        st.segments.push_back(piece.release());
                    } catch (const InvalidInterval &) {
                    }
                }
            }
            s = e;
            e = e + 1;
        }
        // Once one stretch was long enough to examine, the original goes even if no piece was
        // kept. If the splits all fall within the tolerance, it stays untouched.
        if (examined) {
            delete seg;
            st.segments[i] = nullptr;
        }
    }
}

// A segment counts as a duplicate when another one covers its whole length in both parameter
// spaces. Overlap in just one of them is not enough to delete it.
void remove_duplicate_segments(SsxState &st) {
    auto spans_domain = [](const ON_X_EVENT &ev, const ON_Curve *c, bool on_first) {
        const double p0 = on_first ? ev.m_a[0] : ev.m_b[0], p1 = on_first ? ev.m_a[1] : ev.m_b[1];
        const ON_Interval d = c->Domain();
        // Both ends of the overlap must reach the ends of the domain: on a domain of 0 to 1, an
        // overlap from 0.2 to 1 leaves the segment in place.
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
                // si is gone, so no further partner may be compared with it. For two identical
                // segments this branch runs first and sj survives, so one of the pair remains.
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
    // The event takes over the curves, so the segment must let go of them before the caller
    // deletes it.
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
    // The record refers to the event by its position in the array, so it has to be created right
    // after the append, while the new event is the last one.
    st.loops.push_back(std::make_unique<Overlapevent>(st.x, st.x->Count() - 1));
}

void link_and_build_loops(SsxState &st) {
    std::vector<OverlapSegment *> &segs = st.segments;
    const size_t n = segs.size();
    std::vector<char> start_linked(n, 0), end_linked(n, 0);
    // A closed segment is already a loop by itself. Marking both ends as linked keeps it out of
    // the open piece pass below.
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
            // The curves were handed to the event, so the pointers are cleared before the segment
            // is deleted.
            s->m_curve3d = s->m_curveA = s->m_curveB = nullptr;
            st.append_event(*st.x, ev);
            if (failed)
                zu_log("warning: reverse failed. The direction of %d might be wrong.\n", st.x->Count() - 1 - st.original);
        }
        delete s;
        segs[i] = nullptr;
    }

    // Segment i grows by absorbing partners until its three curves close. A partner passed over
    // too early is met again from its own index, as j restarts at 0: in a chain 0-2-1, segment 0
    // takes 2, and segment 1 later takes the grown 0.
    for (size_t i = 0; i < segs.size(); ++i) {
        // The bound is one past the last index on purpose. The closed test stands at the top of
        // the body, so the extra round, which has no partner, catches a loop completed by the last
        // join.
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
                // Here b leads into a, so the curves are joined as b followed by a. The result
                // still goes into a, which keeps slot i as the one that grows.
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
                    // At this point a ends where b starts. Two meeting starts were resolved by
                    // reversing a, two meeting ends by reversing b, so the joined curves run in
                    // one direction.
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
            // Ends that meet within the tolerance are not yet closed for IsClosed, so a short
            // piece is added back to the start. The next round of j then sees a closed curve and
            // emits the loop.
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
    // The tangent is taken from below and from above the parameter, since a joined curve can have
    // a kink there. A failed evaluation counts as a kink.
    if (!c.EvTangent(t, p, below, -1) || !c.EvTangent(t, p, above, 1)) return false;
    // Both tangents are unit vectors, so the product is the cosine of the angle between them and a
    // value near 1 means the direction hardly changes.
    return below * above >= 0.9998476951563913;
}

void reverse_event(ON_SSX_EVENT &ev) {
    ev.m_curve3d->Reverse();
    ev.m_curveA->Reverse();
    ev.m_curveB->Reverse();
}

// Settles a loop's direction first, then its type. An outer loop ends up counterclockwise in A's
// parameter space and an inner one clockwise, so the overlap lies to the left of both.
void classify_loops(SsxState &st) {
    for (size_t k = 0; k < st.loops.size(); ++k) {
        Overlapevent &rec = *st.loops[k];
        const ON_Curve *loop = rec.LoopCurve();
        const ON_Interval d = loop->Domain();
        double t = d.Mid();
        // At a kink the tangent gives no dependable normal, so the start moves from the middle to
        // one third of the domain, or to two thirds if that is a kink as well. The last choice is
        // taken untested.
        if (!is_g1_at(*loop, t)) t = is_g1_at(*loop, d.ParameterAt(1.0 / 3.0)) ? d.ParameterAt(1.0 / 3.0) : d.ParameterAt(2.0 / 3.0);
        const ON_3dPoint p = loop->PointAt(t);
        const ON_3dVector normal = ON_CrossProduct(ON_3dVector(0, 0, 1), loop->TangentAt(t));
        // The length exceeds the loop's box diagonal, so both rays end outside the loop, and the
        // added 1.0 keeps them from being too short on tiny loops.
        const double len = loop->BoundingBox().Diagonal().Length() + 1.0;
        ON_LineCurve left(p, p + normal * len), right(p, p - normal * len);
        ON_SimpleArray<ON_X_EVENT> el, er;
        ON_Intersect(&left, loop, el, st.tol, 0.0);
        ON_Intersect(&right, loop, er, st.tol, 0.0);
        const ON_LineCurve *ray = nullptr;
        const ON_SimpleArray<ON_X_EVENT> *own = nullptr;
        // The start point itself counts as a hit. Inward the ray also hits the far side, giving 2,
        // while outward on a circle it gives 1. Two hits on the left mean counterclockwise. If
        // both sides or neither give 2, the loop is left unclassified.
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
        // Other loops may lie between the start and the far side, and the sample below has to come
        // before the first of them, so their crossings are collected too.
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
        // After sorting, entry 0 is the start point and entry 1 the nearest crossing. With 0, 0.4
        // and 0.9 the sample sits at 0.2, inside this loop and ahead of any other one.
        const double half = line_t.size() > 1 ? 0.5 * line_t[1] : 0.0;
        const ON_3dPoint q = ray->PointAt(ray->Domain().ParameterAt(half));
        ON_ClassArray<ON_PX_EVENT> px;
        if (ON_Intersect(st.surfA->PointAt(q.x, q.y), *st.surfB, px, st.overlap_tol, nullptr, nullptr, st.searchB)) {
            rec.m_type = Overlapevent::outer;
        } else {
            // The area just inside the loop is not part of the overlap, so the loop bounds a hole
            // and is turned clockwise.
            reverse_event(rec.Event());
            rec.m_type = Overlapevent::inner;
        }
    }
    for (auto &a : st.loops) {
        if (a->m_type != Overlapevent::outer) continue;
        for (auto &b : st.loops) {
            if (a == b || b->m_type != Overlapevent::inner) continue;
            ON_SimpleArray<ON_X_EVENT> ev;
            // Loops whose curves meet are not nested. For the rest, a single point of b decides,
            // because b cannot be partly inside a without crossing it.
            if (ON_Intersect(a->Event().m_curve3d, b->Event().m_curve3d, ev) > 0) continue;
            const ON_3dPoint s = b->LoopCurve()->PointAtStart();
            // The stored pointer is not owning, so it is valid only as long as st.loops keeps the
            // inner loop.
            if (a->IsPointIn(ON_2dPoint(s.x, s.y))) a->m_inside.push_back(b.get());
        }
    }
}

// A point of A's parameter space inside an overlap region.
bool in_overlap_region(const SsxState &st, const ON_2dPoint &p) {
    for (const auto &rec : st.loops) {
        if (rec->m_type != Overlapevent::outer || !rec->IsPointIn(p)) continue;
        bool in_hole = false;
        // IsPointIn also accepts boundary points, so they are excluded here: a point on the edge
        // of a hole still belongs to the overlap region.
        for (const Overlapevent *h : rec->m_inside)
            in_hole = in_hole || (h->m_type == Overlapevent::inner && h->IsPointIn(p) && !h->IsPointOnBoundary(p));
        // A point in a hole of one outer loop may still lie in another outer loop, so the search
        // goes on instead of returning false here.
        if (!in_hole) return true;
    }
    return false;
}

}  // namespace ssx
