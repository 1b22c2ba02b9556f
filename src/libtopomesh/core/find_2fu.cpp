// The edge two faces share: walks the radial rings of one faceuse's edges for uses in the other
// face, and reconciles two coincident edge geometries met on the way.
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_pr.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>

namespace {

// The faceuse holding a face edgeuse, or NULL for a wire edgeuse or a wire loop's.
const struct faceuse *face_of(const struct edgeuse *eu) {
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return nullptr;
    const struct loopuse *lu = eu->up.lu_p;
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) return nullptr;
    return lu->up.fu_p;
}

bool on_line(const struct edge_g_lseg *eg, const struct vertex *v, const struct zn_tol *tol) {
    return v->vg_p && zg_distsq_line3_pnt3(eg->e_pt, eg->e_dir, v->vg_p->coord) <= tol->dist_sq;
}

// Joins eur's line onto ret's when both of ret's ends lie on it, then fuses the model; fatal
// when the two edges are not on one line.
void reconcile(struct edgeuse *eur, struct edgeuse *ret, struct zu_list *vlfree,
               const struct zn_tol *tol) {
    zu_log("eur=%p, eg_p=%p;  ret=%p, eg_p=%p\n", (void *)eur, (void *)eur->g.magic_p, (void *)ret,
           (void *)ret->g.magic_p);
    if (eur->g.magic_p) nmg_pr_eg(eur->g.magic_p, nullptr);
    if (ret->g.magic_p) nmg_pr_eg(ret->g.magic_p, nullptr);
    nmg_pr_eu_endpoints(eur, nullptr);
    nmg_pr_eu_endpoints(ret, nullptr);

    // Only two lines can be joined; a missing or curved geometry cannot be held against a line.
    const bool lines = eur->g.magic_p && *eur->g.magic_p == NMG_EDGE_G_LSEG_MAGIC &&
                       ret->g.magic_p && *ret->g.magic_p == NMG_EDGE_G_LSEG_MAGIC;
    if (!lines || !on_line(eur->g.lseg_p, ret->vu_p->v_p, tol) ||
        !on_line(eur->g.lseg_p, ret->eumate_p->vu_p->v_p, tol))
        zu_bomb("nmg_find_edge_between_2fu() 2 faces intersect with differing edge geometries?\n");

    zu_log("nmg_find_edge_between_2fu() belatedly fusing e1=%p, eg1=%p, e2=%p, eg2=%p\n",
           (void *)eur->e_p, (void *)eur->g.magic_p, (void *)ret->e_p, (void *)ret->g.magic_p);
    nmg_jeg(ret->g.lseg_p, eur->g.lseg_p);
    (void)nmg_model_fuse(nmg_find_model(&eur->l.magic), vlfree, tol);
}

}  // namespace

extern "C" struct edgeuse *nmg_find_edge_between_2fu(const struct faceuse *fu1,
                                                     const struct faceuse *fu2,
                                                     struct zu_list *vlfree,
                                                     const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);
    const struct face *f2 = fu2->f_p;

    struct edgeuse *ret = nullptr;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (ZU_LIST_IS_EMPTY(&lu->down_hd)) continue;
        if (*(const uint32_t *)lu->down_hd.forw != NMG_EDGEUSE_MAGIC) continue;

        const struct edgeuse *eu1;
        ZU_LIST_FOR(eu1, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu1);
            struct edgeuse *eur = eu1->radial_p;
            while (eur != eu1->eumate_p) {
                NMG_CK_EDGEUSE(eur);
                const struct faceuse *fur = face_of(eur);
                if (fur && fur->f_p == f2) {
                    if (!ret) {
                        ret = (fur == fu2) ? eur : eur->eumate_p;
                    } else if (eur->g.magic_p != ret->g.magic_p) {
                        reconcile(eur, ret, vlfree, tol);
                        // A fuse that broke the edge may have moved eur to another piece of it,
                        // whose ring never comes back to eu1's mate.
                        if (eur->e_p != eu1->e_p) break;
                    }
                }
                eur = eur->eumate_p->radial_p;
            }
        }
    }

    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_find_edge_between_2fu(fu1=%p, fu2=%p) edgeuse=%p\n", (void *)fu1, (void *)fu2,
               (void *)ret);
    return ret;
}
