// Revolution wireframe (the sketch at steps of 22.5 degrees, the arcs its vertices sweep and the
// lines that close its open ends), its tessellation slot, and its B-rep of revolved faces with
// planar end caps for a partial sweep.

#include <math.h>
#include <brepkit/brepkit.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/revolve.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <vector>

#include "../swept_private.h"
#include "revolve_private.h"

namespace {

// Turns a revolution into line drawings and boundary surfaces. The plot fills an array of radial
// directions, then runs one sketch drawing routine for each direction it uses and for the true end
// direction, appending moves and draws to the caller's vlist. The B-rep goes its own way: it turns
// sketch segments into 3D curves, chains these into loops, revolves each loop about the axis and
// appends a sketch face at both ends of a partial sweep. Both take their axes from revolve::frame,
// and both check the curve before they index the vertices with it.
constexpr double kTwoPi = 2.0 * M_PI;
constexpr int kSteps = 16;

// cos and sin of k * 22.5 degrees, exactly as doubles.
const double kCos[kSteps] = {1.0,
                             0.9238795325112867,
                             0.7071067811865476,
                             0.38268343236508984,
                             0.0,
                             -0.38268343236508984,
                             -0.7071067811865476,
                             -0.9238795325112867,
                             -1.0,
                             -0.9238795325112867,
                             -0.7071067811865476,
                             -0.38268343236508984,
                             0.0,
                             0.38268343236508984,
                             0.7071067811865476,
                             0.9238795325112867};

// Since cos(a + 270 degrees) = sin(a) and 270 degrees is 12 steps, one table serves both
// functions: k = 4 reads entry 0, which is 1 = sin 90 degrees.
double step_sin(int k) { return kCos[(k + 12) % kSteps]; }

// The model point of sketch point (x, y) drawn in direction D.
void at(point_t out, const rt_revolve_internal *rip, const vect_t D, const vect_t A, double x,
        double y) {
    // With D and A of unit length the sketch's own lengths are kept; a negative x lands on the far
    // side of the axis from D.
    VJOIN2(out, rip->V, x, D, y, A);
}

void move(zu_list *vh, const point_t p) { zv_vlist_append(&rt_vlfree, vh, p, ZV_VLIST_LINE_MOVE); }
void draw(zu_list *vh, const point_t p) { zv_vlist_append(&rt_vlfree, vh, p, ZV_VLIST_LINE_DRAW); }

// The sketch drawn in direction D, then the lines closing its open ends.
void draw_profile(zu_list *vh, const zg_tess_tol *ttol, const rt_revolve_internal *rip,
                  const int *ends, const vect_t D, const vect_t A) {
    const rt_sketch_internal *sk = rip->sketch;
    for (size_t i = 0; i < sk->curve.count; i++)
        seg_to_vlist(vh, ttol, rip->V, D, A, sk, sk->curve.segment[i]);
    // Open ends are sorted by height, so two ends at one height are neighbours. Such a pair is
    // joined directly and ++i consumes the partner, while a lone end is joined to the axis at its
    // own height. Ends (3, 0), (1, 0), (2, 5) draw (1, 0) to (3, 0), then (0, 5) to (2, 5).
    for (size_t i = 0; i < sk->vert_count && ends[i] != -1; i++) {
        const fastf_t *v = sk->verts[ends[i]];
        point_t p, q;
        at(p, rip, D, A, v[0], v[1]);
        if (i + 1 < sk->vert_count && ends[i + 1] != -1 &&
            fabs(sk->verts[ends[i + 1]][1] - v[1]) < SMALL_FASTF) {
            const fastf_t *w = sk->verts[ends[++i]];
            at(q, rip, D, A, w[0], w[1]);
        } else {
            VJOIN1(q, rip->V, v[1], A);
        }
        move(vh, q);
        draw(vh, p);
    }
}

}  // namespace

