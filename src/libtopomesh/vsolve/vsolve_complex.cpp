// Solving a vertex where more than three faces meet (or three and an open border): either the
// least-squares point of the planes alone, or a rebuilt neighbourhood in which every edge leaving
// the vertex is split where its new line leaves, and each face gets a small corner face between
// two neighbouring new vertices so that all faces stay planar.
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_vsolve.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>

#include "core/clean_private.h"
#include "vsolve/vsolve_private.h"

using namespace nmg_clean;
using namespace nmg_vsolve;

// The # operator does not expand its argument, so a second macro level is needed. With __LINE__ at
// 42, VSOLVE_STR gives "42", while VSOLVE_STR2 used directly would give "__LINE__".
#define VSOLVE_STR2(x) #x
#define VSOLVE_STR(x) VSOLVE_STR2(x)

namespace {

// Used only for the line shared by two planes: any pair that is not exactly parallel meets.
const struct zn_tol kZeroTol = ZN_TOL_INIT_ZERO;

// The zeroed memory is relied on: a zero dir means that the edge has no line, a null vp that it
// has not been split, a null fu entry that there is no face on that side, and got_pt 0 that no
// crossing was found.
struct intersect_fus *new_ifus() {
    return (struct intersect_fus *)zu_calloc(1, sizeof(struct intersect_fus),
                                             "struct intersect_fus (NMG_ALLOC) " __FILE__
                                             ":" VSOLVE_STR(__LINE__));
}

struct intersect_fus *rec_at(const struct zu_ptbl *tbl, size_t i) {
    return (struct intersect_fus *)ZU_PTBL_GET(tbl, (int64_t)i);
}

size_t rec_count(const struct zu_ptbl *tbl) {
    return (size_t)tbl->count;
}

// Frees the records and empties the table but keeps the table itself usable. A second call finds
// nothing to free, which matters because get_edge_lines may already have emptied the table when
// its caller cleans up.
void free_records(struct zu_ptbl *tbl, const char *label) {
    for (size_t i = 0; i < rec_count(tbl); i++) zu_free(rec_at(tbl, i), label);
    zu_ptbl_reset(tbl);
}

// Both sides of the record's edge lie in one face (an edge inside a face).
bool of_one_face(const struct intersect_fus *r) {
    // The null tests keep the record of an open border, which has a face on one side only, from
    // passing as an edge inside a face.
    return r->fu[0] && r->fu[1] && r->fu[0]->f_p == r->fu[1]->f_p;
}

// The end of eu's edge that is not v (eu's end when neither is).
struct vertex *far_end(const struct edgeuse *eu, const struct vertex *v) {
    return start_of(eu) == v ? end_of(eu) : start_of(eu);
}

// Unit vector from v along eu's edge to its other end.
void edge_dir_from(vect_t dir, const struct edgeuse *eu, const struct vertex *v) {
    VSUB2(dir, vpt(far_end(eu, v)), vpt(v));
    VUNITIZE(dir);
}

// p projected onto the plane pl.
void project_onto(point_t out, const point_t p, const plane_t pl) {
    // off is a true distance only for a unit normal. It is worked out before out is written, so
    // out and p may be the same point, as in nmg_dist_to_cross.
    fastf_t off = VDOT(pl, p) - pl[W];
    VJOIN1(out, p, -off, pl);
}

// Every record that names vertex from as its new vertex names to instead (from is about to go).
void rename_vp(struct zu_ptbl *tbl, const struct vertex *from, struct vertex *to) {
    for (size_t i = 0; i < rec_count(tbl); i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        if (r && r->vp == from) r->vp = to;
    }
}

// Keeps the record's point and the vertex's coordinates in step. The record must have a vp, and
// records that share that vertex move with it, although their own pt does not.
void move_rec_to(struct intersect_fus *r, const point_t p) {
    VMOVE(vpt(r->vp), p);
    VMOVE(r->pt, p);
}

// Compares vertices, not positions, and ignores direction. Two separate edges between the same
// pair of vertices therefore match, which is how cracks are recognised.
bool same_ends(const struct edgeuse *a, const struct edgeuse *b) {
    return (start_of(a) == start_of(b) && end_of(a) == end_of(b)) ||
           (start_of(a) == end_of(b) && end_of(a) == start_of(b));
}

// Nulls every entry of a faceuse table that is fu or its mate (fu is about to be killed).
void forget_fu(struct zu_ptbl *fus, const struct faceuse *fu) {
    for (int64_t k = 0; k < fus->count; k++) {
        void *e = ZU_PTBL_GET(fus, k);
        // Nulled instead of removed, so that the index of a caller that is walking the table stays
        // right.
        if (e == fu || e == fu->fumate_p) fus->buffer[k] = nullptr;
    }
}

// Kills lu and, when that empties its faceuse, the faceuse too (forgotten in fus). True when
// the faceuse went.
bool kill_loop_and_face(struct loopuse *lu, struct faceuse *fu, struct zu_ptbl *fus,
                        const char *shell_msg) {
    if (!nmg_klu(lu)) return false;
    // This has to come before nmg_kfu, because it reads the mate pointer of a faceuse that is
    // about to be freed.
    forget_fu(fus, fu);
    if (nmg_kfu(fu)) zu_log("%s", shell_msg);
    return true;
}

/* ---- Step 1: the new line of every edge at the vertex ---- */

int get_edge_lines(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    if (basic_debug())
        zu_log("nmg_get_edge_lines(new_v=%p, int_faces=%p)\n", (void *)new_v, (void *)tbl);

    // An open border at the vertex: the walk starts at the free edge that arrives there.
    struct edgeuse *eu_start = nullptr;
    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &new_v->vu_hd) {
        // Each use of the vertex by an edgeuse belongs to one that starts here, so its mate is the
        // one that arrives.
        if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *mate = vu->up.eu_p->eumate_p;
        if (!is_free_edge(mate)) continue;
        struct faceuse *fu = nmg_find_fu_of_eu(mate);
        if (!fu || fu->orientation != OT_SAME) continue;
        struct intersect_fus *r = new_ifus();
        // This record has no fu[0], and its eu runs towards the vertex, whereas the eu of every
        // later record runs away from it. Later steps recognise it by the free_edge flag together
        // with the null fu[0].
        r->fu[1] = fu;
        r->eu = mate;
        r->free_edge = 1;
        edge_dir_from(r->dir, mate, new_v);
        plane_t pl;
        if (fu_plane(fu, pl))
            project_onto(r->start, vpt(new_v), pl);
        else
            VMOVE(r->start, vpt(new_v));
        zu_ptbl_ins(tbl, r);
        // The next edge of the same face leaves the vertex, so the walk goes inwards from the
        // border, and the second record has this face as its fu[0].
        eu_start = succ_eu(mate);
        break;
    }
    // No open border was found, so the edges form a closed ring and any edge in an OT_SAME faceuse
    // will do as the start.
    if (!eu_start) {
        ZU_LIST_FOR(vu, vertexuse, &new_v->vu_hd) {
            if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
            const struct faceuse *fu = nmg_find_fu_of_eu(vu->up.eu_p);
            if (fu && fu->orientation == OT_SAME) {
                eu_start = vu->up.eu_p;
                break;
            }
        }
    }
    if (!eu_start) {
        zu_log("Cannot find edgeuse in OT_SAME faceuse starting at (%f %f %f)\n",
               VSOLVE_PT(vpt(new_v)));
        return 1;
    }

