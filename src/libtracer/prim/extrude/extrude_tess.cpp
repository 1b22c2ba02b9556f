// Extrusion wireframe and tessellation. The tessellation chains the sketch's segments into closed
// loops, decides which loops lie inside which, builds one planar face with the outer boundary and
// its holes, and sweeps that face along H.

#include <math.h>
#include <string.h>
#include <topomesh/bezier.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_extrude.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/extrude.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/vlist.h>

#include <array>
#include <utility>
#include <vector>

#include "../sketch/sketch_private.h"
#include "extrude_private.h"

namespace {

// The tolerance of the nesting tests.
const zn_tol kNestTol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
// Hits closer together than this count as one crossing, and a hit this near a ray's start is not
// counted. It equals the distance entry of kNestTol; keep the two in step.
constexpr double kSameDist = 0.0005;

// Points of a vector list's commands, in order.
struct Drawing {
    std::vector<std::array<double, 3>> draws;  // points of the draw commands
    // The draw points leave this one out. In a closed loop the last draw returns here, so draws
    // already names every corner once, while the normal of an inner loop needs this point as the
    // start of its first edge.
    point_t first_move = {0.0, 0.0, 0.0};      // the move that starts the drawing
    bool has_move = false;
};

// Frees every chunk of a temporary vector list.
struct TempList {
    TempList() { ZU_LIST_INIT(&head); }
    ~TempList() { zv_vlist_cleanup(&head); }
    zu_list head;
};

// Copies the coordinates out, so the result outlives the vector list it was read from. Moves after
// the first are skipped: in a chained loop each later segment starts where the one before it
// ended.
Drawing collect(zu_list *head) {
    Drawing d;
    zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, head) {
        for (size_t i = 0; i < vp->nused; i++) {
            if (vp->cmd[i] == ZV_VLIST_LINE_DRAW) {
                d.draws.push_back({vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
            } else if (vp->cmd[i] == ZV_VLIST_LINE_MOVE && !d.has_move) {
                VMOVE(d.first_move, vp->pt[i]);
                d.has_move = true;
            }
        }
    }
    return d;
}

// Every command's point, in order.
std::vector<std::array<double, 3>> all_points(zu_list *head) {
    std::vector<std::array<double, 3>> out;
    zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, head) {
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
    }
    return out;
}

// Marks a position by a move and a draw to the same point, a line of zero length, so that an
// extrusion with nothing to draw still leaves something in the list.
void point_at(zu_list *vhead, const point_t p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// Chaining ends of a segment: the vertex indices its drawing starts and ends at.
void seg_ends(const void *seg, int *s, int *e) {
    // Every segment structure begins with its magic number, so the type can be read before the
    // cast. A segment without usable control points, or of unknown type, falls through to 0 and 0,
    // which the chaining reads as a segment closed on itself.
    switch (*static_cast<const uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = static_cast<const line_seg *>(seg);
            *s = lsg->start;
            *e = lsg->end;
            return;
        }
        // A negative radius marks a full circle. Reporting its start vertex twice makes it a
        // complete loop of one segment.
        case CURVE_CARC_MAGIC: {
            auto *csg = static_cast<const carc_seg *>(seg);
            *s = csg->start;
            *e = csg->radius < 0.0 ? csg->start : csg->end;
            return;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = static_cast<const nurb_seg *>(seg);
            if (nsg->c_size < 1) break;
            *s = nsg->ctl_points[0];
            *e = nsg->ctl_points[nsg->c_size - 1];
            return;
        }
        // A curve of degree n has n + 1 control points, so the last one sits at index degree: a
        // cubic ends at ctl_points[3].
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = static_cast<const bezier_seg *>(seg);
            if (bsg->degree < 0) break;
            *s = bsg->ctl_points[0];
            *e = bsg->ctl_points[bsg->degree];
            return;
        }
        default:
            break;
    }
    *s = *e = 0;
}

bool is_full_circle(const void *seg) {
    return *static_cast<const uint32_t *>(seg) == CURVE_CARC_MAGIC &&
           static_cast<const carc_seg *>(seg)->radius < 0.0;
}

