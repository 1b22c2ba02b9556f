// Mirroring an NMG model in place: its vertices through the reflection, its shells inverted so
// that the outside stays out, its face planes computed again.

#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/plot.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include "../mirror_private.h"

namespace {

// Reflects the model where it stands, in an order the steps depend on: vertex coordinates first,
// then a check that the faces are planar, then the shell inversion, and last the planes and
// bounds, computed from the moved points. One table holds first the vertices, then the faces. A
// nonzero result comes after the vertices have moved, so the model is then no longer in its former
// state.
const struct zn_tol kDefaultTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

}  // namespace

extern "C" int rt_nmg_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *m = static_cast<struct model *>(ip->idb_ptr);
    NMG_CK_MODEL(m);
    mat_t mat;
    mirror::matrix(mat, plane);

    struct zu_ptbl table;
    nmg_vertex_tabulate(&table, &m->magic, &rt_vlfree);
    for (int64_t i = 0; i < table.count; i++) {
        auto *v = static_cast<struct vertex *>(ZU_PTBL_GET(&table, i));
        NMG_CK_VERTEX(v);
        if (v->vg_p) mirror::point(mat, v->vg_p->coord);
    }
    zu_ptbl_free(&table);

    nmg_face_tabulate(&table, &m->magic, &rt_vlfree);
    int ret = 0;
    for (int64_t i = 0; i < table.count && ret == 0; i++) {
        auto *f = static_cast<struct face *>(ZU_PTBL_GET(&table, i));
        NMG_CK_FACE(f);
        if (f->g.magic_p && *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) {
            zu_log("Sorry, can only mirror NMG solids with planar faces\n");
            ret = 1;
        }
    }
    // A reflection reverses the sense of a loop: (0,0), (1,0), (0,1) runs counterclockwise, its
    // image (0,0), (-1,0), (0,1) clockwise. The shells are inverted before the planes are
    // computed, so that the normals come from the uses that now face outward.
    if (ret == 0) {
        struct nmgregion *r;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
            struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) nmg_invert_shell(s);
        }
        for (int64_t i = 0; i < table.count && ret == 0; i++) {
            auto *f = static_cast<struct face *>(ZU_PTBL_GET(&table, i));
            struct faceuse *fu = f->fu_p;
            // fu_p may be either use of the face; the plane is computed from the OT_SAME one, so
            // the mate is tried.
            if (fu->orientation != OT_SAME) fu = fu->fumate_p;
            if (fu->orientation != OT_SAME) {
                zu_log("ERROR: Unexpected NMG face orientation\n");
                ret = 2;
            } else if (nmg_calc_face_g(fu, &rt_vlfree)) {
                zu_log("ERROR: Unable to calculate NMG faces for mirroring\n");
                ret = 3;
            }
        }
    }
    zu_ptbl_free(&table);
    if (ret == 0) nmg_rebound(m, &kDefaultTol);
    return ret;
}
