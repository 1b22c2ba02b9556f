// Shell clean-up: cracks in face loops, zero-length edgeuses, faces whose vertices have strayed
// off their plane, and the convexity of a loop.
#include <vector>

#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tri.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include "core/index_marks_private.h"
#include "core/clean_private.h"

using namespace nmg_clean;

namespace {

// Cuts out the first crack of lu between edgeuses that are not neighbours; true when one was cut.
bool cut_far_crack(struct loopuse *lu) {
    struct edgeuse *eu1;
    ZU_LIST_FOR(eu1, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu1);
        struct edgeuse *eu2;
        ZU_LIST_FOR(eu2, edgeuse, &lu->down_hd) {
            if (eu2 == eu1 || eu2->e_p != eu1->e_p) continue;
            if (eu2 == succ_eu(eu1) || eu2 == pred_eu(eu1)) continue;
            if (start_of(eu1) == start_of(eu2)) continue;
            if (end_of(eu1) != start_of(eu2)) {
                zu_log("nmg_kill_cracks: found a strange crack at eu1=%p, eu2=%p\n", (void *)eu1,
                       (void *)eu2);
                nmg_pr_lu_briefly(lu, "");
                zu_bomb("nmg_kill_cracks: found a strange crack\n");
            }
            // The loop runs ... eu1 (A to B) ... eu2 (B to A) ...: cut it at A and at B, and
            // the two-edgeuse sliver between the cuts goes.
            struct loopuse *lu2 = nmg_split_lu_at_vu(lu, eu1->vu_p);
            struct loopuse *lu3 = nmg_split_lu_at_vu(lu2, eu2->vu_p);
            (void)nmg_klu(lu3);
            nmg_lu_reorient(lu);
            nmg_lu_reorient(lu2);
            return true;
        }
    }
    return false;
}

enum class LoopFate { kept, killed, face_killed, shell_emptied };

// Kills lu, then its faceuse when that is left without loops.
LoopFate kill_loop(struct loopuse *lu, struct faceuse *fu) {
    if (!nmg_klu(lu)) return LoopFate::killed;
    return nmg_kfu(fu) ? LoopFate::shell_emptied : LoopFate::face_killed;
}

// Removes the neighbouring edgeuse pairs of lu that run A to B and straight back to A.
LoopFate kill_near_cracks(struct loopuse *lu, struct faceuse *fu) {
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    while ((struct zu_list *)eu != &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *next = succ_eu(eu);
        if (start_of(eu) != end_of(next)) {
            eu = (struct edgeuse *)eu->l.forw;
            continue;
        }
        if (nmg_keu(eu)) return kill_loop(lu, fu);
        if (nmg_keu(next)) return kill_loop(lu, fu);
        eu = (struct edgeuse *)lu->down_hd.forw;
    }
    return LoopFate::kept;
}

// True when fu is still one of the faceuses of s (compared by address only).
bool fu_in_shell(const struct faceuse *fu, const struct shell *s) {
    const struct faceuse *f;
    ZU_LIST_FOR(f, faceuse, &s->fu_hd) {
        if (f == fu) return true;
    }
    return false;
}

void give_own_plane(struct faceuse *fu, struct zu_list *vlfree) {
    plane_t pl;
    if (nmg_calc_face_plane(fu, pl, vlfree)) {
        zu_log("nmg_make_faces_within_tol(): nmg_calc_face_plane() failed\n");
        zu_bomb("nmg_make_faces_within_tol(): nmg_calc_face_plane() failed");
    }
    nmg_face_new_g(fu, pl);
}

}  // namespace

int nmg_kill_cracks(struct shell *s) {
    NMG_CK_SHELL(s);
    if (basic_debug()) zu_log("nmg_kill_cracks(s=%p)\n", (void *)s);

    // Cracks between edgeuses that are not neighbours: cut the loop in two at the crack's ends.
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            while (cut_far_crack(lu)) {
            }
        }
    }

    // Cracks between neighbours: the edgeuse pair goes, and loops and faces left empty with it.
    int ret = 0;
    fu = (struct faceuse *)s->fu_hd.forw;
    while ((struct zu_list *)fu != &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        struct faceuse *fu_next = (struct faceuse *)fu->l.forw;
        if (fu_next == fu->fumate_p) fu_next = (struct faceuse *)fu_next->l.forw;

        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        bool face_gone = false;
        while (!face_gone && (struct zu_list *)lu != &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            struct loopuse *lu_next = (struct loopuse *)lu->l.forw;
            if (is_edge_loop(lu)) {
                switch (kill_near_cracks(lu, fu)) {
                    case LoopFate::shell_emptied:
                        ret = 1;
                        goto done;
                    case LoopFate::face_killed:
                        face_gone = true;
                        break;
                    default:
                        break;
                }
            }
            lu = lu_next;
        }
        fu = fu_next;
    }
done:
    if (basic_debug()) zu_log("nmg_kill_cracks: ret = %d\n", ret);
    return ret;
}