// Reverses a segment in place for chaining (NURBS curves stay as they are).
void reverse_for_chain(void *seg) {
    // The segment belongs to the sketch and the loop tables hold pointers to it, so draw_loop()
    // later sees the reversed order too. The caller must read the ends again after this call.
    switch (*static_cast<const uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = static_cast<line_seg *>(seg);
            std::swap(lsg->start, lsg->end);
            return;
        }
        // Swapping the ends alone would describe a different arc. The quarter circle about the
        // origin from (1,0) to (0,1) runs counter-clockwise with its centre on the left; walked
        // from (0,1) to (1,0) it runs clockwise with the centre on the right, so both flags flip
        // with the ends.
        case CURVE_CARC_MAGIC: {
            auto *csg = static_cast<carc_seg *>(seg);
            std::swap(csg->start, csg->end);
            csg->center_is_left = !csg->center_is_left;
            csg->orientation = !csg->orientation;
            return;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = static_cast<bezier_seg *>(seg);
            for (int i = 0, j = bsg->degree; i < j; i++, j--)
                std::swap(bsg->ctl_points[i], bsg->ctl_points[j]);
            return;
        }
        default:
            return;
    }
}

// Loops of segment pointers and, per loop, the loops that contain it.
struct LoopSet {
    // The tables are owned here, but the segments they point to stay the sketch's. The destructor
    // therefore frees each table's storage and its header and leaves the segments alone, on every
    // return path of the tessellation.
    std::vector<zu_ptbl *> loops;
    // Entry i lists the indices of the loops around loop i, so its size is the nesting depth. For
    // a square 0 with a hole 1 and an island 2 in the hole the entries are {}, {0} and {0, 1}.
    std::vector<std::vector<size_t>> containing;
    ~LoopSet() {
        for (zu_ptbl *l : loops) {
            zu_ptbl_free(l);
            zu_free(l, "aloop");
        }
    }
};

zu_ptbl *new_loop() {
    auto *l = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "aloop"));
    zu_ptbl_init(l, 64, "aloop");
    return l;
}

void free_records(loop_inter *head) {
    while (head) {
        loop_inter *next = head->next;
        zu_free(head, "loop_inter");
        head = next;
    }
}

// Drops repeated vertex records and near-equal distances, then sorts by distance (stably).
loop_inter *clean(loop_inter *head) {
    loop_inter *kept = head;
    if (!head) return nullptr;
    loop_inter *last = head;
    // Each record is compared with the last one kept, not with the last one seen. With distances
    // 1.0, 1.0003 and 1.0006 the second is dropped, and the third stays because it is 0.0006 from
    // the first. The head record is kept, so a list with records does not become empty.
    while (last->next) {
        loop_inter *cur = last->next;
        bool drop = (cur->vertex_index >= 0 && cur->vertex_index == last->vertex_index) ||
                    fabs(cur->dist - last->dist) < kSameDist;
        if (drop) {
            last->next = cur->next;
            zu_free(cur, "loop_inter");
        } else {
            last = cur;
        }
    }
    // Neighbour exchanges until none is needed.
    bool swapped = true;
    // Working through the link that points at the pair lets the head change like any other record.
    // The distances 3, 1, 2 become 1, 3, 2 and then 1, 2, 3 in one pass, and a second pass finds
    // nothing to do. Only a strictly smaller distance moves forward, which keeps equal ones in
    // order and lets the loop end.
    while (swapped) {
        swapped = false;
        loop_inter **pp = &kept;
        while (*pp && (*pp)->next) {
            loop_inter *a = *pp, *b = a->next;
            if (b->dist < a->dist) {
                a->next = b->next;
                b->next = a;
                *pp = b;
                swapped = true;
            }
            pp = &(*pp)->next;
        }
    }
    return kept;
}

// Parity of the crossings of the ray from pt along +x with loop; -1 when a segment cannot be
// crossed.
int inside_by_parity(const point2d_t pt, zu_ptbl *loop, const rt_sketch_internal *sk) {
    static const fastf_t kDir[2] = {1.0, 0.0};
    loop_inter *head = nullptr;
    // A failed call may already have added records, so the list is freed on this path as well.
    if (isect_2D_loop_ray(pt, kDir, loop, &head, 1, sk, &kNestTol) < 0) {
        free_records(head);
        return -1;
    }
    head = clean(head);
    int count = 0;
    // Hits at or behind the start of the ray are left out. Three hits at 0.0, 2.0 and 5.0 give a
    // count of 2, hence outside.
    for (loop_inter *r = head; r; r = r->next)
        if (r->dist > kSameDist) count++;
    free_records(head);
    return count % 2;
}