extern "C" {

int rt_revolve_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                    const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                    const struct zview *info) {
    (void)tol;
    (void)info;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_revolve_internal *rip = revolve::record_of(ip);
    const rt_sketch_internal *sk = rip->sketch;
    if (!sk) return -1;
    RT_SKETCH_CK_MAGIC(sk);
    if (sk->curve.count && (!sk->verts || sk->vert_count == 0)) {
        zu_log("Trying to plot a revolve with segments but no vertices??\n");
        return -1;
    }
    // The error returns come before open_ends allocates its list, so a failure leaves nothing to
    // free.
    if (sk->curve.count && rt_check_curve(&sk->curve, sk, 1)) return -1;

    vect_t X, Y, A, E;
    revolve::frame(rip, X, Y, A, E);
    // The negated test makes a NaN angle count as full, like 2 pi and above. A negative angle is
    // not full here, even beyond one turn.
    const bool full = !(rip->ang < kTwoPi);
    // A sweep of a full turn or more the other way has as many steps as a full one.
    const double steps = ceil(fabs(rip->ang * 8.0 / M_PI));
    // A quarter turn gives 4 steps, at 0, 22.5, 45 and 67.5 degrees, and E closes it at 90; 1
    // radian gives ceil(2.55) = 3. The comparison is made on the double, so a huge count becomes
    // kSteps before the conversion to int, and n cannot exceed the size of D.
    const int n = full || !(steps < kSteps) ? kSteps : (int)steps;
    const double sigma = rip->ang < 0.0 ? -1.0 : 1.0;
    vect_t D[kSteps];
    // A negative sweep mirrors the sine, so the steps leave X on the side away from Y, as E does.
    for (int k = 0; k < kSteps; k++) VCOMB2(D[k], kCos[k], X, sigma * step_sin(k), Y);

    // The list has one entry per vertex and -1 after the last open end, which is why the loops
    // over it test both the index and the value. This function owns it and frees it at the end.
    int *ends = revolve::open_ends(sk);

    // Arcs swept by the vertices that segments use.
    std::vector<int> uses(sk->vert_count, 0);
    // Only the end points of segments count: inner control points and vertices that no segment
    // names sweep no arc. A vertex shared by several segments is still drawn once, because uses is
    // merely compared with zero.
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        int s = -1, e = -1;
        switch (*static_cast<const uint32_t *>(seg)) {
            case CURVE_LSEG_MAGIC:
                s = static_cast<const line_seg *>(seg)->start;
                e = static_cast<const line_seg *>(seg)->end;
                break;
            case CURVE_CARC_MAGIC: {
                auto *csg = static_cast<const carc_seg *>(seg);
                // A full circle has no ends: its two vertices are a rim point and the centre, so
                // neither gets an arc.
                if (csg->radius > 0.0) {
                    s = csg->start;
                    e = csg->end;
                }
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = static_cast<const bezier_seg *>(seg);
                if (bsg->degree < 0) break;
                s = bsg->ctl_points[0];
                e = bsg->ctl_points[bsg->degree];
                break;
            }
            case CURVE_NURB_MAGIC: {
                auto *nsg = static_cast<const nurb_seg *>(seg);
                if (nsg->c_size < 1) break;
                s = nsg->ctl_points[0];
                e = nsg->ctl_points[nsg->c_size - 1];
                break;
            }
            default:
                zu_log("rt_revolve_prep: ERROR: unrecognized segment type!\n");
                break;
        }
        if (s >= 0) uses[(size_t)s]++;
        if (e >= 0) uses[(size_t)e]++;
    }
    // A sweep of no angle has no first point: its vertices draw no arc.
    if (n > 0) {
        for (size_t i = 0; i < sk->vert_count; i++) {
            if (uses[i] == 0) continue;
            const fastf_t *v = sk->verts[i];
            point_t p;
            at(p, rip, D[0], A, v[0], v[1]);
            move(vhead, p);
            for (int k = 1; k < n && k < kSteps; k++) {
                at(p, rip, D[k], A, v[0], v[1]);
                draw(vhead, p);
            }
            // The last chord goes to the exact end of the sweep: a full turn closes on its first
            // point, a partial one stops at E and not at a multiple of 22.5 degrees.
            at(p, rip, full ? D[0] : E, A, v[0], v[1]);
            draw(vhead, p);
        }
    }

    for (int k = 0; k < n && k < kSteps; k++) draw_profile(vhead, ttol, rip, ends, D[k], A);
    if (!full) {
        // The steps stop short of the end of the sweep, so the sketch is drawn once more at E. For
        // a zero angle n is 0 and this is the one sketch drawn.
        draw_profile(vhead, ttol, rip, ends, E, A);
        // Lone ends were joined to the axis, which leaves the cut faces open along it. Taking the
        // sorted ends two by two closes them: ends at heights 1 and 4 give an axis line from 1 to
        // 4. A pair at one height spans no stretch of the axis and is skipped.
        for (size_t i = 0; i + 1 < sk->vert_count && ends[i] != -1 && ends[i + 1] != -1;
             i += 2) {
            const double y1 = sk->verts[ends[i]][1], y2 = sk->verts[ends[i + 1]][1];
            if (!(fabs(y1 - y2) >= SMALL_FASTF)) continue;
            point_t p, q;
            VJOIN1(p, rip->V, y1, A);
            VJOIN1(q, rip->V, y2, A);
            move(vhead, p);
            draw(vhead, q);
        }
    }
    zu_free(ends, "endcount");
    return 0;
}

