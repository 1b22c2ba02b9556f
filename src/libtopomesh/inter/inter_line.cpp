// The line of intersection of two faces against one face's edges and vertices: a well-placed
// starting point for the line, one edgeuse or vertexuse against the line, and a vertex shared
// by two tables of edgeuses.
#include <math.h>
#include <stdio.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_split.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include "inter/inter_private.h"

using nmg_inter::eu_next_circ;
using nmg_inter::polysect_dbg;
using nmg_inter::vertex_pt;

namespace {

void print_pt(const char *label, const fastf_t *p) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// Clips the line p + t*dir against the box (lo, hi) by slabs; false when it misses. A direction
// component of magnitude at most 1e-39 counts as zero.
bool clip_to_box(fastf_t *t_min, fastf_t *t_max, const point_t p, const vect_t dir,
                 const point_t lo, const point_t hi) {
    // Starts with an unbounded interval of t and lets each axis narrow it: enter keeps the latest
    // entry into a slab and leave the earliest exit, so the order of the axes doesn't matter.
    fastf_t enter = -MAX_FASTF, leave = MAX_FASTF;
    for (int i = 0; i < 3; i++) {
        // A line parallel to this slab has no entry or exit, and dividing by dir[i] would blow up.
        // If p lies outside the slab the whole line misses, and the inverted interval makes the
        // final test false; otherwise the axis sets no limit.
        if (fabs(dir[i]) <= SQRT_SMALL_FASTF) {
            if (p[i] < lo[i] || p[i] > hi[i]) {
                enter = MAX_FASTF;
                leave = -MAX_FASTF;
                break;
            }
            continue;
        }
        const fastf_t inv = 1.0 / dir[i];
        fastf_t a = (lo[i] - p[i]) * inv;
        fastf_t b = (hi[i] - p[i]) * inv;
        // With a negative component the hi side is reached first. For p = 12, dir = -1 and a slab
        // from 0 to 10, a = 12 and b = 2, so they are swapped to enter at 2 and leave at 12.
        if (dir[i] < 0.0) {
            const fastf_t tmp = a;
            a = b;
            b = tmp;
        }
        if (a > enter) enter = a;
        if (b < leave) leave = b;
    }
    *t_min = enter;
    *t_max = leave;
    // Equality counts as a hit, so a box with no thickness along one axis, where a equals b, can
    // still be met, as can a box touched at a corner.
    return leave >= enter;
}

}  // namespace

// Needs is->on_eg to be set. Clips that geometry's line to fu2's bounding box and puts is->pt
// where the line enters it. Returns 0 on success, or 1 on a miss, with is->pt and is->dir left as
// they were. The 2D copies pt2d and dir2d are not updated here, so they must be projected again
// before any 2D test.
int nmg_isect_construct_nice_ray(struct nmg_inter_struct *is, struct faceuse *fu2) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_EDGE_G_LSEG(is->on_eg);
    const bool dbg = polysect_dbg();

    point_t r_pt;
    vect_t r_dir;
    VMOVE(r_pt, is->on_eg->e_pt);
    VMOVE(r_dir, is->on_eg->e_dir);
    // Normalises the local copy, not the shared edge geometry. With a unit direction, r_min and
    // r_max are true distances along the line.
    VUNITIZE(r_dir);

    const struct face *f = fu2->f_p;
    NMG_CK_FACE(f);
    fastf_t r_min = 0.0, r_max = 0.0;
    if (!clip_to_box(&r_min, &r_max, r_pt, r_dir, f->min_pt, f->max_pt)) {
        if (dbg) {
            print_pt("r_pt ", r_pt);
            print_pt("r_dir", r_dir);
            print_pt("fu2 min", f->min_pt);
            print_pt("fu2 max", f->max_pt);
            zu_log("r_min=%g, r_max=%g\n", r_min, r_max);
            zu_log("nmg_isect_construct_nice_ray() edge ray missed face bounding RPP, ret=1\n");
        }
        return 1;
    }

    // Points of the line within the box now have parameters from 0 to r_max - r_min. If e_pt has x
    // = -5, the direction is +x and the box spans x from 0 to 10, then r_min = 5, r_max = 15,
    // is->pt gets x = 0 and the parameters run from 0 to 10.
    VJOIN1(is->pt, r_pt, r_min, r_dir);
    VMOVE(is->dir, r_dir);
    if (dbg) {
        print_pt("fu2 min", f->min_pt);
        print_pt("fu2 max", f->max_pt);
        zu_log("r_min=%g, r_max=%g\n", r_min, r_max);
        print_pt("r_pt ", r_pt);
        print_pt("r_dir", r_dir);
        print_pt("->pt ", is->pt);
        print_pt("->dir", is->dir);
        zu_log("nmg_isect_construct_nice_ray() ret=0\n");
    }
    return 0;
}