// Whether loop i contains loop j (1), loop j contains loop i (2), neither (0); -1 on failure.
int nesting(zu_ptbl *li, zu_ptbl *lj, const rt_sketch_internal *sk) {
    // Shoots a ray from a point on loop i towards a point on loop j and reads the nesting from the
    // order in which the two loops are hit. When that order says nothing, each point is tested
    // against the other loop by parity.
    point2d_t pi, pj;
    sketch_seg_midpoint(ZU_PTBL_GET(li, 0), sk, pi);
    sketch_seg_midpoint(ZU_PTBL_GET(lj, 0), sk, pj);
    fastf_t dir[2] = {pj[0] - pi[0], pj[1] - pi[1]};
    const double len = hypot(dir[0], dir[1]);
    // Unit length makes the hit distances sketch lengths, as kSameDist expects. Coinciding
    // midpoints would give a division by zero, hence the test.
    if (len > 0.0) {
        dir[0] /= len;
        dir[1] /= len;
    }
    loop_inter *head = nullptr;
    if (isect_2D_loop_ray(pi, dir, li, &head, 1, sk, &kNestTol) < 0 ||
        isect_2D_loop_ray(pi, dir, lj, &head, 2, sk, &kNestTol) < 0) {
        free_records(head);
        return -1;
    }
    head = clean(head);
    int c1 = 0, c2 = 0, decision = -2;
    // The first change from one loop to the other decides, by how often the first loop was crossed
    // until then. The order i, j, j, i has one crossing of i before j, so i contains j; i, i, j, j
    // has two, so the loops are apart; j, i, i, j means that j contains i. The value -2 stands for
    // undecided and remains when fewer than two loops were hit.
    for (loop_inter *r = head; r && decision == -2; r = r->next) {
        if (r->loop_no == 2 && c1 > 0)
            decision = (c1 % 2) ? 1 : 0;
        else if (r->loop_no == 1 && c2 > 0)
            decision = (c2 % 2) ? 2 : 0;
        if (r->loop_no == 1)
            c1++;
        else
            c2++;
    }
    free_records(head);
    if (decision != -2) return decision;

    // Containment must hold one way round only. If both points test as inside, or neither does,
    // the loops count as not nested.
    const int i_in_j = inside_by_parity(pi, lj, sk);
    const int j_in_i = inside_by_parity(pj, li, sk);
    if (i_in_j < 0 || j_in_i < 0) return -1;
    if (i_in_j && !j_in_i) return 2;
    if (j_in_i && !i_in_j) return 1;
    return 0;
}

// Draws the loop's segments placed at the bottom; false when a segment names missing vertices.
bool draw_loop(zu_list *head, zu_ptbl *loop, const rt_extrude_internal *eip,
               const zg_tess_tol *ttol) {
    int errors = 0;
    for (int64_t i = 0; i < loop->count; i++)
        errors += seg_to_vlist(head, ttol, eip->V, eip->u_vec, eip->v_vec, eip->sketch,
                               ZU_PTBL_GET(loop, i));
    return errors == 0;
}

}  // namespace