    // Each edge of the vertex is met once per side, so a longer walk has lost its way.
    const int max_steps = 2 * zu_list_len(&new_v->vu_hd) + 2;
    // A closed vertex with four edges and four faces has eight uses, two for each edge, so the
    // limit is 18 while a sound walk takes four steps. The limit stops a walk that would otherwise
    // circle without meeting eu_start again.
    int steps = 0;
    struct edgeuse *eu = eu_start;
    do {
        struct faceuse *fu0 = nmg_find_fu_of_eu(eu);
        const bool free_edge = is_free_edge(eu);
        struct faceuse *fu1 = free_edge ? nullptr : nmg_find_fu_of_eu(eu->radial_p);
        // The walk relies on each eu starting at new_v and on a face on each side of every edge
        // that is not free. Giving up here is still harmless to the model, since only records have
        // been made.
        if (start_of(eu) != new_v || !fu0 || (!free_edge && !fu1) || ++steps > max_steps) {
            zu_log("nmg_get_edge_lines: Bad solid!\n");
            free_records(tbl, "nmg_get_edge_lines: i_fus");
            return 1;
        }
        struct intersect_fus *r = new_ifus();
        r->fu[0] = fu0;
        r->fu[1] = fu1;
        r->eu = eu;
        r->free_edge = free_edge ? 1 : 0;

        if (free_edge) {
            // The open border reached from the other side: the walk ends here.
            edge_dir_from(r->dir, eu, new_v);
            // A border edge has a single face, so there is no pair of planes to intersect. It
            // keeps its old direction, and its line starts at the vertex dropped onto that face's
            // new plane.
            plane_t pl;
            if (fu_plane(fu0, pl))
                project_onto(r->start, vpt(new_v), pl);
            else
                VMOVE(r->start, vpt(new_v));
            zu_ptbl_ins(tbl, r);
            break;
        }
        // An edge between two different faces must now lie on the line where their new planes
        // meet, wherever the old edge ran.
        if (fu0->f_p != fu1->f_p) {
            const fastf_t *pl0 = stored_plane(fu0->f_p);
            const fastf_t *pl1 = stored_plane(fu1->f_p);
            // A face without a plane has no line with its neighbour either.
            static const plane_t kNoPlane = {0.0, 0.0, 0.0, 0.0};
            const bool planes_known = pl0 && pl1;
            if (!pl0) pl0 = kNoPlane;
            if (!pl1) pl1 = kNoPlane;
            point_t line_pt = {0.0, 0.0, 0.0};
            vect_t line_dir = {0.0, 0.0, 0.0};
            int rc = planes_known
                         ? zg_isect_2planes(line_pt, line_dir, pl0, pl1, vpt(new_v), &kZeroTol)
                         : -1;
            // Parallel planes, and faces without a plane, have no common line. This ends in
            // zu_bomb and not in an error return.
            if (rc != 0 || MAGSQ(line_dir) < SMALL_FASTF) {
                zu_log("nmg_inside_vert: Cannot find new edge between two planes\n");
                zu_log("return from zg_isect_2planes is %d\n", rc);
                zu_log("\tplanes are (%f %f %f %f) and (%f %f %f %f)\n", VSOLVE_PL(pl0),
                       VSOLVE_PL(pl1));
                zu_log("\tfus %p and %p, faces %p and %p\n", (void *)fu0, (void *)fu1,
                       (void *)fu0->f_p, (void *)fu1->f_p);
                nmg_pr_fu_briefly(fu0, "fu1: ");
                nmg_pr_fu_briefly(fu1, "fu2: ");
                zu_bomb("Can't find plane intersection\n");
            }
            // With a unit direction, the parameters along this line that the later steps compute
            // are distances and can be compared with tol->dist.
            VUNITIZE(line_dir);
            // The distance is not used; the call is there to set start to the point of the line
            // nearest to the vertex.
            fastf_t dist;
            (void)zg_dist_pnt3_line3(&dist, r->start, line_pt, line_dir, vpt(new_v), tol);
            vect_t edge_vec;
            VSUB2(edge_vec, vpt(far_end(eu, new_v)), vpt(new_v));
            // The intersection may come out pointing either way. Turning it towards the far end
            // makes positive distances run outwards along the edge: for a direction of (-1 0 0)
            // and an edge vector of (4 0 0) the dot product is -4 and the direction is reversed.
            if (VDOT(line_dir, edge_vec) < 0.0) VREVERSE(line_dir, line_dir);
            VMOVE(r->dir, line_dir);
        }
        // An edge inside one face keeps no line.
        zu_ptbl_ins(tbl, r);
        // The radial use arrives at the vertex in the neighbouring face, and its successor leaves
        // the vertex there. The table is thus in ring order, with fu[1] of one record the same as
        // fu[0] of the next, and the later steps depend on that when they take neighbouring
        // records as sharing a face.
        eu = succ_eu(eu->radial_p);
    } while (eu != eu_start);
    return 0;
}

/* ---- Step 2: the new position of the vertex ---- */

int calc_new_v(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    // The new position is the point that best suits the distinct planes around the vertex. Looking
    // at fu[0] alone is enough: in ring order each face is the fu[0] of some record, and the face
    // missing from the first border record turns up in the second.
    fastf_t *v = vpt(new_v);
    const size_t n = rec_count(tbl);
    if (basic_debug()) zu_log("nmg_calc_new_v: (%f %f %f), %zu faces\n", VSOLVE_PT(v), n);

    plane_t *planes =
        (plane_t *)zu_calloc(std::max<size_t>(n, 3), sizeof(plane_t), "nmg_calc_new_v: planes");
    size_t count = 0;
    for (size_t i = 0; i < n; i++) {
        const struct intersect_fus *r = rec_at(tbl, i);
        plane_t pl;
        if (!r->fu[0] || !fu_plane(r->fu[0], pl)) continue;
        bool known = false;
        // Coplanar faces count once. Counted twice, a pair of them could pass as two planes whose
        // cross product is close to zero, or pull a least-squares point towards their plane.
        for (size_t k = 0; k < count && !known; k++) known = zg_coplanar(planes[k], pl, tol) > 0;
        if (!known) {
            HMOVE(planes[count], pl);
            count++;
        }
    }

    point_t p;
    VMOVE(p, v);
    bool ok = true;
    // More than three planes seldom share one exact point once they have been moved, so the result
    // may lie slightly off some of them. The corner faces made later take up the difference.
    if (count >= 3) {
        if (zg_isect_planes(p, planes, count) != 0) {
            zu_log("nmg_cacl_new_v: Cannot solve for new geometry at (%f %f %f)\n", VSOLVE_PT(v));
            ok = false;
        }
    } else if (count == 2) {
        // Two planes fix only a line. The third plane stands across that line at the old position,
        // so the vertex moves onto the line without sliding along it.
        plane_t third;
        VCROSS(third, planes[0], planes[1]);
        third[W] = VDOT(third, v);
        if (zg_make_pnt_3planes(p, planes[0], planes[1], third) != 0) {
            zu_log("nmg_cacl_new_v: 3 planes do not intersect at a point\n");
            ok = false;
        }
    } else if (count == 1) {
        project_onto(p, v, planes[0]);
    } else {
        zu_log("nmg_calc_new_v: No face planes at vertex %p (%f %f %f)\n", (void *)new_v,
               VSOLVE_PT(v));
        ok = false;
    }
    zu_free(planes, "nmg_calc_new_v: planes");
    if (!ok) return 1;

    // The vertex is written only after success, so a return of 1 leaves it in place.
    VMOVE(v, p);
    if (basic_debug()) zu_log("\tnew_v = (%f %f %f)\n", VSOLVE_PT(v));
    // The line starts were measured from the old vertex. They are moved to the points nearest the
    // new one, so that distance 0 in the next step means beside the new vertex.
    for (size_t i = 0; i < n; i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        if (MAGSQ(r->dir) < SMALL_FASTF) continue;  // no line
        point_t pca;
        fastf_t dist;
        (void)zg_dist_pnt3_line3(&dist, pca, r->start, r->dir, v, tol);
        VMOVE(r->start, pca);
    }
    return 0;
}

/* ---- Step 3: where each new line leaves the neighbourhood ---- */

// The neighbour of record i in the given step direction whose two faceuse pointers differ and
// that has a line, or i itself when there is none.
size_t line_neighbour(const struct zu_ptbl *tbl, size_t i, size_t step) {
    // A step of 1 goes forwards and a step of n - 1 goes backwards without negative indexes: with
    // n = 5 and i = 0 the backward walk visits 4, 3, 2 and 1. Either way the walk comes back to i
    // after n steps, so it ends even when no record qualifies.
    const size_t n = rec_count(tbl);
    size_t j = (i + step) % n;
    while (j != i) {
        const struct intersect_fus *r = rec_at(tbl, j);
        if (r->fu[0] != r->fu[1] && MAGSQ(r->dir) >= SMALL_FASTF) break;
        j = (j + step) % n;
    }
    return j;
}

