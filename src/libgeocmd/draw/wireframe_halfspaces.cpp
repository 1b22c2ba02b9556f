// The evaluated wireframe's half-spaces: a half-space leaf has no model of its own to give
// candidate lines, so a box about the region, clipped by its plane, stands in for it.

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/half.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/poly.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zg/plane.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "wireframe_eval_private.h"

namespace wire_eval {

// ---- Half-spaces ----

double above_plane(const fastf_t *p, const plane_t pl) {
    return VDOT(p, pl) - pl[W];
}

// True when a vertex of lu, other than skip1 and skip2, lies farther than tol above the plane.
bool loop_above(const struct loopuse *lu, const plane_t pl, double tol,
                const struct vertex *skip1 = nullptr, const struct vertex *skip2 = nullptr) {
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return false;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct vertex *v = eu->vu_p->v_p;
        if (v == skip1 || v == skip2) continue;
        if (above_plane(vertex_point(v), pl) > tol) return true;
    }
    return false;
}

// A box model from lo to hi: one region, one shell, six four-sided faces.
struct model *box_model(const point_t lo, const point_t hi, wire_state *st) {
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertex *verts[8] = {};
    // Corners: bit 0 x, bit 1 y, bit 2 z take hi.
    static const int faces[6][4] = {
        {0, 2, 3, 1},  // z = lo
        {4, 5, 7, 6},  // z = hi
        {0, 1, 5, 4},  // y = lo
        {2, 6, 7, 3},  // y = hi
        {0, 4, 6, 2},  // x = lo
        {1, 3, 7, 5},  // x = hi
    };
    struct faceuse *fus[6];
    for (int f = 0; f < 6; f++) {
        struct vertex **vp[4];
        for (int k = 0; k < 4; k++) vp[k] = &verts[faces[f][k]];
        fus[f] = nmg_cmface(s, vp, 4);
    }
    for (int c = 0; c < 8; c++) {
        const point_t p = {(c & 1) ? hi[X] : lo[X], (c & 2) ? hi[Y] : lo[Y],
                           (c & 4) ? hi[Z] : lo[Z]};
        nmg_vertex_gv(verts[c], p);
    }
    for (int f = 0; f < 6; f++) nmg_calc_face_g(fus[f], st->vlfree);
    nmg_region_a(r, st->tol);
    return m;
}

// Cuts a face of the box by the plane, keeping the part below it.
void cut_face(struct faceuse *fu, const plane_t pl, wire_state *st) {
    const double tol = st->tol->dist;
    auto *lu = (struct loopuse *)fu->lu_hd.forw;
    if (&lu->l == &fu->lu_hd || NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return;

    // The first two edges that the plane crosses, and where.
    struct edgeuse *cut_eu[2] = {};
    point_t cut_pt[2];
    int ncut = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        fastf_t t;
        if (!edge_meets_plane(eu, pl, st->tol, &t, cut_pt[ncut])) continue;
        if (t < 0.0 || t >= 1.0) continue;
        cut_eu[ncut] = eu;
        if (++ncut == 2) break;
    }
    if (ncut < 2) return;

    struct vertexuse *cut_vu[2];
    for (int k = 0; k < 2; k++) {
        if (DIST_PNT_PNT(eu_start(cut_eu[k]), cut_pt[k]) <= tol) {
            // The plane passes through the edge's start: cut there rather than make an edge
            // of no length.
            cut_vu[k] = cut_eu[k]->vu_p;
            continue;
        }
        struct edgeuse *neu = nmg_eusplit(nullptr, cut_eu[k], 0);
        nmg_vertex_gv(neu->vu_p->v_p, cut_pt[k]);
        cut_vu[k] = neu->vu_p;
    }
    if (cut_vu[0]->v_p == cut_vu[1]->v_p) return;
    struct loopuse *other = nmg_cut_loop(cut_vu[0], cut_vu[1], st->vlfree);
    if (!other) return;
    nmg_lu_reorient(lu);
    nmg_lu_reorient(other);
    const struct vertex *v1 = cut_vu[0]->v_p, *v2 = cut_vu[1]->v_p;
    if (loop_above(lu, pl, tol, v1, v2))
        nmg_klu(lu);
    else if (loop_above(other, pl, tol, v1, v2))
        nmg_klu(other);
}