extern "C" {

int rt_extrude_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                    const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                    const struct zview *info) {
    (void)tol;
    (void)info;
    // A missing or empty sketch is not a failure here: it draws a point at V and returns 0. A
    // segment that names missing vertices gives -1.
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    const rt_extrude_internal *eip = extrude::record_of(ip);
    const rt_sketch_internal *sk = eip->sketch;
    if (!sk) {
        zu_log("ERROR: no sketch to extrude!\n");
        point_at(vhead, eip->V);
        return 0;
    }
    RT_SKETCH_CK_MAGIC(sk);
    if (sk->curve.count == 0) {
        if (eip->sketch_name)
            zu_log("Sketch [%s] is empty, nothing to draw\n", eip->sketch_name);
        else
            zu_log("Unnamed sketch is empty, nothing to draw\n");
        point_at(vhead, eip->V);
        return 0;
    }

    // The drawings are built apart from vhead because their points are needed again, in pairs, for
    // the lines along H.
    TempList bottom, top;
    int errors = 0;
    for (size_t i = 0; i < sk->curve.count; i++)
        errors += seg_to_vlist(&bottom.head, ttol, eip->V, eip->u_vec, eip->v_vec, sk,
                               sk->curve.segment[i]);
    // The copy comes before the error check, so the segments that could be drawn appear even when
    // -1 is returned.
    zv_vlist_copy(&rt_vlfree, vhead, &bottom.head);
    if (errors) {
        zu_log("ERROR: sketch (%s) references non-existent vertices!\n", eip->sketch_name);
        return -1;
    }
    point_t top_origin;
    VADD2(top_origin, eip->V, eip->H);
    for (size_t i = 0; i < sk->curve.count; i++)
        seg_to_vlist(&top.head, ttol, top_origin, eip->u_vec, eip->v_vec, sk,
                     sk->curve.segment[i]);
    zv_vlist_copy(&rt_vlfree, vhead, &top.head);

    // Both drawings come from the same segments, axes and tolerance and differ only in origin, so
    // equal positions in the lists belong together. With H = (0,0,5) the bottom point (1,0,0) is
    // joined to (1,0,5). Points inside a curve get such a line too, not just segment ends.
    const auto lower = all_points(&bottom.head), upper = all_points(&top.head);
    for (size_t i = 0; i < lower.size() && i < upper.size(); i++) {
        zv_vlist_append(&rt_vlfree, vhead, lower[i].data(), ZV_VLIST_LINE_MOVE);
        zv_vlist_append(&rt_vlfree, vhead, upper[i].data(), ZV_VLIST_LINE_DRAW);
    }
    return 0;
}

