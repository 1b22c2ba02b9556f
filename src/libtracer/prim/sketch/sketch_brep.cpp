// The sketch as a B-rep: one planar face in the sketch's plane, bounded by an outer loop and
// inner loops chained from the curves of its segments.

#include <math.h>

#include <brepkit/brepkit.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <zu/log.h>

#include <vector>

#include "sketch_private.h"

namespace {

// The curve of one segment in the plane, or null (after a message for the kinds that have none).
ON_Curve *segment_curve(const rt_sketch_internal *sk, const ON_Plane &plane, const void *seg) {
    // Takes a vertex index to its point in space; the indices were checked by rt_check_curve in
    // rt_sketch_brep before any segment gets here.
    auto at = [&](int i) { return plane.PointAt(sk->verts[i][0], sk->verts[i][1]); };
    switch (*(const uint32_t *)seg) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = (const line_seg *)seg;
            return new ON_LineCurve(at(lsg->start), at(lsg->end));
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = (const carc_seg *)seg;
            const fastf_t *s = sk->verts[csg->start], *e = sk->verts[csg->end];
            // A negative radius means a full circle about the end vertex, through the start
            // vertex. Its curve is closed by itself and so forms a loop alone.
            if (csg->radius < 0.0) {
                ON_Plane cp(at(csg->end), plane.xaxis, plane.yaxis);
                return new ON_ArcCurve(ON_Circle(cp, at(csg->end).DistanceTo(at(csg->start))));
            }
            // The arc as drawing sees it: its centre and its sweep from the start angle.
            point2d_t c;
            if (csg->radius <= SMALL_FASTF ||
                !sketch::arc_center(c, s, e, csg->radius, csg->center_is_left,
                                    "start and end points are too close together in circular "
                                    "arc of sketch\n"))
                return nullptr;
            double as = atan2(s[1] - c[1], s[0] - c[0]);
            double ae = atan2(e[1] - c[1], e[0] - c[0]);
            // atan2 gives angles within one turn, so the end is moved by whole turns to lie on the
            // proper side of the start. From 170 to -170 degrees, a counter-clockwise arc ends at
            // 190, a sweep of 20; with orientation set the end stays at -170, a sweep of -340.
            if (csg->orientation) {
                while (ae > as) ae -= 2.0 * M_PI;
            } else {
                while (ae < as) ae += 2.0 * M_PI;
            }
            // Written as a negation so that an angle that is not a number is refused along with an
            // empty sweep.
            if (!(fabs(ae - as) > ON_ZERO_TOLERANCE)) return nullptr;
            ON_Plane cp(plane.PointAt(c[0], c[1]), plane.xaxis, plane.yaxis);
            ON_Arc arc(ON_Circle(cp, csg->radius), ON_Interval(as, ae));
            return new ON_ArcCurve(arc);
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = (const bezier_seg *)seg;
            if (bsg->degree < 1) return nullptr;
            ON_3dPointArray pts;
            for (int i = 0; i <= bsg->degree; i++) pts.Append(at(bsg->ctl_points[i]));
            ON_BezierCurve bez(pts);
            auto *nc = new ON_NurbsCurve();
            bez.GetNurbForm(*nc);
            return nc;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = (const nurb_seg *)seg;
            // Both the point type and a weight array are needed; a curve flagged rational but
            // without weights is built as a plain one.
            bool rational = RT_NURB_IS_RATIONAL(nsg->pt_type) && nsg->weights;
            if (nsg->order < 2 || !sketch::nurb_evaluable(nsg)) return nullptr;
            // For order 4 and 4 control points the sketch holds 8 knots and the toolkit wants 6,
            // so knots 1 to 6 go to places 0 to 5.
            auto *nc = new ON_NurbsCurve(3, rational, nsg->order, nsg->c_size);
            // The toolkit's knot vector has no end knots: c_size + order - 2 values.
            for (int i = 1; i < nsg->k.k_size - 1; i++) nc->SetKnot(i - 1, nsg->k.knots[i]);
            for (int i = 0; i < nsg->c_size; i++) {
                ON_3dPoint p = at(nsg->ctl_points[i]);
                if (rational)
                    nc->SetCV(i, ON_4dPoint(p.x, p.y, p.z, nsg->weights[i]));
                else
                    nc->SetCV(i, p);
            }
            return nc;
        }
        // Null makes the caller pass over this segment; the rest of the sketch is still built.
        default:
            zu_log("Unhandled sketch object\n");
            return nullptr;
    }
}

bool same_point(const ON_3dPoint &a, const ON_3dPoint &b) {
    return a.DistanceTo(b) < ON_ZERO_TOLERANCE;
}

}  // namespace

