// Surface/surface intersection: the isocurve pass, and the passes in their order (the overlap
// loops, the joint patch subdivision's points and their linking into curves, each in a file of
// its own).
#include "intersect/surface_surface_private.h"

using namespace ns_intersect;

namespace ssx {

// ---- Isocurve pass

// Whether the point where the curve meets the surface lies more than a tenth of the tolerance off
// it and nearer it a little way along the curve to one side: a stretch of the curve grazing the
// surface, not where it crosses or touches it.
bool grazes_on(const ON_Curve &curve, const ON_Surface &surface, Subsurface *tree, const ON_X_EVENT &ev, double tol) {
    const double off = ev.m_A[0].DistanceTo(ev.m_B[0]);
    if (!(off > 0.1 * tol)) return false;
    const ON_Interval d = curve.Domain();
    const double h = 1e-3 * d.Length();
    for (const double t : {ev.m_a[0] - h, ev.m_a[0] + h}) {
        if (!d.Includes(t)) continue;
        ON_ClassArray<ON_PX_EVENT> px;
        if (ON_Intersect(curve.PointAt(t), surface, px, tol, nullptr, nullptr, tree) && px.Count() > 0 &&
            2.0 * px[px.Count() - 1].m_radius < off)
            return true;
    }
    return false;
}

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
            // The events' curves on Y come first, one for each overlap, then a null for each point.
            auto drop = [&](int i) {
                events.Remove(i);
                if (i < on_y.Count()) {
                    delete on_y[i];
                    on_y.Remove(i);
                }
            };
            // An isocurve grazing the other surface (a side of a plane touching a cylinder)
            // stays within the tolerance of it over a short stretch whose ends lie the
            // tolerance away; an isocurve lying on the surface meets it at both ends.
            for (int i = events.Count() - 1; i >= 0; --i) {
                const ON_X_EVENT &ev = events[i];
                if (ev.m_type != ON_X_EVENT::csx_overlap) continue;
                if (std::max(ev.m_A[0].DistanceTo(ev.m_B[0]), ev.m_A[1].DistanceTo(ev.m_B[1])) <= 0.5 * st.tol) continue;
                drop(i);
            }
            // An isocurve grazing the other surface on its way to a crossing (two cones all but
            // touching over a thin band) stays within the tolerance of it over a stretch where no
            // Newton step carries it onto the surface: the points there, off the surface and
            // nearing it on one side, are no crossing, which lies further on. A point off the
            // surface is kept where the isocurve touches it, nearest it there.
            for (int i = events.Count() - 1; i >= 0; --i)
                if (events[i].m_type == ON_X_EVENT::csx_point && grazes_on(*iso, *Y, treeY, events[i], st.tol)) drop(i);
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

}  // namespace ssx

int ON_Intersect(const ON_Surface *surfA, const ON_Surface *surfB, ON_ClassArray<ON_SSX_EVENT> &x, double isect_tol,
                 double overlap_tol, double fitting_tol, const ON_Interval *surfaceA_udomain,
                 const ON_Interval *surfaceA_vdomain, const ON_Interval *surfaceB_udomain,
                 const ON_Interval *surfaceB_vdomain, Subsurface *treeA, Subsurface *treeB) {
    using namespace ssx;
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