// Treats a distance within tolerance of the vertex as exactly at the vertex. With tol->dist at
// 0.005, both 0.003 and -0.004 become 0, while 0.005 itself is kept.
fastf_t clamp_to_zero(fastf_t d, const struct zn_tol *tol) {
    return (d > -tol->dist && d < tol->dist) ? 0.0 : d;
}

// Sets pt in every record: the place on the edge's new line where the edge can be split so that
// the piece beyond runs clear of the neighbouring lines. Topology and the vertex stay as they are.
// The record starts must already have been measured from the new vertex, and face_count serves
// only the log.
void get_max_edge_inters(struct vertex *new_v, struct zu_ptbl *tbl, size_t face_count,
                         const struct zn_tol *tol) {
    const size_t n = rec_count(tbl);
    if (basic_debug())
        zu_log("nmg_get_max_edge_inters(new_v = %p, %zu intersect_fus structs, %zu faces)\n",
               (void *)new_v, n, face_count);

    for (size_t i = 0; i < n; i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        if (of_one_face(r) || MAGSQ(r->dir) < SMALL_FASTF) continue;
        // The lowest value stands for no crossing found, and the test after the searches depends
        // on it.
        fastf_t best = -MAX_FASTF;
        fastf_t dist[2];

        size_t j = line_neighbour(tbl, i, 1);
        if (j != i) {
            const struct intersect_fus *rj = rec_at(tbl, j);
            if (zg_dist_line3_line3(dist, r->start, r->dir, rj->start, rj->dir, tol) == 0) {
                if (basic_debug())
                    zu_log("Edge #%zu intersects edge #%zu at dist = %f\n", i, j, dist[0]);
                best = clamp_to_zero(dist[0], tol);
            }
        }
        j = line_neighbour(tbl, i, n - 1);
        if (j != i) {
            const struct intersect_fus *rj = rec_at(tbl, j);
            if (zg_dist_line3_line3(dist, r->start, r->dir, rj->start, rj->dir, tol) >= 0) {
                if (basic_debug())
                    zu_log("Edge #%zu intersects edge #%zu at dist = %f\n", i, j, dist[0]);
                fastf_t d = clamp_to_zero(dist[0], tol);
                // The larger of the two distances wins, because the split must lie past both
                // crossings. When the line meets the next one at 0.2 and the previous one at 0.7,
                // pt goes 0.7 along the line.
                if (d > best) best = d;
            }
        }

        // Both crossings lie behind the vertex, or none was found. The planes of the faces that do
        // not touch this edge are tried next, and the furthest crossing is taken. The edge's own
        // two faces are left out because the line lies in both planes.
        if (best < 0.0) {
            const struct face *f0 = r->fu[0] ? r->fu[0]->f_p : nullptr;
            const struct face *f1 = r->fu[1] ? r->fu[1]->f_p : nullptr;
            for (size_t k = 0; k < n; k++) {
                const struct intersect_fus *rk = rec_at(tbl, k);
                if (k == i || !rk->fu[0]) continue;
                const struct face *fk = rk->fu[0]->f_p;
                if (fk == f0 || fk == f1) continue;
                plane_t pl;
                if (!fu_plane(rk->fu[0], pl)) continue;
                // Both vectors have unit length, so this is the sine of the angle between line and
                // plane. Near zero, the crossing would be far away or not exist.
                if (fabs(VDOT(pl, r->dir)) < tol->perp) continue;  // parallel to the plane
                fastf_t t = 0.0;
                if (zg_isect_line3_plane(&t, r->start, r->dir, pl, tol) == 2) continue;
                if (basic_debug())
                    zu_log("Edge #%zu intersects fu[0] from edge #%zu at dist = %f\n", i, k, t);
                t = clamp_to_zero(t, tol);
                if (t > best) best = t;
            }
        }
        if (best > -MAX_FASTF) {
            VJOIN1(r->pt, r->start, best, r->dir);
            r->got_pt = 1;
        }
    }
    for (size_t i = 0; i < n; i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        // Without a crossing, the point is the one on the line nearest the vertex. If the line
        // runs through the vertex, the next step sees the two as equal and does not split the
        // edge.
        if (!r->got_pt) VMOVE(r->pt, r->start);
    }
}

/* ---- Step 4: split each edge at its new point ---- */

void split_edges_at_pts(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    // From here on the topology changes. Afterwards each split record has its eu as the short
    // piece between new_v and vp, and the rest of the edge lies beyond vp.
    const size_t n = rec_count(tbl);
    if (basic_debug())
        zu_log("nmg_split_edges_at_pts(new_v = %p, %zu intersect_fus structs)\n", (void *)new_v, n);
    for (size_t i = 0; i < n; i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        if (of_one_face(r)) continue;
        // The edge already passes through the new vertex, so no extra vertex is needed. The null
        // vp tells the later steps so, and the line is taken again from the edge as it now stands.
        if (zg_pnt3_pnt3_equal(r->pt, vpt(new_v), tol)) {
            r->vp = nullptr;
            VMOVE(r->pt, vpt(new_v));
            VMOVE(r->start, vpt(new_v));
            edge_dir_from(r->dir, r->eu, new_v);
            continue;
        }
        // With a null vertex, nmg_esplit makes a new one, and the returned edgeuse starts at it.
        // For an eu that leaves new_v, the old edgeuse stays next to new_v and needs no change.
        struct edgeuse *new_eu = nmg_esplit(nullptr, r->eu, 0);
        r->vp = new_eu->vu_p->v_p;
        // The first record's edgeuse arrives at the vertex: the piece next to it is the new one.
        if (r->free_edge && !r->fu[0]) r->eu = new_eu;
        // The new vertex goes to the point on the new line, which need not lie on the old edge.
        // This is what brings the outer part of the edge onto the new planes.
        if (!r->vp->vg_p) nmg_vertex_gv(r->vp, r->pt);
    }
}

/* ---- Step 5: edges inside one face next to a split edge ---- */

void join_loops_of_same_face(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    (void)new_v;
    // An edge inside one face has no line of its own and was not split. When it follows a split
    // edge it is split at that edge's vp, so that two pieces run side by side from new_v to the
    // same vertex, and fusing then removes the double run.
    for (size_t i = 0; i < rec_count(tbl); i++) {
        struct intersect_fus *ri = rec_at(tbl, i);
        if (!ri) {
            zu_log("NMG: encountered null 'i_fus' pointer at misc.c line %d\n", __LINE__);
            continue;
        }
        // Fusing removes rj from the table and another record follows ri, which may be an inner
        // edge as well; hence the repeat for the same ri.
        for (;;) {
            const size_t n = rec_count(tbl);
            struct intersect_fus *rj = rec_at(tbl, (i + 1) % n);
            if (!rj) {
                zu_log("NMG: encountered null 'j_fus' pointer at misc.c line %d\n", __LINE__);
                break;
            }
            if (!of_one_face(rj) || rj == ri || (ri->free_edge && rj->free_edge) || !ri->vp ||
                !rj->eu)
                break;
            (void)nmg_esplit(ri->vp, rj->eu, 0);
            nmg_fuse_inters(ri, rj, tbl, tol);
            // When ri was last and rj first, removing rj shifts ri down by one: with five records,
            // ri moves from index 4 to index 3.
            i = (size_t)zu_ptbl_locate(tbl, ri);
        }
    }
}

/* ---- Step 6: new edges that cross ---- */