// Adds to the B-rep that *b already points to and does not create one. Curves are made first, then
// chained into loops, and the loops are added to a single face, the outer one first.
extern "C" void rt_sketch_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    RT_CK_DB_INTERNAL(ip);
    auto *sk = static_cast<const rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sk);
    if (!b || !*b) return;
    // Vertices are read by index below: a curve naming missing ones gives no face.
    if (rt_check_curve(&sk->curve, sk, 0) != 0) return;
    ON_Brep *brep = *b;

    ON_Plane plane(ON_3dPoint(sk->V), ON_3dVector(sk->u_vec[0], sk->u_vec[1], sk->u_vec[2]),
                   ON_3dVector(sk->v_vec[0], sk->v_vec[1], sk->v_vec[2]));
    for (size_t i = 0; i < sk->vert_count; i++)
        brep->NewVertex(plane.PointAt(sk->verts[i][0], sk->verts[i][1]), 0.0);

    std::vector<ON_Curve *> curves;
    for (size_t i = 0; i < sk->curve.count; i++) {
        ON_Curve *c = segment_curve(sk, plane, sk->curve.segment[i]);
        if (!c) continue;
        // All curves get the same parameter range, whatever their kind.
        c->SetDomain(0.0, 1.0);
        // The B-rep owns the curve from here on; the curves and loops lists only borrow the
        // pointers.
        brep->AddEdgeCurve(c);
        curves.push_back(c);
    }

    int si = brep->AddSurface(new ON_PlaneSurface(plane));
    ON_BrepFace &face = brep->NewFace(si);
    // The face is kept by index and fetched again after the loops are added, so nothing depends on
    // the reference staying valid.
    int fi = face.m_face_index;

    // Chain the curves into loops, end to start, in curve order.
    std::vector<std::vector<ON_Curve *>> loops;
    // Marks curves already placed, so that each goes into exactly one loop and the inner search
    // cannot return to it.
    std::vector<bool> used(curves.size(), false);
    for (size_t first = 0; first < curves.size(); first++) {
        if (used[first]) continue;
        used[first] = true;
        std::vector<ON_Curve *> loop = {curves[first]};
        ON_3dPoint start = curves[first]->PointAtStart(), end = curves[first]->PointAtEnd();
        bool closed = same_point(start, end);
        while (!closed) {
            size_t next = curves.size();
            // next equal to curves.size() stands for none found, and the first match in curve
            // order wins. Only starts are compared with the open end; a curve is never turned
            // round to fit.
            for (size_t j = 0; j < curves.size() && next == curves.size(); j++)
                if (!used[j] && same_point(curves[j]->PointAtStart(), end)) next = j;
            if (next == curves.size()) break;  // an open chain
            used[next] = true;
            loop.push_back(curves[next]);
            end = curves[next]->PointAtEnd();
            closed = same_point(end, start);
        }
        loops.push_back(loop);
    }
    if (loops.empty()) return;

    // The loop of the largest box is the outer one; the first on ties.
    size_t outer = 0;
    // Below any possible diagonal, so the first loop is always taken, even if its box has no size.
    double longest = -1.0;
    for (size_t l = 0; l < loops.size(); l++) {
        ON_BoundingBox box;
        // The first curve sets the box; the later ones, with k > 0, enlarge it.
        for (size_t k = 0; k < loops[l].size(); k++) loops[l][k]->GetBoundingBox(box, k > 0);
        double diag = box.Diagonal().Length();
        if (diag > longest) {
            longest = diag;
            outer = l;
        }
    }
    for (size_t pass = 0; pass < loops.size(); pass++) {
        // Puts the outer loop first and keeps the others in order: with four loops and outer = 2,
        // the passes take loops 2, 0, 1, 3.
        size_t l = pass == 0 ? outer : (pass <= outer ? pass - 1 : pass);
        ON_SimpleArray<ON_Curve *> boundary;
        for (ON_Curve *c : loops[l]) boundary.Append(c);
        // The final true asks for copies of the curves, so the loop's edges do not share the
        // pointers already held by the B-rep.
        brep->NewPlanarFaceLoop(fi, pass == 0 ? ON_BrepLoop::outer : ON_BrepLoop::inner, boundary,
                                true);
    }

    ON_BrepFace *f = brep->Face(fi);
    if (brep->m_L.Count() > 0) {
        // Shrinks the plane to the box of the first loop in the surface's parameters. Domain and
        // extents get the same interval, so parameters still equal plane coordinates and the trims
        // stay in place: a box from 2 to 7 in x leaves parameter 3 at x = 3.
        const ON_BoundingBox &pbox = brep->m_L[0].m_pbox;
        auto *ps = dynamic_cast<ON_PlaneSurface *>(brep->m_S[si]);
        if (ps && pbox.IsValid()) {
            ps->SetDomain(0, pbox.m_min.x, pbox.m_max.x);
            ps->SetDomain(1, pbox.m_min.y, pbox.m_max.y);
            ps->SetExtents(0, ps->Domain(0));
            ps->SetExtents(1, ps->Domain(1));
        }
    }
    // Follows the change of domain, because the flags tell which trims run along the sides of the
    // surface.
    brep->SetTrimIsoFlags(*f);
    brep->FlipFace(*f);
    // Removes what nothing refers to any more, such as the curves that were copied for the loops.
    brep->Compact();
}