// Returns 1 only when eu1 was split, so that a caller knows the loop has gained an edgeuse; a
// miss, a collinear edge and a hit at an end return 0. The 2D and 3D forms of the line in is must
// agree, because the crossing is found in 2D and then placed in 3D.
int nmg_isect_line2_edge2p(struct nmg_inter_struct *is, struct zu_ptbl *list, struct edgeuse *eu1,
                           struct faceuse *fu1, struct faceuse *fu2) {
    NMG_CK_INTER_STRUCT(is);
    ZU_CK_MAGIC(list, ZU_PTBL_MAGIC, "zu_ptbl");
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    const bool dbg = polysect_dbg();

    struct vertexuse *vu1a = eu1->vu_p;
    struct vertexuse *vu1b = eu_next_circ(eu1)->vu_p;
    if (dbg) {
        zu_log("nmg_isect_line2_edge2p(eu1=%p, fu1=%p)\n\tvu1a=%p vu1b=%p\n\tv2a=%p v2b=%p\n",
               (void *)eu1, (void *)fu1, (void *)vu1a, (void *)vu1b, (void *)vu1a->v_p,
               (void *)vu1b->v_p);
    }

    // The line against the edge in fu1's frame: distance along the line, fraction along the edge
    point_t a2d, b2d;
    nmg_get_2d_vertex(a2d, vu1a->v_p, is, &fu1->l.magic);
    nmg_get_2d_vertex(b2d, vu1b->v_p, is, &fu1->l.magic);
    vect_t eu_dir;
    VSUB2(eu_dir, b2d, a2d);
    fastf_t dist[2] = {0.0, 0.0};
    // eu_dir spans the whole edge, so dist[1] is 0 at vu1a and 1 at vu1b. A negative status is a
    // miss, 0 is collinear, 1 and 2 are hits at vu1a and vu1b, and other positive values are
    // handled as interior hits.
    const int status = zg_isect_line2_lseg2(dist, is->pt2d, is->dir2d, a2d, eu_dir, &is->tol);
    if (dbg) zu_log("\tzg_isect_line2_lseg2()=%d, dist: %g, %g\n", status, dist[0], dist[1]);

    int ret = 0;
    if (status < 0) {
        // The line misses the edge
    } else if (status == 0) {
        if (dbg) zu_log("\t\tedge collinear with isect line.  Listing vu1a, vu1b\n");
        // A collinear edge has no single hit point, so both ends are listed. MAX_FASTF marks the
        // distance along the line as unknown.
        nmg_enlist_vu(is, vu1a, nullptr, MAX_FASTF);
        nmg_enlist_vu(is, vu1b, nullptr, MAX_FASTF);
    } else {
        point_t hit_pt;
        // Projection keeps the parameter of a point on a line, so dist[0] from the 2D test can be
        // used on the 3D line.
        VJOIN1(hit_pt, is->pt, dist[0], is->dir);
        const fastf_t *pa = vertex_pt(vu1a->v_p);
        const fastf_t *pb = vertex_pt(vu1b->v_p);
        // The ZERO test also sends an interior hit with a fraction of almost 0 to the existing
        // vertex, since breaking there would leave an edge of almost no length. The branch for
        // vu1b does the same near 1.
        if (status == 1 || ZERO(dist[1])) {
            if (dbg) zu_log("\t\tintersect point is vu1a\n");
            // The 3D point must match the vertex within tolerance. If it doesn't, the 2D and 3D
            // data disagree, and processing stops rather than listing a vertex that is off the
            // line.
            if (!zg_pnt3_pnt3_equal(hit_pt, pa, &is->tol))
                zu_bomb("vu1a does not match calculated point\n");
            nmg_enlist_vu(is, vu1a, nullptr, MAX_FASTF);
        } else if (status == 2 || ZERO(dist[1] - 1.0)) {
            if (dbg) zu_log("\t\tintersect point is vu1b\n");
            if (!zg_pnt3_pnt3_equal(hit_pt, pb, &is->tol))
                zu_bomb("vu1b does not match calculated point\n");
            nmg_enlist_vu(is, vu1b, nullptr, MAX_FASTF);
        } else {
            // The line crosses the edge's interior
            if (dbg) {
                zu_log("\t2D: pt2d=(%g, %g), dir2d=(%g, %g)\n", is->pt2d[0], is->pt2d[1],
                       is->dir2d[0], is->dir2d[1]);
                zu_log("\t2D: eu1_start=(%g, %g), eu1_dir=(%g, %g)\n", a2d[0], a2d[1], eu_dir[0],
                       eu_dir[1]);
                print_pt("\t3D: is->pt ", is->pt);
                print_pt("\t3D: is->dir", is->dir);
                zu_log("\t2d: Breaking eu1 at isect.\n");
                print_pt(" vu1a", pa);
                print_pt("hit_pt", hit_pt);
                print_pt(" vu1b", pb);
                fastf_t t = 0.0;
                const int code = zg_isect_pnt_lseg(&t, pa, pb, hit_pt, &is->tol);
                zu_log("\tzg_isect_pnt_lseg() dist=%g, ret=%d\n", t, code);
                if (code < 0) zu_bomb("3D point not on 3D lseg\n");
                if (!zg_between(pa[0], hit_pt[0], pb[0], &is->tol) ||
                    !zg_between(pa[1], hit_pt[1], pb[1], &is->tol) ||
                    !zg_between(pa[2], hit_pt[2], pb[2], &is->tol)) {
                    print_pt("vu1a", pa);
                    print_pt("hitp", hit_pt);
                    print_pt("vu1b", pb);
                    zu_bomb("nmg_isect_line2_edge2p() hit point not between edge verts!\n");
                }
            }

            // Looks for a vertex already at the hit point anywhere in the model, so that the split
            // shares it instead of adding a second one at the same place. The result may be null.
            struct vertex *hv =
                nmg_find_pnt_in_model(nmg_find_model(&eu1->l.magic), hit_pt, &is->tol);
            // The new edgeuse starts at the break, so its vertexuse is the one to list. When hv is
            // null the break makes a vertex of its own, which gets its coordinates just below; an
            // existing vertex keeps its own.
            struct edgeuse *new_eu = nmg_ebreaker(hv, eu1, &is->tol);
            struct vertexuse *vu1_final = new_eu->vu_p;
            if (!hv) {
                nmg_vertex_gv(vu1_final->v_p, hit_pt);
                if (dbg) {
                    zu_log("\t\tmaking new vertex vu=%p v=%p\n", (void *)vu1_final,
                           (void *)vu1_final->v_p);
                }
            } else if (dbg) {
                zu_log("\t\tre-using vertex v=%p vu=%p\n", (void *)hv, (void *)vu1_final);
            }
            nmg_enlist_vu(is, vu1_final, nullptr, MAX_FASTF);
            nmg_ck_face_worthless_edges(fu1);
            ret = 1;
        }
    }

    if (dbg) {
        zu_log("nmg_isect_line2_edge2p(eu1=%p, fu1=%p) END ret=%d\n", (void *)eu1, (void *)fu1,
               ret);
    }
    return ret;
}