// The part of the box lo..hi inside the half-space as a closed model, or null.
struct model *clipped_box(const point_t lo, const point_t hi, const plane_t pl, wire_state *st) {
    struct model *m = box_model(lo, hi, st);
    struct shell *s = first_shell(m);
    const double tol = st->tol->dist;

    struct zu_ptbl same;
    zu_ptbl_init(&same, 8, "box faces");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation == OT_SAME) zu_ptbl_ins(&same, fu);
    }
    for (int64_t k = 0; k < same.count; k++) {
        fu = static_cast<struct faceuse *>(same.buffer[k]);
        plane_t fpl;
        face_plane(fu, fpl);
        if (zg_coplanar(fpl, pl, st->tol) > 0) continue;
        cut_face(fu, pl, st);
    }
    for (int64_t k = 0; k < same.count; k++) {
        fu = static_cast<struct faceuse *>(same.buffer[k]);
        bool killed_face = false;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        while (&lu->l != &fu->lu_hd) {
            struct loopuse *next = (struct loopuse *)lu->l.forw;
            if (loop_above(lu, pl, tol) && nmg_klu(lu)) {
                nmg_kfu(fu);
                killed_face = true;
                break;
            }
            lu = next;
        }
        (void)killed_face;
    }
    zu_ptbl_free(&same);

    nmg_rebound(m, st->tol);
    nmg_model_fuse(m, st->vlfree, st->tol);
    if ((s = first_shell(m)) != nullptr) nmg_close_shell(s, st->vlfree, st->tol);
    nmg_rebound(m, st->tol);
    return m;
}

// Replaces each half-space leaf that cuts the box of the other leaves by the part of that box
// inside it, as a polysolid.
void e_fix_half_spaces(wire_state *st) {
    auto **leaves = reinterpret_cast<E_tree **>(st->leaf_list.buffer);
    point_t lo, hi;
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    bool any = false;
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        const struct soltab *stp = leaves[k]->l.solid;
        if (leaves[k]->l.is_half) continue;
        VMIN(lo, stp->st_min);
        VMAX(hi, stp->st_max);
        any = true;
    }
    if (!any) {
        if (st->msgs)
            zu_vls_printf(st->msgs, "A 'half' solid is the only solid in a region (ignored)\n");
        return;
    }
    const double tol = st->tol->dist;
    for (int64_t k = 0; k < st->leaf_list.count; k++) {
        E_tree *leaf = leaves[k];
        if (!leaf->l.is_half) continue;
        const fastf_t *pl = leaf->l.half_plane;
        if (above_plane(lo, pl) >= -tol && above_plane(hi, pl) >= -tol) continue;

        struct model *m = clipped_box(lo, hi, pl, st);
        auto *pg = static_cast<struct rt_pg_internal *>(
            zu_calloc(1, sizeof(struct rt_pg_internal), "rt_pg_internal"));
        if (!nmg_to_poly(m, pg, st->vlfree, st->tol)) {
            zu_free(pg, "rt_pg_internal");
            nmg_km(m);
            continue;
        }
        struct soltab *stp = leaf->l.solid;
        if (stp->st_specific && stp->st_meth->ft_free) stp->st_meth->ft_free(stp);
        stp->st_specific = nullptr;
        stp->st_id = ID_POLY;
        stp->st_meth = &OBJ[ID_POLY];
        VSETALL(stp->st_min, INFINITY);
        VSETALL(stp->st_max, -INFINITY);
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        intern.idb_major_type = 1;
        intern.idb_minor_type = ID_POLY;
        intern.idb_functab = &OBJ[ID_POLY];
        intern.idb_ptr = pg;
        const bool prepared = rt_obj_prep(stp, &intern, st->rtip) == 0;
        rt_db_free_internal(&intern);
        leaf->l.is_half = 0;
        if (prepared) {
            leaf->l.model = m;
        } else {
            // The stand-in could not be prepared: the leaf gives no lines and owns and cuts
            // nothing along the others.
            nmg_km(m);
            stp->st_specific = nullptr;
            leaf->l.dead = 1;
        }
    }
}

}  // namespace wire_eval