int rt_revolve_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    (void)r;
    (void)m;
    (void)ttol;
    (void)tol;
    const rt_revolve_internal *rip = revolve::record_of(ip);
    if (!rip->sketch) {
        zu_log("rt_revolve_tess: ERROR: no sketch for revolve!\n");
        return -1;
    }
    RT_SKETCH_CK_MAGIC(rip->sketch);
    if (rip->sketch->curve.count == 0) return 0;
    zu_log("Sorry, tessellation of revolve primitives is not yet implemented.\n");
    return -1;
}

void rt_revolve_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    const rt_revolve_internal *rip = revolve::record_of(ip);
    const rt_sketch_internal *sk = rip->sketch;
    if (!sk || !b || !*b) return;
    RT_SKETCH_CK_MAGIC(sk);
    if (rt_check_curve(&sk->curve, sk, 0)) return;
    ON_Brep *brep = *b;
    // Unlike in the plot, a zero or negative angle is revolved as a full turn here and gets no
    // caps.
    const bool full = !(rip->ang > 0.0 && rip->ang < kTwoPi);

    // The sketch lies where the shot puts it: origin V, x along R, y along the axis.
    vect_t X, Y, A, E;
    revolve::frame(rip, X, Y, A, E);
    const ON_3dPoint origin(rip->V[0], rip->V[1], rip->V[2]);
    const ON_3dVector xaxis(X[0], X[1], X[2]), yaxis(A[0], A[1], A[2]);
    auto place = [&](int i) {
        return origin + sk->verts[i][0] * xaxis + sk->verts[i][1] * yaxis;
    };
    for (size_t i = 0; i < sk->vert_count; i++) brep->NewVertex(place((int)i), 0.0);

    std::vector<ON_Curve *> curves;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        ON_Curve *c = nullptr;
        switch (*static_cast<const uint32_t *>(seg)) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = static_cast<const line_seg *>(seg);
                c = new ON_LineCurve(place(lsg->start), place(lsg->end));
                c->SetDomain(0.0, 1.0);
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = static_cast<const carc_seg *>(seg);
                if (csg->radius >= 0.0) break;
                // The end vertex is the centre and the start vertex a rim point, so the radius is
                // their distance: centre (10, 0) and rim (13, 4) give 5.
                const ON_3dPoint centre = place(csg->end);
                ON_Plane plane(centre, xaxis, yaxis);
                c = new ON_ArcCurve(ON_Circle(plane, centre.DistanceTo(place(csg->start))));
                c->SetDomain(0.0, 1.0);
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = static_cast<const bezier_seg *>(seg);
                if (bsg->degree < 1) break;
                ON_3dPointArray pts;
                for (int k = 0; k <= bsg->degree; k++) pts.Append(place(bsg->ctl_points[k]));
                ON_BezierCurve bez(pts);
                auto *nc = new ON_NurbsCurve();
                bez.GetNurbForm(*nc);
                c = nc;
                break;
            }
            default:
                zu_log("Unhandled sketch object\n");
                break;
        }
        // Segments that made no curve are skipped, so an index into curves need not equal the
        // segment's index.
        if (!c) continue;
        brep->AddEdgeCurve(c);
        // This is a borrowed pointer to the curve just handed to the brep; nothing here deletes
        // it.
        curves.push_back(c);
    }

    // Chain the curves into loops by meeting end points.
    const double kMeet = 2.3283064365386963e-10;
    const size_t nc = curves.size();
    int *loop_of = static_cast<int *>(zu_calloc(nc ? nc : 1, sizeof(int), "sketch edge list"));
    // Zero is a valid loop number, so a free curve is marked with -1.
    for (size_t i = 0; i < nc; i++) loop_of[i] = -1;
    std::vector<std::vector<size_t>> loops;
    for (size_t first = 0; first < nc; first++) {
        if (loop_of[first] != -1) continue;
        const int id = (int)loops.size();
        loops.push_back({first});
        loop_of[first] = id;
        const ON_3dPoint start = curves[first]->PointAtStart();
        ON_3dPoint end = curves[first]->PointAtEnd();
        // Follow end points to start points until the chain is back where it began or no free
        // curve fits. Curves are taken in their own direction and not reversed. Segments A-B, B-C
        // and C-A make one loop of three, while a full circle meets itself at once and is a loop
        // alone.
        while (end.DistanceTo(start) >= kMeet) {
            size_t next = nc;
            for (size_t j = 0; j < nc; j++) {
                if (loop_of[j] == -1 && curves[j]->PointAtStart().DistanceTo(end) < kMeet) {
                    next = j;
                    break;
                }
            }
            if (next == nc) break;
            loop_of[next] = id;
            loops.back().push_back(next);
            end = curves[next]->PointAtEnd();
        }
    }
    zu_free(loop_of, "sketch edge list");

    size_t outer = 0;
    double largest = -1.0;
    for (size_t l = 0; l < loops.size(); l++) {
        ON_BoundingBox box;
        // The flag is false for the first curve, which starts the box afresh, and true for the
        // others, which enlarge it.
        for (size_t j = 0; j < loops[l].size(); j++) curves[loops[l][j]]->GetBoundingBox(box, j > 0);
        const double diag = box.Diagonal().Length();
        // The strict comparison keeps the first of equally large loops as the outer one, and
        // starting from -1 lets even a loop of zero size be chosen.
        if (diag > largest) {
            largest = diag;
            outer = l;
        }
    }

    const ON_Line axis(origin, origin + ON_3dVector(rip->axis[0], rip->axis[1], rip->axis[2]));
    const ON_Interval angle(0.0, full ? kTwoPi : rip->ang);
    for (size_t l = 0; l < loops.size(); l++) {
        ON_PolyCurve poly;
        // The polycurve deletes its segments when it goes out of scope, so it is given copies and
        // the brep's edge curves survive.
        for (size_t j : loops[l]) poly.Append(curves[j]->Duplicate());
        ON_NurbsCurve *profile = poly.NurbsCurve();
        if (!profile) continue;
        ON_RevSurface rev;
        // On success the surface takes the profile over; it is deleted here only when Create
        // fails.
        if (!rev.Create(profile, axis, angle)) {
            delete profile;
            continue;
        }
        ON_BrepFace *face = brep->NewFace(rev);
        // Only the outer loop's face is reversed; the other loops keep the orientation the
        // revolution gives them.
        if (face && l == outer) brep->FlipFace(*face);
    }

    if (full) return;
    // Caps: the sketch's face at the start and, turned by the angle, at the end.
    rt_sketch_internal *cap = rt_copy_sketch(sk);
    rt_db_internal tmp;
    swept::wrap_sketch(&tmp, cap);
    VMOVE(cap->V, rip->V);
    VMOVE(cap->v_vec, A);
    const fastf_t *dirs[2] = {X, E};
    for (int side = 0; side < 2; side++) {
        VMOVE(cap->u_vec, dirs[side]);
        ON_Brep *face_brep = ON_Brep::New();
        rt_sketch_brep(&face_brep, &tmp, tol);
        // Append the cap's faces through a copy of the result.
        ON_Brep *copy = face_brep->Duplicate();
        delete face_brep;
        const int before = brep->m_F.Count();
        brep->Append(*copy);
        delete copy;
        // X x A is -Y, which points away from the sweep and suits the start. At the end E x A
        // points back into the sweep, so that face is flipped. The count test stops a cap without
        // faces from flipping a swept face instead.
        if (side == 1 && brep->m_F.Count() > before)
            brep->FlipFace(*brep->Face(brep->m_F.Count() - 1));
    }
    swept::free_sketch(cap);
}

}  // extern "C"