int nmg_kill_zero_length_edgeuses(struct model *m) {
    NMG_CK_MODEL(m);
    if (basic_debug()) zu_log("nmg_kill_zero_length_edgeuses(m=%p)\n", (void *)m);

    bool empty_model = false;
    struct nmgregion *r = (struct nmgregion *)m->r_hd.forw;
    while ((struct zu_list *)r != &m->r_hd) {
        struct nmgregion *r_next = (struct nmgregion *)r->l.forw;
        bool empty_region = false;
        struct shell *s = (struct shell *)r->s_hd.forw;
        while ((struct zu_list *)s != &r->s_hd) {
            NMG_CK_SHELL(s);
            struct shell *s_next = (struct shell *)s->l.forw;
            bool empty_shell = false;
            struct faceuse *fu = (struct faceuse *)s->fu_hd.forw;
            while ((struct zu_list *)fu != &s->fu_hd) {
                NMG_CK_FACEUSE(fu);
                struct faceuse *fu_next = (struct faceuse *)fu->l.forw;
                if (fu_next == fu->fumate_p) fu_next = (struct faceuse *)fu_next->l.forw;
                bool empty_fu = false;
                struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
                while ((struct zu_list *)lu != &fu->lu_hd) {
                    NMG_CK_LOOPUSE(lu);
                    struct loopuse *lu_next = (struct loopuse *)lu->l.forw;
                    if (is_edge_loop(lu)) {
                        bool empty_lu = false;
                        struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
                        while (!empty_lu && (struct zu_list *)eu != &lu->down_hd) {
                            NMG_CK_EDGEUSE(eu);
                            struct edgeuse *eu_next = (struct edgeuse *)eu->l.forw;
                            if (start_of(eu) == start_of(succ_eu(eu)) && nmg_keu(eu))
                                empty_lu = true;
                            eu = eu_next;
                        }
                        if (empty_lu && nmg_klu(lu)) empty_fu = true;
                    }
                    lu = lu_next;
                }
                if (empty_fu && nmg_kfu(fu)) empty_shell = true;
                fu = fu_next;
            }
            if (empty_shell && nmg_ks(s)) empty_region = true;
            s = s_next;
        }
        if (empty_region && nmg_kr(r)) empty_model = true;
        r = r_next;
    }
    return empty_model ? 1 : 0;
}

void nmg_make_faces_within_tol(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);

    // The table is the thread's own scratch: a bomb in the triangulator that a caller recovers
    // from leaves it for the next call instead of losing it.
    static thread_local std::vector<struct faceuse *> faceuses;
    faceuses.clear();
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation == OT_SAME) faceuses.push_back(fu);
    }

    for (size_t i = 0; i < faceuses.size(); i++) {
        fu = faceuses[i];
        if (!fu) continue;
        if (nmg_ck_fu_verts(fu, fu->f_p, tol) == 0) continue;

        const int failed = nmg_triangulate_fu(fu, vlfree, tol);
        // The triangulator may replace the faceuse by new triangle faces and free it; those
        // faces are not in the table and get their planes below.
        if (!fu_in_shell(fu, s)) {
            faceuses[i] = nullptr;
            continue;
        }
        if (failed) {
            // A faceuse left without loops is no face at all: it goes.
            if (ZU_LIST_IS_EMPTY(&fu->lu_hd)) {
                faceuses[i] = nullptr;
                (void)nmg_kfu(fu);
            }
            continue;
        }
        if (!fu->f_p) continue;

        (void)nmg_split_loops_into_faces(&fu->l.magic, vlfree, tol);
        give_own_plane(fu, vlfree);
    }

    // The faces made above get planes of their own too. The faceuses left in the table are
    // marked by record index, which no record made since shares.
    const struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    nmgcore::IndexMarks listed(m->maxindex + 1);
    for (size_t i = 0; i < faceuses.size(); i++) {
        const struct faceuse *t = faceuses[i];
        if (t) listed.set(t->index);
    }
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        if (listed.test(fu->index)) continue;
        give_own_plane(fu, vlfree);
    }
    faceuses.clear();
}

int nmg_lu_is_convex(struct loopuse *lu, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    if (!is_edge_loop(lu)) return 1;
    if (!lu->l_p->lg_p) nmg_loop_a(lu->l_p, tol);

    struct edgeuse *e0 = (struct edgeuse *)lu->down_hd.forw;
    struct edgeuse *e2 = succ_eu(succ_eu(e0));
    if (e2 == e0 || end_of(e2) == start_of(e0)) return 1;

    // Every chord that skips one vertex, P(i) to P(i+2), is tested cyclically, the two that
    // wrap past P0 included, so that a reflex corner at P0 or P(n-1) is found as well.
    struct edgeuse *eu = e0;
    do {
        struct edgeuse *w = succ_eu(succ_eu(eu));
        const struct vertex *v1 = start_of(eu), *v2 = start_of(w);
        if (v1->vg_p && v2->vg_p) {
            point_t mid;
            VBLEND2(mid, 0.5, v1->vg_p->coord, 0.5, v2->vg_p->coord);
            const int cls = nmg_class_pnt_lu_except(mid, lu, nullptr, vlfree, tol);
            if ((lu->orientation == OT_OPPOSITE && cls == NMG_CLASS_AinB) ||
                (lu->orientation == OT_SAME && cls == NMG_CLASS_AoutB))
                return 0;
        }
        eu = succ_eu(eu);
    } while (eu != e0);
    return 1;
}
