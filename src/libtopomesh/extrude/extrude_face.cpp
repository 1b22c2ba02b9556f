// Moving a planar face along a vector, and sweeping it into a closed solid: the face, a reversed
// copy of it and one four-sided face per edge between them.
#include <topomesh/nmg.h>
#include <topomesh/nmg_extrude.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/clean_private.h"

using namespace nmg_clean;

namespace {

constexpr fastf_t kParallelLimit = 1.0e-4;

void move_point(fastf_t *p, const vect_t v) {
    for (int k = 0; k < 3; k++) p[k] += v[k];
}

// Moves v's point once, however many uses of v the face holds.
void move_vertex_once(struct vertex *v, const vect_t by,
                      std::unordered_set<struct vertex *> &moved) {
    NMG_CK_VERTEX(v);
    if (!moved.insert(v).second) return;
    if (v->vg_p) move_point(v->vg_p->coord, by);
}

}  // namespace

int verts_in_nmg_loop(const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    int count = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        const uint32_t magic = NMG_LU_CHILD_MAGIC(lu);
        if (magic == NMG_EDGEUSE_MAGIC) {
            count += zu_list_len(&lu->down_hd);
        } else if (magic == NMG_VERTEXUSE_MAGIC) {
            count++;
        } else {
            zu_bomb("verts_in_nmg_loop: bad loopuse\n");
        }
    }
    return count;
}

void nmg_translate_face(struct faceuse *fu, const vect_t v, struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu);

    // Vertices, each once.
    std::unordered_set<struct vertex *> moved;
    moved.reserve((size_t)verts_in_nmg_loop(fu));
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        const uint32_t magic = NMG_LU_CHILD_MAGIC(lu);
        if (magic == NMG_VERTEXUSE_MAGIC) {
            const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;
            NMG_CK_VERTEXUSE(vu);
            move_vertex_once(vu->v_p, v, moved);
        } else if (magic == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                move_vertex_once(eu->vu_p->v_p, v, moved);
            }
        } else {
            zu_bomb("nmg_translate_face: bad loopuse\n");
        }
    }

    // Straight-edge lines follow; curves in the face's parameter space stay as they are.
    struct zu_ptbl edge_g_tbl;
    nmg_edge_g_tabulate(&edge_g_tbl, &fu->l.magic, vlfree);
    for (int64_t i = 0; i < edge_g_tbl.count; i++) {
        uint32_t *magic_p = (uint32_t *)ZU_PTBL_GET(&edge_g_tbl, i);
        if (!magic_p || *magic_p != NMG_EDGE_G_LSEG_MAGIC) continue;
        move_point(((struct edge_g_lseg *)magic_p)->e_pt, v);
    }

    // The plane, refitted from the first loop of the face's OT_SAME use.
    struct faceuse *fu_same = fu->orientation == OT_SAME ? fu : fu->fumate_p;
    NMG_CK_FACEUSE(fu_same);
    plane_t pl;
    const struct loopuse *first = (const struct loopuse *)fu_same->lu_hd.forw;
    if (ZU_LIST_IS_EMPTY(&fu_same->lu_hd) || nmg_loop_plane_area(first, pl) < 0.0)
        zu_bomb("nmg_translate_face: Cannot calculate plane equation for face\n");
    nmg_face_g(fu_same, pl);

    // The boxes move with the face.
    struct face *f = fu->f_p;
    move_point(f->min_pt, v);
    move_point(f->max_pt, v);
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (lu->l_p->lg_p) {
            move_point(lu->l_p->lg_p->min_pt, v);
            move_point(lu->l_p->lg_p->max_pt, v);
        }
    }

    zu_ptbl_free(&edge_g_tbl);
}

int nmg_extrude_face(struct faceuse *fu, const vect_t v, struct zu_list *vlfree,
                     const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);

    // The sweep works on the side whose normal is the face's own.
    if (fu->orientation != OT_SAME) fu = fu->fumate_p;
    NMG_CK_FACEUSE(fu);
    plane_t pl;
    if (!fu_plane(fu, pl)) {
        zu_log("nmg_extrude_face: face has no plane\n");
        return -1;
    }
    const fastf_t d = v[X] * pl[X] + v[Y] * pl[Y] + v[Z] * pl[Z];
    if (std::fabs(d) < kParallelLimit)
        zu_bomb("extrude_nmg_face: extrusion cannot be parallel to face\n");

    // The copy, turned over: its OT_OPPOSITE use runs like fu, loop for loop and edge for edge.
    struct faceuse *copy = nmg_dup_face(fu, fu->s_p);
    if (!copy) {
        zu_log("nmg_extrude_face: Original face and dup face don't match up!!\n");
        return -1;
    }
    nmg_reverse_face(copy);
    struct faceuse *bottom = copy->orientation == OT_OPPOSITE ? copy : copy->fumate_p;
    struct faceuse *copy_same = bottom->fumate_p;

    // Whichever of the two faces looks along the vector moves, so both keep facing out.
    nmg_translate_face(d > 0.0 ? fu : copy_same, v, vlfree);

    std::vector<struct faceuse *> outfaces;
    outfaces.reserve((size_t)verts_in_nmg_loop(fu) + 2);
    outfaces.push_back(fu);
    outfaces.push_back(copy_same);

    // One side face per edge: e's start, c's start, c's end, e's end.
    const struct zu_list *lp = fu->lu_hd.forw, *lc = bottom->lu_hd.forw;
    for (; lp != &fu->lu_hd && lc != &bottom->lu_hd; lp = lp->forw, lc = lc->forw) {
        const struct loopuse *lu = (const struct loopuse *)lp;
        const struct loopuse *lu_c = (const struct loopuse *)lc;
        NMG_CK_LOOPUSE(lu);
        NMG_CK_LOOPUSE(lu_c);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        if (NMG_LU_CHILD_MAGIC(lu_c) != NMG_EDGEUSE_MAGIC) {
            zu_log("nmg_extrude_face: Original face and dup face don't match up!!\n");
            return -1;
        }
        const struct zu_list *ep = lu->down_hd.forw, *ec = lu_c->down_hd.forw;
        for (; ep != &lu->down_hd && ec != &lu_c->down_hd; ep = ep->forw, ec = ec->forw) {
            const struct edgeuse *e = (const struct edgeuse *)ep;
            const struct edgeuse *c = (const struct edgeuse *)ec;
            struct vertex *verts[4] = {start_of(e), start_of(c), end_of(c), end_of(e)};
            struct faceuse *side = nmg_cface(fu->s_p, verts, 4);
            plane_t side_pl;
            if (nmg_calc_face_plane(side, side_pl, vlfree)) {
                zu_log("nmg_extrude_face: failed to calculate plane eqn\n");
                return -1;
            }
            nmg_face_g(side, side_pl);
            outfaces.push_back(side);
        }
    }

    nmg_gluefaces(outfaces.data(), (int)outfaces.size(), vlfree, tol);
    for (struct faceuse *out : outfaces) nmg_face_bb(out->f_p, tol);
    return 0;
}