void fix_crossed_loops(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    // Two new edges that cross would turn the face between them inside out. Only positions are
    // changed here: vertices that end up at one place stay separate until remove_short_eus_inter
    // and simplify_inter join them.
    const size_t n = rec_count(tbl);
    if (basic_debug())
        zu_log("nmg_fix_crossed_loops(new_v=%p (%f %f %f), %zu edges)\n", (void *)new_v,
               VSOLVE_PT(vpt(new_v)), n);
    // With fewer than three records the next and the previous edge are the same one, or the edge
    // itself.
    if (n < 3) return;

    // Edges that cross both neighbours.
    for (size_t i = 0; i < n; i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        struct intersect_fus *next = rec_at(tbl, (i + 1) % n);
        struct intersect_fus *prev = rec_at(tbl, (i + n - 1) % n);
        if (!r->vp || !next->vp || !prev->vp) continue;
        // The two ends of an open border have no face between them, so a pair made across the gap
        // is not a pair of neighbours.
        if (r->free_edge && (next->free_edge || prev->free_edge)) continue;
        point_t p1, p2;
        fastf_t d1 = nmg_dist_to_cross(r, next, p1, tol);
        fastf_t d2 = nmg_dist_to_cross(r, prev, p2, tol);
        if (basic_debug()) {
            zu_log("fus=%p, prev=%p, next=%p, dist1=%f, dist2=%f\n", (void *)r, (void *)prev,
                   (void *)next, d1, d2);
            zu_log("\t(%f %f %f), (%f %f %f)\n", VSOLVE_PT(p1), VSOLVE_PT(p2));
        }
        // A negative result means no crossing, and then the point is not to be used. Edges that
        // cross only one neighbour are left to the second pass.
        if (d1 < 0.0 || d2 < 0.0) continue;
        if (zg_pnt3_pnt3_equal(p1, p2, tol)) {
            if (basic_debug()) zu_log("\tMerging all three points to pt1\n");
            move_rec_to(r, p1);
            move_rec_to(next, p1);
            move_rec_to(prev, p1);
        } else if (d1 > d2) {
            if (basic_debug()) zu_log("\tMerging edge and next to pt1, moving prev to pt2\n");
            move_rec_to(r, p1);
            move_rec_to(next, p1);
            move_rec_to(prev, p2);
        } else {
            if (basic_debug()) zu_log("\tMerging edge and prev to pt2, moving next to pt1\n");
            move_rec_to(r, p2);
            move_rec_to(prev, p2);
            move_rec_to(next, p1);
        }
    }
    if (basic_debug()) {
        zu_log("After fixing edges that intersect two edges:\n");
        nmg_pr_int_faces(new_v, tbl);
    }

    // Edges that cross the next one.
    for (size_t i = 0; i < n; i++) {
        // The first pass may have moved some of these vertices, so the crossings are computed
        // afresh. Each pair is looked at once, from the earlier record.
        struct intersect_fus *r = rec_at(tbl, i);
        struct intersect_fus *next = rec_at(tbl, (i + 1) % n);
        if (!r->vp || !next->vp) continue;
        point_t p;
        fastf_t d = nmg_dist_to_cross(r, next, p, tol);
        // Besides the -1 for no crossing, this passes over crossings within tolerance of the
        // edge's start.
        if (!(d > tol->dist)) continue;
        if (basic_debug()) {
            zu_log("edge %p intersect next edge %p\n", (void *)r->eu, (void *)next->eu);
            zu_log("\tdist=%f, (%f %f %f)\n", d, VSOLVE_PT(p));
        }
        move_rec_to(r, p);
        move_rec_to(next, p);
        // When the two border edges themselves cross, the vertex goes to the crossing too, and the
        // open border closes up to that point.
        if (r->free_edge && next->free_edge) VMOVE(vpt(new_v), p);
    }
}

/* ---- Step 7: edges shortened to nothing ---- */

// Removes eu, whose two ends are different vertices at one position, from its loop: the edge on
// the far side of the end that survives is re-ended there with a vertexuse move (given its own
// edge first when other faces share it, so they keep a consistent edge). The solved vertex never
// goes. Returns what nmg_keu returns.
int remove_short_eu(struct edgeuse *eu, struct vertex *new_v, struct zu_ptbl *tbl) {
    struct vertex *a = start_of(eu);
    struct vertex *b = end_of(eu);
    if (a != new_v) {
        // The previous edge now ends at b, and a may go.
        struct edgeuse *prev = pred_eu(eu);
        // The records are renamed while both vertices still exist; after the move and the kill, a
        // may be gone, and a record that still named it would point at freed memory.
        rename_vp(tbl, a, b);
        if (prev != eu) {
            // A radial that is not the edge's own mate means that another face uses the same edge.
            // Moving one end of a shared edge would make its uses disagree about their vertices.
            if (prev->radial_p != prev->eumate_p) nmg_unglueedge(prev);
            // An edgeuse ends where its mate starts, so prev is re-ended at b by moving its mate's
            // vertexuse.
            nmg_movevu(prev->eumate_p->vu_p, b);
        }
    } else {
        // a is the solved vertex: the next edge starts there instead, and b may go.
        struct edgeuse *next = succ_eu(eu);
        rename_vp(tbl, b, a);
        if (next != eu) {
            if (next->radial_p != next->eumate_p) nmg_unglueedge(next);
            // Here the start moves, so it is the vertexuse of next itself that changes, not that
            // of its mate.
            nmg_movevu(next->vu_p, a);
        }
    }
    if (basic_debug()) zu_log("\tkilling eu %p (%p)\n", (void *)eu, (void *)eu->e_p);
    return nmg_keu(eu);
}

// Works in two passes: new vertices lying on new_v are first joined to it, and then edges between
// different vertices at one position are taken out of the faces around new_v. Joining first means
// that the collection of faces below also reaches those that used a joined vertex.
void remove_short_eus_inter(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    if (basic_debug())
        zu_log("nmg_remove_short_eus: new_v=%p (%f %f %f), %zu edges\n", (void *)new_v,
               VSOLVE_PT(vpt(new_v)), rec_count(tbl));

    for (size_t i = 0; i < rec_count(tbl); i++) {
        struct intersect_fus *r = rec_at(tbl, i);
        if (!r->vp || r->vp == new_v || !zg_pnt3_pnt3_equal(vpt(r->vp), vpt(new_v), tol)) continue;
        struct vertex *old = r->vp;
        nmg_jv(new_v, old);
        // nmg_jv has merged old into new_v, so every record that named old must change before the
        // next comparison reads its coordinates.
        rename_vp(tbl, old, new_v);
    }

    // The faceuses are collected before any kill, because killing edges alters the vertex's list
    // of uses that the collecting loop walks.
    struct zu_ptbl fus;
    zu_ptbl_init(&fus, 64, " &fus ");
    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &new_v->vu_hd) {
        if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
        struct faceuse *fu = nmg_find_fu_of_eu(vu->up.eu_p);
        if (fu) zu_ptbl_ins_unique(&fus, fu);
    }
    for (int64_t k = 0; k < fus.count; k++) {
        struct faceuse *fu = (struct faceuse *)ZU_PTBL_GET(&fus, k);
        if (!fu) continue;  // killed earlier in this pass
        bool fu_gone = false;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        while (!fu_gone && (struct zu_list *)lu != &fu->lu_hd) {
            // Read now, since lu may be freed before the loop moves on.
            struct loopuse *next_lu = (struct loopuse *)lu->l.forw;
            bool lu_gone = false;
            bool changed = true;
            // A kill invalidates the list position, so each one is followed by a fresh scan from
            // the start of the loop. The scanning ends after a pass without a short edge, or once
            // the loop is gone.
            while (changed && !lu_gone && is_edge_loop(lu)) {
                changed = false;
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    struct vertex *a = start_of(eu);
                    struct vertex *b = end_of(eu);
                    if (a == b || !a->vg_p || !b->vg_p) continue;
                    if (!zg_pnt3_pnt3_equal(vpt(a), vpt(b), tol)) continue;
                    changed = true;
                    if (remove_short_eu(eu, new_v, tbl)) {
                        lu_gone = true;
                        if (kill_loop_and_face(lu, fu, &fus,
                                               "nmg_remove_short_eus_inter: nmg_kfu emptied "
                                               "shell!\n"))
                            fu_gone = true;
                    }
                    break;
                }
            }
            lu = next_lu;
        }
    }
    zu_ptbl_free(&fus);
}