// The result is in the sketch's own 2D coordinates, not placed in space. nesting() needs a point
// on the curve, not an exact half-way point.
void sketch_seg_midpoint(const void *seg, const struct rt_sketch_internal *skt, point2d_t pt) {
    const point2d_t *verts = skt->verts;
    switch (*static_cast<const uint32_t *>(seg)) {
        case CURVE_LSEG_MAGIC: {
            auto *lsg = static_cast<const line_seg *>(seg);
            pt[0] = 0.5 * (verts[lsg->start][0] + verts[lsg->end][0]);
            pt[1] = 0.5 * (verts[lsg->start][1] + verts[lsg->end][1]);
            return;
        }
        case CURVE_CARC_MAGIC: {
            auto *csg = static_cast<const carc_seg *>(seg);
            const fastf_t *S = verts[csg->start], *E = verts[csg->end];
            if (csg->radius < 0.0) {
                V2MOVE(pt, S);
                return;
            }
            // The centre lies on the perpendicular through the chord's midpoint M, at the distance
            // the radius leaves over. From (0,0) to (6,0) with radius 5 the half chord is 3 and
            // the offset 4, so the centre is (3,4) if it lies left of the chord and (3,-4)
            // otherwise.
            point2d_t M = {0.5 * (S[0] + E[0]), 0.5 * (S[1] + E[1])};
            point2d_t h = {M[0] - S[0], M[1] - S[1]};
            double h2 = h[0] * h[0] + h[1] * h[1];
            double offset;
            // The floor keeps the division by the half chord length below away from zero.
            if (h2 < SMALL_FASTF) {
                zu_log("start and end points are too close together in circular arc of "
                       "sketch\n");
                h2 = SMALL_FASTF;
            }
            if (csg->radius * csg->radius < h2) {
                zu_log("Impossible radius for specified start and end points in circular "
                       "arc\n");
                offset = 0.0;
            } else {
                offset = sqrt(csg->radius * csg->radius - h2);
            }
            const double hl = sqrt(h2);
            point2d_t w = {-h[1] / hl, h[0] / hl};
            point2d_t C = {M[0] + offset * w[0], M[1] + offset * w[1]};
            const double cross = (E[0] - S[0]) * (C[1] - S[1]) - (E[1] - S[1]) * (C[0] - S[0]);
            if (!(cross > 0.0 && csg->center_is_left)) {
                C[0] = M[0] - offset * w[0];
                C[1] = M[1] - offset * w[1];
            }
            const double as = atan2(S[1] - C[1], S[0] - C[0]);
            double ae = atan2(E[1] - C[1], E[0] - C[0]);
            // The end angle is moved by full turns until it lies on the sweep's side of the start
            // angle, so that their mean falls on the arc. With centre (3,4) in the example above,
            // the counter-clockwise arc has its middle at (3,-1) and the clockwise one at (3,9).
            if (csg->orientation) {
                while (as < ae) ae -= 2.0 * M_PI;
            } else {
                while (as > ae) ae += 2.0 * M_PI;
            }
            const double m = 0.5 * (as + ae);
            pt[0] = C[0] + csg->radius * cos(m);
            pt[1] = C[1] + csg->radius * sin(m);
            return;
        }
        case CURVE_NURB_MAGIC: {
            auto *nsg = static_cast<const nurb_seg *>(seg);
            if (!sketch::nurb_evaluable(nsg)) {
                if (nsg->c_size > 0) V2MOVE(pt, verts[nsg->ctl_points[0]]);
                return;
            }
            // Weights are used only if the point type says rational and the array exists;
            // otherwise the curve is evaluated with three coordinates per point.
            const bool rational = RT_NURB_IS_RATIONAL(nsg->pt_type) && nsg->weights;
            const int coords = rational ? 4 : 3;
            edge_g_cnurb crv;
            memset(&crv, 0, sizeof(crv));
            crv.l.magic = NMG_EDGE_G_CNURB_MAGIC;
            crv.order = nsg->order;
            crv.k.magic = NMG_KNOT_VECTOR_MAGIC;
            crv.k.k_size = nsg->k.k_size;
            // The knots are borrowed from the segment. Only the control points are allocated here,
            // so only they are freed after the evaluation.
            crv.k.knots = nsg->k.knots;
            crv.c_size = nsg->c_size;
            crv.pt_type = rational ? RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL)
                                   : RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
            crv.ctl_points = static_cast<fastf_t *>(
                zu_calloc((size_t)coords * nsg->c_size, sizeof(fastf_t), "midpoint ctl_points"));
            for (int i = 0; i < nsg->c_size; i++) {
                fastf_t *cp = crv.ctl_points + coords * i;
                cp[0] = verts[nsg->ctl_points[i]][0];
                cp[1] = verts[nsg->ctl_points[i]][1];
                if (rational) cp[3] = nsg->weights[i];
            }
            const double t = 0.5 * (nsg->k.knots[nsg->k.k_size - 1] - nsg->k.knots[0]);
            fastf_t value[4] = {0.0, 0.0, 0.0, 1.0};
            nmg_nurb_c_eval(&crv, t, value);
            zu_free(crv.ctl_points, "midpoint ctl_points");
            // A rational curve yields homogeneous coordinates: (4, 2, 0, 2) stands for the point
            // (2, 1).
            if (rational) {
                pt[0] = value[0] / value[3];
                pt[1] = value[1] / value[3];
            } else {
                pt[0] = value[0];
                pt[1] = value[1];
            }
            return;
        }
        case CURVE_BEZIER_MAGIC: {
            auto *bsg = static_cast<const bezier_seg *>(seg);
            if (bsg->degree < 1) {
                if (bsg->degree == 0) V2MOVE(pt, verts[bsg->ctl_points[0]]);
                return;
            }
            std::vector<point2d_t> ctl((size_t)bsg->degree + 1);
            for (int i = 0; i <= bsg->degree; i++) V2MOVE(ctl[i], verts[bsg->ctl_points[i]]);
            bezier(ctl.data(), bsg->degree, 0.51, nullptr, nullptr, pt, nullptr);
            return;
        }
        default:
            zu_bomb("Unrecognized segment type in sketch\n");
    }
}