// Lists vu1 when its vertex lies within tolerance of the 3D line. This test doesn't use the 2D
// projection, and nothing is split or moved.
void nmg_isect_line2_vertex2(struct nmg_inter_struct *is, struct vertexuse *vu1,
                             struct faceuse *fu1) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_FACEUSE(fu1);
    const bool dbg = polysect_dbg();

    if (dbg) zu_log("nmg_isect_line2_vertex2(vu=%p)\n", (void *)vu1);
    const fastf_t *p = vertex_pt(vu1->v_p);
    // Both sides are squared, which saves a square root. With a tolerance of 0.005 the limit is
    // 0.000025: a vertex 0.004 away gives 0.000016 and is listed. A distance equal to the
    // tolerance still counts as a hit.
    if (zg_distsq_line3_pnt3(is->pt, is->dir, p) > is->tol.dist_sq) return;
    if (dbg) {
        zu_log("nmg_isect_line2_vertex2(vu=%p) line hits vertex v=%p\n", (void *)vu1,
               (void *)vu1->v_p);
    }
    nmg_enlist_vu(is, vu1, nullptr, MAX_FASTF);
}

// Looks for a vertex used by an edge in t1 and an edge in t2, lists it and returns 1, or returns 0
// if there is none. Vertices are compared by pointer, so two separate vertices at the same
// coordinates don't match.
int nmg_isect_two_ptbls(struct nmg_inter_struct *is, const struct zu_ptbl *t1,
                        const struct zu_ptbl *t2) {
    NMG_CK_INTER_STRUCT(is);
    ZU_CK_MAGIC(t1, ZU_PTBL_MAGIC, "zu_ptbl");

    // An empty t1 returns before t2 is looked at, so a null t2 is logged only when there were
    // edges to compare.
    if (t1->count <= 0) return 0;
    if (!t2) {
        // Without the second table there is nothing to search
        zu_log("NMG: encountered null 'eu2' pointer at inter.c line %d\n", __LINE__);
        return 0;
    }
    ZU_CK_MAGIC(t2, ZU_PTBL_MAGIC, "zu_ptbl");

    // Both tables are scanned from the end and the search stops at the first match, so later
    // entries win when several pairs share a vertex.
    for (int64_t i = t1->count - 1; i >= 0; i--) {
        struct edgeuse *eu1 = static_cast<struct edgeuse *>(ZU_PTBL_GET(t1, i));
        NMG_CK_EDGEUSE(eu1);
        struct vertexuse *vu1a = eu1->vu_p;
        struct vertexuse *vu1b = eu_next_circ(eu1)->vu_p;
        for (int64_t j = t2->count - 1; j >= 0; j--) {
            struct edgeuse *eu2 = static_cast<struct edgeuse *>(ZU_PTBL_GET(t2, j));
            NMG_CK_EDGEUSE(eu2);
            struct vertexuse *vu2a = eu2->vu_p;
            struct vertexuse *vu2b = eu_next_circ(eu2)->vu_p;

            struct vertexuse *vu1 = nullptr, *vu2 = nullptr;
            // Tries the ends of eu1 in order. Edges that share both vertices therefore give one
            // hit, at vu1a.
            if (vu1a->v_p == vu2a->v_p) {
                vu1 = vu1a;
                vu2 = vu2a;
            } else if (vu1a->v_p == vu2b->v_p) {
                vu1 = vu1a;
                vu2 = vu2b;
            } else if (vu1b->v_p == vu2a->v_p) {
                vu1 = vu1b;
                vu2 = vu2a;
            } else if (vu1b->v_p == vu2b->v_p) {
                vu1 = vu1b;
                vu2 = vu2b;
            } else {
                continue;
            }

            struct vertexuse *dual = vu2;
            // vu2 is passed as the dual only when the two vertexuses belong to different shells;
            // within one shell the dual is null.
            if (nmg_find_s_of_vu(vu1) == nmg_find_s_of_vu(vu2)) dual = nullptr;
            if (polysect_dbg()) {
                zu_log("nmg_isect_two_ptbls() intersection! vu=%p, vu_dual=%p\n", (void *)vu1,
                       (void *)dual);
            }
            nmg_enlist_vu(is, vu1, dual, MAX_FASTF);
            return 1;
        }
    }
    return 0;
}