/* ---- Step 8: neighbouring new vertices that coincide or line up ---- */

void simplify_inter(struct vertex *new_v, struct zu_ptbl *tbl, const struct zn_tol *tol) {
    // Looks at each record with its successor and fuses the two when no face corner is left
    // between them: the same vertex, the same position, or both vertices on one ray from new_v.
    // Every fuse shortens the table, so its size is read again in each round.
    if (basic_debug())
        zu_log("nmg_simplify_inter(new_v=%p (%f %f %f), int_faces=%p)\n", (void *)new_v,
               VSOLVE_PT(vpt(new_v)), (void *)tbl);
    size_t i = 0;
    while (rec_count(tbl) >= 2 && i < rec_count(tbl)) {
        const size_t n = rec_count(tbl);
        const size_t j = (i + 1) % n;
        struct intersect_fus *ri = rec_at(tbl, i);
        struct intersect_fus *rj = rec_at(tbl, j);
        if (ri->free_edge && rj->free_edge) {
            i++;
            continue;
        }
        // In an open border the last and the first record are not neighbours, so the walk ends
        // before wrapping around.
        if (j == 0 && (ri->free_edge || rj->free_edge)) break;
        if (!ri->vp || !rj->vp || !ri->eu || !rj->eu || ri->vp == new_v || rj->vp == new_v) {
            i++;
            continue;
        }
        if (ri->vp == rj->vp) {
            nmg_fuse_inters(ri, rj, tbl, tol);
        } else if (zg_pnt3_pnt3_equal(vpt(ri->vp), vpt(rj->vp), tol)) {
            // Two vertices at one position become one first; fusing needs edges that run between
            // the same two vertices.
            struct vertex *old = rj->vp;
            nmg_jv(ri->vp, old);
            rename_vp(tbl, old, ri->vp);
            nmg_fuse_inters(ri, rj, tbl, tol);
        } else if (zg_3pnts_collinear(vpt(ri->vp), vpt(rj->vp), vpt(new_v), tol)) {
            vect_t a, b;
            VSUB2(a, vpt(new_v), vpt(ri->vp));
            VSUB2(b, vpt(new_v), vpt(rj->vp));
            // The vertices lie on opposite sides of new_v, so the edges form a straight line
            // through it and do not overlap. For a = (2 0 0) and b = (-3 0 0) the product is -6.
            if (VDOT(a, b) < 0.0) {
                i++;
                continue;
            }
            const fastf_t a_sq = MAGSQ(a), b_sq = MAGSQ(b);
            // Vertices this close were to be joined to new_v in the step before, and records
            // naming new_v have been passed over above.
            if (a_sq < tol->dist_sq || b_sq < tol->dist_sq)
                zu_bomb("nmg_simplify_inter: vertex within tolerance of new_v\n");
            if (basic_debug())
                zu_log("\tCollinear vertices %p, %p, and %p\n", (void *)new_v, (void *)ri->vp,
                       (void *)rj->vp);
            // The edges overlap, so the longer one is split at the nearer vertex and both then run
            // from new_v to that vertex. With squared lengths of 9 for ri and 4 for rj, ri's edge
            // is split at rj's vertex and ri takes over that vertex.
            if (a_sq > b_sq) {
                if (basic_debug())
                    zu_log("\tSplitting i_fus->eu %p at vertex %p\n", (void *)ri->eu,
                           (void *)rj->vp);
                (void)nmg_esplit(rj->vp, ri->eu, 0);
                ri->vp = rj->vp;
            } else if (b_sq > a_sq) {
                if (basic_debug())
                    zu_log("\tSplitting j_fus->eu %p at vertex %p\n", (void *)rj->eu,
                           (void *)ri->vp);
                (void)nmg_esplit(ri->vp, rj->eu, 0);
            } else {
                i++;
                continue;
            }
            nmg_fuse_inters(ri, rj, tbl, tol);
        } else {
            i++;
            continue;
        }
        // Look at i again: it may have moved down when j stood before it.
        i = (size_t)zu_ptbl_locate(tbl, ri);
    }
}

// The last use of v among the edgeuses of lu, or null.
struct vertexuse *last_vu_in_loop(const struct loopuse *lu, const struct vertex *v) {
    struct vertexuse *found = nullptr;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == v) found = eu->vu_p;
    }
    return found;
}

bool loop_uses_vertex(const struct loopuse *lu, const struct vertex *v) {
    return last_vu_in_loop(lu, v) != nullptr;
}

// The least-squares solve: the vertex moves, nothing else changes.
int approximate_solve(struct vertex *new_v, const struct zu_ptbl *faces, int free_edges) {
    // Room for one plane per face plus one per counted free edge. The first face_count slots may
    // not all be used, since a face without a plane leaves its slot to the next one.
    const size_t face_count = (size_t)faces->count;
    const size_t slots = face_count + (size_t)std::max(free_edges, 0);
    plane_t *planes = (plane_t *)zu_calloc(std::max<size_t>(slots, 1), sizeof(plane_t),
                                           "nmg_complex_vertex_solve: planes");
    fastf_t *v = vpt(new_v);
    size_t count = 0;
    for (size_t i = 0; i < face_count; i++) {
        const struct face *f = (const struct face *)ZU_PTBL_GET(faces, (int64_t)i);
        NMG_CK_FACE(f);
        if (!fu_plane(f->fu_p, planes[count])) continue;
        if (basic_debug()) zu_log("\t plane #%zu: %g %g %g %g\n", count, VSOLVE_PL(planes[count]));
        count++;
    }
    if (basic_debug()) {
        for (size_t i = 0; i < count; i++)
            zu_log("\tVDOT(#%zu, new_v) - dist = %g\n", i, VDOT(planes[i], v) - planes[i][W]);
        for (size_t i = 0; i < count; i++)
            for (size_t k = i + 1; k < count; k++)
                zu_log("\tVDOT(#%zu, #%zu) = %g\n", i, k, VDOT(planes[i], planes[k]));
    }

    // A plane through each free edge, upright on its face, keeps the vertex on the open border.
    if (free_edges > 0) {
        // The vertex's list can hold more uses of free edges than were counted, for example from
        // both sides of one face; the limit keeps the added planes within the allocation.
        const size_t limit = count + (size_t)free_edges;
        const struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &new_v->vu_hd) {
            if (count >= limit) break;
            if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu = vu->up.eu_p;
            if (!is_free_edge(eu)) continue;
            const struct faceuse *fu = nmg_find_fu_of_eu(eu);
            plane_t fpl;
            if (!fu || !fu_plane(fu, fpl)) continue;
            vect_t edir;
            if (eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC)
                VMOVE(edir, eu->g.lseg_p->e_dir);
            else
                VSUB2(edir, vpt(end_of(eu)), vpt(start_of(eu)));
            fastf_t *pl = planes[count];
            // The cross product is at right angles to both the face normal and the edge. For a
            // face normal of (0 0 1) and an edge along (1 0 0) it is (0 1 0): the vertex may slide
            // along the border but is held against moving away from it.
            VCROSS(pl, fpl, edir);
            VUNITIZE(pl);
            pl[W] = VDOT(pl, v);
            if (basic_debug())
                zu_log("\t added plane #%d: %g %g %g %g\n", (int)count, VSOLVE_PL(pl));
            count++;
        }
    }

    point_t p;
    // With no planes at all, the first test settles it and the solver is not called. On failure v
    // has not been touched.
    if (count == 0 || zg_isect_planes(p, planes, count) != 0) {
        zu_log("nmg_complex_vertex_solve: Could not calculate new geometry at (%f %f %f)\n",
               VSOLVE_PT(v));
        zu_free(planes, "nmg_complex_vertex_solve: planes");
        return 1;
    }
    zu_free(planes, "nmg_complex_vertex_solve: planes");
    VMOVE(v, p);
    if (basic_debug()) zu_log("nmg_complex_vertex_solve: new coords = (%f %f %f)\n", VSOLVE_PT(v));
    return 0;
}

}  // namespace

