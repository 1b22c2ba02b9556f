// An NMG model as a polysolid: one polygon per edge loop, convex loops of up to five corners
// kept whole and every other face triangulated, on a copy of the model.

#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_recover.h>
#include <topomesh/nmg_tri.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/poly.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

#include "nmg_walk_private.h"

using nmgwalk::count_edgeuses;
using nmgwalk::cuttable_face;
using nmgwalk::triangulate_recovering;
using nmgwalk::first_child_is_edgeuse;
using nmgwalk::first_of;

namespace {

constexpr size_t kMaxCorners = 5;

// Every OT_SAME faceuse of the model, regions, shells and faceuses in list order.
std::vector<faceuse *> same_faceuses(const model *m) {
    std::vector<faceuse *> out;
    const nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        const shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd)
                if (fu->orientation == OT_SAME) out.push_back(fu);
        }
    }
    return out;
}

// True unless lu is convex; a loop whose convexity cannot be judged (the classifier gives up
// fatally on an edge that runs along the face normal) counts as not convex.
bool not_convex(loopuse *lu, zu_list *vlfree, const zn_tol *tol) {
    int convex = 0;
    if (!nmg_recovering([&] { convex = nmg_lu_is_convex(lu, vlfree, tol); })) return true;
    return !convex;
}

// True when some edge loop of fu is a hole, has more than five corners or is not convex.
bool needs_triangles(faceuse *fu, zu_list *vlfree, const zn_tol *tol) {
    loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!first_child_is_edgeuse(lu)) continue;
        if (lu->orientation != OT_SAME || count_edgeuses(lu) > kMaxCorners ||
            not_convex(lu, vlfree, tol))
            return true;
    }
    return false;
}

}  // namespace

extern "C" int nmg_to_poly(struct model *m, struct rt_pg_internal *poly,
                           struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    ZN_CK_TOL(tol);
    const nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        const shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd)
            if (nmg_check_closed_shell(s, tol)) return 0;
    }

    model *scratch = nmg_mm();
    nmgregion *sr = nmg_mrsv(scratch);
    shell *ss = first_of<shell>(&sr->s_hd);
    for (faceuse *fu : same_faceuses(m)) nmg_dup_face(fu, ss);

    for (faceuse *fu : same_faceuses(scratch)) {
        if (!needs_triangles(fu, vlfree, tol)) continue;
        if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_to_poly: triangulating fu %p\n", (void *)fu);
        if (!cuttable_face(fu, tol)) {
            zu_log("nmg_to_poly: face %p is not finite or not flat, left out\n", (void *)fu->f_p);
            nmg_kfu(fu);
        } else if (triangulate_recovering(fu, vlfree, tol) != 0) {
            nmg_kfu(fu);
        }
    }

    const std::vector<faceuse *> fus = same_faceuses(scratch);
    size_t npoly = 0;
    for (const faceuse *fu : fus) {
        const loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd)
            if (first_child_is_edgeuse(lu)) npoly++;
    }
    poly->npoly = npoly;
    poly->max_npts = 0;
    poly->polys = static_cast<rt_pg_face_internal *>(
        zu_calloc(npoly ? npoly : 1, sizeof(rt_pg_face_internal), "nmg_to_poly: poly"));
    size_t p = 0;
    for (const faceuse *fu : fus) {
        vect_t n = {0.0, 0.0, 0.0};
        if (fu->f_p->g.magic_p && *fu->f_p->g.magic_p == NMG_FACE_G_PLANE_MAGIC)
            VMOVE(n, fu->f_p->g.plane_p->N);
        if (fu->f_p->flip) VREVERSE(n, n);
        const loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (!first_child_is_edgeuse(lu)) continue;
            rt_pg_face_internal &f = poly->polys[p++];
            f.npts = count_edgeuses(lu);
            f.verts = static_cast<fastf_t *>(zu_calloc(3 * f.npts, sizeof(fastf_t), "nmg_to_poly: verts"));
            f.norms = static_cast<fastf_t *>(zu_calloc(3 * f.npts, sizeof(fastf_t), "nmg_to_poly: norms"));
            size_t j = 0;
            const edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                const vertex_g *vg = eu->vu_p->v_p->vg_p;
                NMG_CK_VERTEX_G(vg);
                VMOVE(&f.verts[3 * j], vg->coord);
                VMOVE(&f.norms[3 * j], n);
                j++;
            }
            if (f.npts > poly->max_npts) poly->max_npts = f.npts;
        }
    }
    poly->magic = RT_PG_INTERNAL_MAGIC;
    nmg_km(scratch);
    return 1;
}