// Runs in a fixed order: chain the segments, find the nesting, build the outer face, add the inner
// loops, sweep. It returns 0 on success, -2 for a loop that does not close and -1 for other
// failures. An empty sketch returns 0 and leaves *r unset.
int rt_extrude_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                    const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    rt_extrude_internal *eip = extrude::record_of(ip);
    if (extrude::no_sketch(eip, "rt_extrude_tess")) return -1;
    rt_sketch_internal *sk = eip->sketch;
    if (sk->curve.count == 0) return 0;
    if (rt_check_curve(&sk->curve, sk, 1)) return -1;

    const double delta = tol ? tol->dist : 0.0005;
    // Equal indices meet without a look at the vertices; different ones must both exist and lie
    // within delta. With delta 0.0005, vertices at (1,0) and (1.0003,0) meet, since 9e-8 is below
    // 2.5e-7.
    auto meet = [&](int a, int b) {
        if (a == b) return true;
        const long n = (long)sk->vert_count;
        if (a < 0 || b < 0 || a >= n || b >= n) return false;
        const double dx = sk->verts[a][0] - sk->verts[b][0];
        const double dy = sk->verts[a][1] - sk->verts[b][1];
        return dx * dx + dy * dy <= delta * delta;
    };

    // Chain the segments into closed loops.
    const size_t nseg = sk->curve.count;
    std::vector<char> used(nseg, 0);
    LoopSet set;
    for (size_t k = 0; k < nseg; k++) {
        if (used[k]) continue;
        void *segk = sk->curve.segment[k];
        int loop_start, loop_end;
        seg_ends(segk, &loop_start, &loop_end);
        used[k] = 1;
        // A line whose ends meet has no extent and is dropped without a loop. A circle or a curve
        // with meeting ends goes on and forms a loop by itself, as the chaining below then has
        // nothing to add.
        if (*static_cast<uint32_t *>(segk) == CURVE_LSEG_MAGIC && meet(loop_start, loop_end))
            continue;
        zu_ptbl *loop = new_loop();
        set.loops.push_back(loop);
        zu_ptbl_ins(loop, segk);
        // A pass may add several segments, because loop_end moves on as soon as one fits. From
        // a-b, the segment c-b is turned into b-c and then c-a closes the loop, all in one pass.
        // Each pass uses up a segment or returns -2, so the loop ends.
        while (!meet(loop_start, loop_end)) {
            bool added = false;
            for (size_t j = 0; j < nseg; j++) {
                void *segj = sk->curve.segment[j];
                int js, je;
                seg_ends(segj, &js, &je);
                // A segment closed on itself cannot carry the chain to a new vertex, so it is left
                // to start its own loop.
                if (used[j] || is_full_circle(segj) || js == je) continue;
                if (!meet(loop_end, js) && meet(loop_end, je)) {
                    reverse_for_chain(segj);
                    seg_ends(segj, &js, &je);
                    // This happens to a NURBS curve, which reverse_for_chain() leaves as it is. It
                    // stays unused, and the scan goes on to other segments.
                    if (!meet(loop_end, js)) {
                        zu_log("rt_extrude_tess: segment reversal failed to produce a "
                               "connected loop edge in sketch %s\n",
                               eip->sketch_name);
                        continue;
                    }
                }
                if (meet(loop_end, js)) {
                    zu_ptbl_ins(loop, segj);
                    used[j] = 1;
                    loop_end = je;
                    added = true;
                    if (meet(loop_start, loop_end)) break;
                }
            }
            if (!added) {
                zu_log("rt_extrude_tess: A loop is not closed in sketch %s\n", eip->sketch_name);
                zu_log("\ttessellation failed!!\n");
                return -2;
            }
        }
    }

    // Which loops lie inside which.
    set.containing.resize(set.loops.size());
    for (size_t i = 0; i < set.loops.size(); i++) {
        for (size_t j = i + 1; j < set.loops.size(); j++) {
            int d = nesting(set.loops[i], set.loops[j], sk);
            if (d < 0) return -1;
            if (d == 2) set.containing[i].push_back(j);
            if (d == 1) set.containing[j].push_back(i);
        }
    }
    // The loop count serves as the value for none found. It also remains when every segment was
    // dropped as a line without extent.
    size_t outer = set.loops.size();
    for (size_t i = 0; i < set.loops.size(); i++) {
        if (set.containing[i].empty()) {
            outer = i;
            break;
        }
    }
    if (outer == set.loops.size()) {
        zu_log("No outer loop in sketch %s\n", eip->sketch_name);
        zu_log("\ttessellation failed\n");
        return -1;
    }

    // The face from the outer loop.
    Drawing outline;
    {
        TempList list;
        if (!draw_loop(&list.head, set.loops[outer], eip, ttol)) return -1;
        outline = collect(&list.head);
    }
    // Fewer than three points span no face.
    if (outline.draws.size() < 3) {
        zu_log("Failed to calculate face plane for extrusion\n");
        return -1;
    }
    *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>((*r)->s_hd.forw);
    const int n = (int)outline.draws.size();
    // The null entries ask nmg_cmface() for new vertices, which it stores through the pointers in
    // vps. The vector must not be resized once those addresses are taken.
    std::vector<vertex *> vs((size_t)n, nullptr);
    std::vector<vertex **> vps((size_t)n);
    for (int i = 0; i < n; i++) vps[(size_t)i] = &vs[(size_t)i];
    faceuse *fu = nmg_cmface(s, vps.data(), n);
    for (int i = 0; i < n; i++) nmg_vertex_gv(vs[(size_t)i], outline.draws[(size_t)i].data());
    plane_t pl;
    if (nmg_calc_face_plane(fu, pl, &rt_vlfree)) {
        zu_log("Failed to calculate face plane for extrusion\n");
        return -1;
    }
    nmg_face_g(fu, pl);
    // This face becomes the bottom of the solid, so it must look away from the sweep. With H =
    // (0,0,5) a normal along +z is turned round and work goes on with the mate.
    if (VDOT(pl, eip->H) > 0.0) {
        nmg_reverse_face(fu);
        fu = fu->fumate_p;
    }

    // The other loops: holes at odd depth, islands at even depth.
    for (size_t i = 0; i < set.loops.size(); i++) {
        if (i == outer) continue;
        // In the square, hole and island case, depth 1 gives a hole and depth 2 gives material
        // again. A further loop that nothing contains has depth 0 and joins the same face as
        // material.
        const int orientation = (set.containing[i].size() % 2) ? OT_OPPOSITE : OT_SAME;
        Drawing d;
        {
            TempList list;
            if (!draw_loop(&list.head, set.loops[i], eip, ttol)) return -1;
            d = collect(&list.head);
        }
        if (d.draws.size() < 3) continue;
        // Summing the cross products of successive points gives a vector along the normal, twice
        // the area long, wherever the closed loop lies. The unit square walked counter-clockwise
        // from the origin adds 0, 1, 1 and 0, giving (0,0,2).
        vect_t normal = {0.0, 0.0, 0.0};
        point_t prev;
        VMOVE(prev, d.first_move);
        for (const auto &p : d.draws) {
            vect_t c;
            VCROSS(c, prev, p.data());
            VADD2(normal, normal, c);
            VMOVE(prev, p.data());
        }
        VUNITIZE(normal);
        const int m_pts = (int)d.draws.size();
        std::vector<vertex *> lv((size_t)m_pts, nullptr);
        nmg_add_loop_to_face(s, fu, lv.data(), m_pts, orientation);
        const double nh = VDOT(normal, eip->H);
        // Material loops must wind against H like the outer face, and holes the other way. With H
        // along +z a counter-clockwise hole keeps its order, while a counter-clockwise island
        // takes its points from last to first.
        const bool reverse = (orientation == OT_SAME && nh > 0.0) ||
                             (orientation == OT_OPPOSITE && nh < 0.0);
        for (int k = 0; k < m_pts; k++) {
            const auto &p = d.draws[(size_t)(reverse ? m_pts - 1 - k : k)];
            nmg_vertex_gv(lv[(size_t)k], p.data());
        }
    }

    if (nmg_extrude_face(fu, eip->H, &rt_vlfree, tol)) {
        zu_log("Failed to extrude face sketch\n");
        return -1;
    }
    // The bounds are computed last because they depend on the geometry the sweep has added.
    nmg_region_a(*r, tol);
    return 0;
}

}  // extern "C"