// Returns 0 on success and 1 on failure. Without approximate, the steps share one table of records
// and must run in this order. Only the first two can return a failure, and both do so before the
// vertex or the topology has changed, so a return of 1 leaves the model as it was. faces and
// free_edges feed the approximate solve; the rebuild finds its faces by walking around the vertex.
int nmg_complex_vertex_solve(struct vertex *new_v, const struct zu_ptbl *faces, int free_edges,
                             int approximate, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_VERTEX(new_v);
    NMG_CK_VERTEX_G(new_v->vg_p);
    NMG_CK_TOL(tol);
    const bool dbg = basic_debug();
    if (dbg)
        zu_log("nmg_complex_vertex_solve(new_v = %p, %zu faces)\n", (void *)new_v,
               (size_t)faces->count);
    if (approximate) return approximate_solve(new_v, faces, free_edges);

    const char *rec_label = "nmg_complex_vertex_solve: intersect_fus struct\n";
    struct zu_ptbl int_faces;
    zu_ptbl_init(&int_faces, 64, "int_faces");

    if (get_edge_lines(new_v, &int_faces, tol)) {
        free_records(&int_faces, rec_label);
        zu_ptbl_free(&int_faces);
        return 1;
    }
    if (dbg) {
        zu_log("After getting edge lines:\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    if (calc_new_v(new_v, &int_faces, tol)) {
        free_records(&int_faces, rec_label);
        zu_ptbl_free(&int_faces);
        return 1;
    }
    if (dbg) {
        zu_log("After nmg_calc_new_v:\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    // Needs the new position, because distances are measured from the line starts that calc_new_v
    // has just moved.
    get_max_edge_inters(new_v, &int_faces, (size_t)faces->count, tol);
    if (dbg) {
        zu_log("After nmg_get_max_edge_inters:\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    split_edges_at_pts(new_v, &int_faces, tol);
    if (dbg) {
        zu_log("After splitting edges:\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    join_loops_of_same_face(new_v, &int_faces, tol);
    if (dbg) {
        zu_log("After loops of same face\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    // This has to come before the two clean-up steps, because it places vertices on top of one
    // another, or on new_v, and leaves the joining to them.
    fix_crossed_loops(new_v, &int_faces, tol);
    if (dbg) {
        zu_log("After nmg_fix_crossed_loops:\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    remove_short_eus_inter(new_v, &int_faces, tol);
    if (dbg) nmg_pr_int_faces(new_v, &int_faces);

    simplify_inter(new_v, &int_faces, tol);
    if (dbg) {
        zu_log("\nAfter nmg_simplify_inter:\n");
        nmg_pr_int_faces(new_v, &int_faces);
    }

    // By now neighbouring records with different new vertices stand for real corners. Cutting them
    // may leave edges that run out and straight back, and those are removed last.
    nmg_make_faces_at_vert(new_v, &int_faces, vlfree, tol);
    nmg_kill_cracks_at_vertex(new_v);

    free_records(&int_faces, rec_label);
    zu_ptbl_free(&int_faces);
    if (dbg) zu_log("nmg_co, mplex_vertex_solve: new coords = (%f %f %f)\n", VSOLVE_PT(vpt(new_v)));
    return 0;
}

// For each pair of neighbouring records, cuts the corner between new_v and their two new vertices
// out of the face that lies between them and makes it a face of its own. The rest of the old face
// keeps its plane, and the small face takes up the gap to new_v. Pairs that leave no corner are
// passed over.
void nmg_make_faces_at_vert(struct vertex *new_v, struct zu_ptbl *int_faces, struct zu_list *vlfree,
                            const struct zn_tol *tol) {
    NMG_CK_VERTEX(new_v);
    NMG_CK_TOL(tol);
    const size_t n = rec_count(int_faces);
    if (basic_debug())
        zu_log("nmg_make_faces_at_vert(%p, %zu intersect_fus structs)\n", (void *)new_v, n);
    if (n == 0) return;

    // A single edge is left, so there is no corner to build: the vertex moves to the end of the
    // short piece and the two are joined.
    if (n == 1) {
        struct intersect_fus *r = rec_at(int_faces, 0);
        if (r->vp && r->vp != new_v) {
            VMOVE(vpt(new_v), vpt(r->vp));
            nmg_jv(new_v, r->vp);
            r->vp = new_v;
        }
        return;
    }
    // Two edges bound no corner either, so the vertex goes half way between their new vertices: (0
    // 0 0) and (2 4 0) give (1 2 0). A border edge among them leaves it where it is.
    if (n == 2) {
        const struct intersect_fus *r0 = rec_at(int_faces, 0);
        const struct intersect_fus *r1 = rec_at(int_faces, 1);
        if (r0->vp && r1->vp && !r0->free_edge && !r1->free_edge)
            VBLEND2(vpt(new_v), 0.5, vpt(r0->vp), 0.5, vpt(r1->vp));
        return;
    }

    for (size_t i = 0; i < n; i++) {
        const bool wraps = i + 1 == n;
        struct intersect_fus *ri = rec_at(int_faces, i);
        struct intersect_fus *rj = rec_at(int_faces, (i + 1) % n);
        if (wraps && (ri->free_edge || rj->free_edge)) continue;
        // An edge that was not split, or whose new vertex was joined to new_v, still reaches the
        // vertex itself, so there is no triangle on this side of it.
        if (!ri->vp || !rj->vp || ri->vp == rj->vp || ri->vp == new_v || rj->vp == new_v ||
            !ri->eu || !rj->eu)
            continue;
        // Three points on one line would give a face without area, for which no plane can be
        // found.
        if (zg_3pnts_collinear(vpt(ri->vp), vpt(rj->vp), vpt(new_v), tol)) continue;

        if (up_magic(rj->eu->up.magic_p) != NMG_LOOPUSE_MAGIC) continue;
        // The eu of rj leaves new_v inside the face between the two edges, so its loop is the one
        // that should hold both new vertices.
        struct loopuse *old_lu = rj->eu->up.lu_p;
        struct vertexuse *vu1 = last_vu_in_loop(old_lu, ri->vp);
        struct vertexuse *vu2 = last_vu_in_loop(old_lu, rj->vp);
        if (!vu1 || !vu2) {
            zu_log(
                "nmg_make_faces_at_vert: ERROR: Can't find loop containing vertices %p and "
                "%p\n",
                (void *)ri->vp, (void *)rj->vp);
            zu_log("\t(%f %f %f) and (%f %f %f)\n", VSOLVE_PT(vpt(ri->vp)), VSOLVE_PT(vpt(rj->vp)));
            continue;
        }
        // Neighbours along the loop already: there is no corner to cut.
        if (end_of(vu1->up.eu_p) == rj->vp || end_of(vu2->up.eu_p) == ri->vp) continue;

        struct loopuse *new_lu = nmg_cut_loop(vu1, vu2, vlfree);
        nmg_set_lu_orientation(old_lu, 0);
        nmg_set_lu_orientation(new_lu, 0);

        // The cut can leave new_v in either piece, so the corner is looked for. A loop new_v, P,
        // A, B, Q cut between P and Q gives new_v, P, Q as the corner and P, A, B, Q as the
        // remaining face.
        struct loopuse *corner = loop_uses_vertex(old_lu, new_v)   ? old_lu
                                 : loop_uses_vertex(new_lu, new_v) ? new_lu
                                                                   : nullptr;
        if (!corner) {
            zu_log("nmg_make_faces_at_vert: can't find loop for new face\n");
            zu_log("vu1 = %p (%p) vu2 = %p (%p)\n", (void *)vu1, (void *)vu1->v_p, (void *)vu2,
                   (void *)vu2->v_p);
            zu_log("new_v = %p\n", (void *)new_v);
            zu_log("old_lu = %p, new_lu = %p\n", (void *)old_lu, (void *)new_lu);
            nmg_pr_fu_briefly(old_lu->up.fu_p, "");
            zu_bomb("nmg_make_faces_at_vert: can't find loop for new face\n");
        }
        struct faceuse *new_fu = nmg_mk_new_face_from_loop(corner);
        if (!new_fu) continue;
        // The corner face now lies between the two edges, so both records must name it in place of
        // the old face for the ring order to stay true.
        rj->fu[0] = new_fu;
        ri->fu[1] = new_fu;
        plane_t pl;
        // A result of 0 means that a plane was found. Otherwise the failure is logged and the work
        // goes on with the next pair, without setting a plane here.
        if (nmg_calc_face_plane(new_fu, pl, vlfree) == 0) {
            nmg_face_g(new_fu, pl);
        } else {
            zu_log("nmg_make_faces_at_vert: Failed to calculate plane eqn for face:\n ");
            zu_log("\tnew_v is %p at (%f %f %f)\n", (void *)new_v, VSOLVE_PT(vpt(new_v)));
            if (zg_3pnts_collinear(vpt(new_v), vpt(ri->vp), vpt(rj->vp), tol))
                zu_log("\tPoints are collinear\n");
            nmg_pr_fu_briefly(new_fu, " ");
        }
        nmg_face_bb(new_fu->f_p, tol);
    }
}

// A crack is a pair of successive edges in a loop that run between the same two vertices, out and
// straight back. All loops of the faces at new_v are searched along their whole length, not only
// next to the vertex. Loops and faces emptied on the way are killed too.
void nmg_kill_cracks_at_vertex(const struct vertex *new_v) {
    NMG_CK_VERTEX(new_v);
    if (basic_debug()) zu_log("nmg_kill_cracks_at_vertex(vp=%p)\n", (void *)new_v);

    struct zu_ptbl fus;
    zu_ptbl_init(&fus, 64, " &fus ");
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &new_v->vu_hd) {
        struct faceuse *fu = nmg_find_fu_of_vu(vu);
        if (fu) zu_ptbl_ins_unique(&fus, fu);
    }

    // Both sides of a face are collected, so an entry may name a faceuse killed through its mate
    // earlier in the pass: such entries are nulled when the kill happens and skipped.
    for (int64_t k = 0; k < fus.count; k++) {
        struct faceuse *fu = (struct faceuse *)ZU_PTBL_GET(&fus, k);
        if (!fu) continue;
        bool fu_gone = false;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        while (!fu_gone && (struct zu_list *)lu != &fu->lu_hd) {
            struct loopuse *next_lu = (struct loopuse *)lu->l.forw;
            if (!is_edge_loop(lu)) {
                lu = next_lu;
                continue;
            }
            struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
            while ((struct zu_list *)eu != &lu->down_hd) {
                struct edgeuse *p = pred_eu(eu);
                // A loop of a single edge is its own predecessor, and it is not a crack.
                if (p == eu || !same_ends(eu, p)) {
                    eu = (struct edgeuse *)eu->l.forw;
                    continue;
                }
                struct edgeuse *following = (struct edgeuse *)eu->l.forw;
                bool lu_empty;
                if (nmg_keu(eu)) {
                    zu_log("ERROR: nmg_kill_cracks_at_vert: bad loopuse %p\n", (void *)lu);
                    lu_empty = true;
                } else {
                    // In a loop of two edges the one after eu can be p itself, which is about to
                    // go, so the step is taken from p instead.
                    if (following == p) following = (struct edgeuse *)p->l.forw;
                    lu_empty = nmg_keu(p) != 0;
                }
                if (lu_empty) {
                    fu_gone = kill_loop_and_face(lu, fu, &fus,
                                                 "ERROR:nmg_kill_cracks_at_vert: bad shell!\n");
                    break;
                }
                // The edge after the pair now has the edge before the pair as its predecessor, so
                // nested cracks are found as well: in X A B C B A D, removing B-C and C-B brings
                // A-B and B-A together, and they go next.
                eu = following;
            }
            lu = next_lu;
        }
    }
    zu_ptbl_free(&fus);
}

// Merges j_fus into the record before it. The eu of j_fus and its predecessor in the loop must run
// between the same two vertices; that crack is killed, and i_fus then reaches from its own first
// face to the second face of j_fus. j_fus is freed here, so the caller must not use it again and
// has to look up indexes afresh.
void nmg_fuse_inters(struct intersect_fus *i_fus, struct intersect_fus *j_fus,
                     struct zu_ptbl *int_faces, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    if (basic_debug())
        zu_log("nmg_fuse_inters: i_fus=%p, j_fus=%p, %zu edges\n", (void *)i_fus, (void *)j_fus,
               rec_count(int_faces));

    struct edgeuse *e = j_fus->eu;
    struct edgeuse *r = nullptr;
    if (e) {
        NMG_CK_EDGEUSE(e);
        struct edgeuse *p = pred_eu(e);
        // r is the use of j's edge in the face beyond. It is fetched before e is killed, because
        // it is what ties i_fus to that face.
        r = e->radial_p;
        if (p != e && same_ends(p, e)) {
            // r goes with the crack when it is a use of either killed pair.
            if (r == e->eumate_p || r == p || r == p->eumate_p) r = nullptr;
            struct loopuse *lu =
                up_magic(e->up.magic_p) == NMG_LOOPUSE_MAGIC ? e->up.lu_p : nullptr;
            (void)nmg_keu(p);
            // A nonzero result says that the loop has lost its last edge; the loop goes then, and
            // its face with it if that was the only loop.
            if (nmg_keu(e) && lu) {
                struct faceuse *fu =
                    up_magic(lu->up.magic_p) == NMG_FACEUSE_MAGIC ? lu->up.fu_p : nullptr;
                if (nmg_klu(lu) && fu) (void)nmg_kfu(fu);
            }
        } else {
            zu_log("nmg_fuse_inter_verts: ERROR: can't find adjacent edges to kill\n");
        }
    }

    i_fus->fu[1] = j_fus->fu[1];
    // For the first record of an open border, the predecessor killed above was i_fus's own eu. r
    // takes its place and, like it, runs towards the vertex. r can be null here, which is why the
    // later steps test eu.
    if (!i_fus->fu[0]) {
        i_fus->eu = r;
    } else if (i_fus->fu[1] && r && i_fus->eu && i_fus->eu->e_p != r->e_p &&
               same_ends(i_fus->eu, r)) {
        if (basic_debug()) {
            zu_log("radial join of eu's %p and %p\n", (void *)i_fus->eu, (void *)r);
            zu_log("\t%p to %p and %p to %p\n", (void *)start_of(i_fus->eu),
                   (void *)end_of(i_fus->eu), (void *)start_of(r), (void *)end_of(r));
        }
        // The edges of i_fus and of j's far face now have the same ends but are still two edges.
        // Joining them makes the two faces share one.
        nmg_radial_join_eu(i_fus->eu, r, tol);
    }
    // If j_fus was the border, there is no face beyond it, and the merged edge is now the border.
    if (j_fus->free_edge) i_fus->free_edge = 1;
    zu_ptbl_rm(int_faces, j_fus);
    zu_free(j_fus, "nmg_split_edges_at_pts: j_fus ");
}

// Returns the distance from the start of i_fus's edgeuse to the point where it crosses the edge of
// j_fus, or -1 when they do not cross. new_pt has a meaning only when the result is not negative.
// Meeting at a vertex that both edges share does not count as a crossing.
fastf_t nmg_dist_to_cross(const struct intersect_fus *i_fus, const struct intersect_fus *j_fus,
                          point_t new_pt, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    VSETALL(new_pt, 0.0);
    if (!i_fus->eu || !j_fus->eu) return -1.0;
    const struct edgeuse *ei = i_fus->eu, *ej = j_fus->eu;

    point_t far_i, far_j;
    VMOVE(far_i, vpt(end_of(ei)));
    VMOVE(far_j, vpt(end_of(ej)));
    plane_t pl;
    // The far ends may not lie on the new plane yet. Dropping them onto it lets the two edges be
    // compared within that face; the near ends are used as they stand.
    if (i_fus->fu[1] && fu_plane(i_fus->fu[1], pl)) {
        project_onto(far_i, far_i, pl);
        project_onto(far_j, far_j, pl);
    }
    const fastf_t *qi = vpt(start_of(ei));
    const fastf_t *qj = vpt(start_of(ej));
    vect_t di, dj;
    VSUB2(di, far_i, qi);
    VSUB2(dj, far_j, qj);
    if (basic_debug()) {
        zu_log("nmg_dist_to_cross: checking edges %p and %p:\n", (void *)ei, (void *)ej);
        zu_log("\t(%f %f %f) <-> (%f %f %f)\n", VSOLVE_PT(qi), VSOLVE_PT(far_i));
        zu_log("\t(%f %f %f) <-> (%f %f %f)\n", VSOLVE_PT(qj), VSOLVE_PT(far_j));
    }
    const fastf_t len_i = MAGNITUDE(di), len_j = MAGNITUDE(dj);
    // An edge of almost no length has no usable direction.
    if (len_i < SQRT_SMALL_FASTF || len_j < SQRT_SMALL_FASTF) return -1.0;

    // Where the two edges leave a vertex they share, they meet without crossing.
    const struct vertex *shared = nullptr;
    if (start_of(ei) == start_of(ej) || start_of(ei) == end_of(ej))
        shared = start_of(ei);
    else if (end_of(ei) == start_of(ej) || end_of(ei) == end_of(ej))
        shared = end_of(ei);

    fastf_t dist[2];
    // Two border edges have no face between them, so they need not lie in one plane. The nearest
    // points of their lines are therefore used, each of which must fall within the length of its
    // edge.
    if (i_fus->free_edge && j_fus->free_edge) {
        if (basic_debug()) zu_log("\tBoth are free edges\n");
        vect_t ui, uj;
        VMOVE(ui, di);
        VUNITIZE(ui);
        VMOVE(uj, dj);
        VUNITIZE(uj);
        int rc = zg_dist_line3_line3(dist, qi, ui, qj, uj, tol);
        if (rc < 0) {
            if (basic_debug()) zu_log("ret_val = %d\n", rc);
            return -1.0;
        }
        if (basic_debug()) {
            zu_log("max_dists = %f, %f\n", len_i, len_j);
            zu_log("dist = %f, %f\n", dist[0], dist[1]);
        }
        if (dist[0] < 0.0 || dist[0] > len_i || dist[1] < 0.0 || dist[1] > len_j) return -1.0;
        point_t ci, cj;
        VJOIN1(ci, qi, dist[0], ui);
        VJOIN1(cj, qj, dist[1], uj);
        if (shared && zg_pnt3_pnt3_equal(ci, vpt(shared), tol)) return -1.0;
        if (basic_debug()) {
            zu_log("\t\tintersection!!\n");
            zu_log("\t\t\t(%f %f %f)\n", VSOLVE_PT(ci));
            zu_log("\t\t\t(%f %f %f)\n", VSOLVE_PT(cj));
        }
        plane_t pj, pi, across;
        if (!j_fus->fu[1] || !i_fus->fu[0] || !i_fus->vp || !fu_plane(j_fus->fu[1], pj) ||
            !fu_plane(i_fus->fu[0], pi))
            return -1.0;
        // The nearest points can differ on the two edges. The point returned lies on the planes of
        // both border faces and on a third plane, at right angles to both, through i_fus's new
        // vertex.
        VCROSS(across, pj, pi);
        across[W] = VDOT(across, vpt(i_fus->vp));
        if (zg_make_pnt_3planes(new_pt, pj, pi, across) != 0) return -1.0;
        return dist[0];
    }

    // di and dj keep their full lengths, so dist holds fractions of the edges, not lengths.
    if (zg_isect_lseg3_lseg3(dist, qi, di, qj, dj, tol) != 1) return -1.0;
    const fastf_t t = dist[0], u = dist[1];
    // A crossing at an end of either edge takes that end's coordinates exactly, without the
    // rounding of a computed point.
    if (fabs(t) < SMALL_FASTF)
        VMOVE(new_pt, qi);
    else if (fabs(t - 1.0) < SMALL_FASTF)
        VMOVE(new_pt, far_i);
    else if (fabs(u) < SMALL_FASTF)
        VMOVE(new_pt, qj);
    else if (fabs(u - 1.0) < SMALL_FASTF)
        VMOVE(new_pt, far_j);
    else
        VJOIN1(new_pt, qi, t, di);
    if (shared && zg_pnt3_pnt3_equal(new_pt, vpt(shared), tol)) return -1.0;
    if (basic_debug()) zu_log("\tdist=%f, new_pt=(%f %f %f)\n", t * len_i, VSOLVE_PT(new_pt));
    // The fraction turned into a length: an edge from (0 0 0) to (4 0 0) crossed at t = 0.25 gives
    // new_pt (1 0 0) and a result of 1.
    return t * len_i;
}

// Logs every record and checks it against the model without changing either. A null record is
// logged as such and passed over, and vertices without geometry are shown at the origin.
void nmg_pr_int_faces(const struct vertex *new_v, const struct zu_ptbl *int_faces) {
    NMG_CK_VERTEX(new_v);
    static const point_t kOrigin = {0.0, 0.0, 0.0};
    auto where = [](const struct vertex *v) -> const fastf_t * {
        return v && v->vg_p ? v->vg_p->coord : kOrigin;
    };
    zu_log("\nint_faces at vertex %p (%f %f %f)\n", (void *)new_v, VSOLVE_PT(where(new_v)));
    for (size_t i = 0; i < rec_count(int_faces); i++) {
        const struct intersect_fus *r = rec_at(int_faces, i);
        zu_log("edge number %zu, %p\n", i, (void *)r);
        if (!r) continue;
        const struct faceuse *fu0 = r->fu[0], *fu1 = r->fu[1];
        plane_t pl;
        if (fu1 && fu_plane(fu1, pl)) {
            zu_log("\tfu1 = %p (face=%p), fu2 = %p (face=%p) (%f %f %f %f)\n", (void *)fu0,
                   fu0 ? (void *)fu0->f_p : nullptr, (void *)fu1, (void *)fu1->f_p, VSOLVE_PL(pl));
        } else {
            zu_log("\tfu1 = %p (face=%p), fu2 = %p (face=%p)\n", (void *)fu0,
                   fu0 ? (void *)fu0->f_p : nullptr, (void *)fu1, fu1 ? (void *)fu1->f_p : nullptr);
        }
        const struct edgeuse *eu = r->eu;
        if (eu && eu->vu_p) {
            const struct vertex *a = start_of(eu), *b = end_of(eu);
            zu_log("\teu = %p, from %p (%f %f %f) to %p (%f %f %f)\n", (void *)eu, (void *)a,
                   VSOLVE_PT(where(a)), (void *)b, VSOLVE_PT(where(b)));
            const struct faceuse *in = nmg_find_fu_of_eu(eu);
            // An eu belongs in fu[0]. The first record of an open border has no fu[0], and there
            // the eu belongs in fu[1].
            if (fu0 && in != fu0)
                zu_log("****ERROR**** eu is not in fu1 it's in %p\n", (void *)in);
            else if (!fu0 && in != fu1)
                zu_log("****ERROR**** eu is not in fu2, it's in %p\n", (void *)in);
        } else if (eu) {
            zu_log("\teu = %p, vu_p = NULL\n", (void *)eu);
        } else {
            zu_log("\teu = NULL\n");
        }
        zu_log("\tstart = (%f %f %f), dir = (%f %f %f)\n", VSOLVE_PT(r->start), VSOLVE_PT(r->dir));
        zu_log("\tpt = (%f %f %f)\n", VSOLVE_PT(r->pt));
        zu_log("\tfree_edge = %d\n", r->free_edge);
        if (eu) {
            // The flag was stored when the record was made or fused, while the edge is asked again
            // now, so a step that changed one without the other shows up here.
            if (r->free_edge && !is_free_edge(eu))
                zu_log("****ERROR**** this is NOT a free edge\n");
            else if (!r->free_edge && is_free_edge(eu))
                zu_log("****ERROR**** This is a free edge\n");
        }
        if (r->vp)
            zu_log("\tvp = %p (%f %f %f)\n", (void *)r->vp, VSOLVE_PT(where(r->vp)));
        else
            zu_log("\tvp = NULL\n");
    }
}
