// Reshaping the loops of a face without moving any edge: splitting a loop that passes twice
// through a vertex, cutting a loop along a new edge, joining loops at a vertex or along a crack,
// joining vertex loops in, joining two loops across their shared edge, loop orientation from
// winding, and moving a wire loop into a face. Every move of an edgeuse keeps its mate in the mate
// loop at the mirrored place, so the mate ring stays the reverse of the loop's ring.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_split.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <atomic>
#include <cstdio>

#include "core/fu_plane_private.h"
#include "plot/plot_util.h"

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

uint32_t up_magic(const uint32_t *p) {
    if (!p || ((uintptr_t)p & 7) != 0) return 0;
    return *p;
}

// The edgeuse after eu in its ring, the list head skipped (eu itself when it is alone).
struct edgeuse *next_eu(struct edgeuse *eu) {
    struct zu_list *n = eu->l.forw;
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return (struct edgeuse *)n;
}

// The edgeuse before eu in its ring, the list head skipped.
struct edgeuse *prev_eu(struct edgeuse *eu) {
    struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return (struct edgeuse *)p;
}

// Moves eu to the end of lu and its mate to the front of lu's mate.
void move_eu_to_end(struct edgeuse *eu, struct loopuse *lu) {
    struct edgeuse *mate = eu->eumate_p;
    zu_list_dequeue(&eu->l);
    zu_list_insert(&lu->down_hd, &eu->l);
    eu->up.lu_p = lu;
    zu_list_dequeue(&mate->l);
    zu_list_append(&lu->lumate_p->down_hd, &mate->l);
    mate->up.lu_p = lu->lumate_p;
}

// Moves eu directly before `at` in at's loop and eu's mate directly after at's mate.
void move_eu_before(struct edgeuse *eu, struct edgeuse *at) {
    struct edgeuse *mate = eu->eumate_p;
    struct edgeuse *at_mate = at->eumate_p;
    zu_list_dequeue(&eu->l);
    zu_list_insert(&at->l, &eu->l);
    eu->up.magic_p = at->up.magic_p;
    zu_list_dequeue(&mate->l);
    zu_list_append(&at_mate->l, &mate->l);
    mate->up.magic_p = at_mate->up.magic_p;
}

// A new empty loopuse pair under parent (a faceuse or shell), OT_UNSPEC.
struct loopuse *empty_loop(uint32_t *parent) {
    struct loopuse *lu = nmg_mlv(parent, nullptr, OT_UNSPEC);
    (void)nmg_kvu((struct vertexuse *)lu->down_hd.forw);
    (void)nmg_kvu((struct vertexuse *)lu->lumate_p->down_hd.forw);
    return lu;
}

// Turns the zero-length edgeuse e into the crack e: V1 -> v, new: v -> V1 on one edge, and
// returns the new edgeuse (starting at v).
struct edgeuse *crack_to(struct vertex *v, struct edgeuse *e) {
    struct edgeuse *new_eu = nmg_eusplit(v, e, 0);
    nmg_je(new_eu, prev_eu(new_eu));
    return new_eu;
}

// Counter of the numbered before/after plot files of nmg_cut_loop.
std::atomic<int> cut_loop_plot_count{0};

// Plots fu and its mate into the file `name` (grey); a file that cannot be made is reported and
// skipped.
void plot_cut(const char *name, struct faceuse *fu, const struct model *m, const char *label,
              struct zu_list *vlfree) {
    zu_log("nmg_cut_loop() plotting %s\n", name);
    FILE *fp = nmgplot::open_plot_file(name);
    if (!fp) return;
    long *tab = (long *)zu_calloc((size_t)m->maxindex + 1, sizeof(long), label);
    nmg_pl_fu(fp, fu, tab, 100, 100, 100, vlfree);
    nmg_pl_fu(fp, fu->fumate_p, tab, 100, 100, 100, vlfree);
    std::fclose(fp);
    zu_free(tab, label);
}

}  // namespace

struct loopuse *nmg_split_lu_at_vu(struct loopuse *lu, struct vertexuse *split_vu) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_VERTEXUSE(split_vu);
    struct vertex *v = split_vu->v_p;
    NMG_CK_VERTEX(v);
    struct edgeuse *eu = split_vu->up.eu_p;
    NMG_CK_EDGEUSE(eu);

    struct loopuse *newlu = nullptr;
    if (eu->up.lu_p == lu) {
        lu->orientation = OT_UNSPEC;
        lu->lumate_p->orientation = OT_UNSPEC;
        newlu = empty_loop(lu->up.magic_p);

        // The walk is bounded by the loop's own edgeuse count, so long outlines split however
        // many edgeuses lie between the two uses of v. Taking the loop's last edgeuse means the
        // walk went round without meeting v again.
        const int count = zu_list_len(&lu->down_hd);
        for (int moved = 0;; moved++) {
            struct edgeuse *nxt = next_eu(eu);
            if (moved >= count || nxt == eu) zu_bomb("nmg_split_lu_at_vu:  infinite loop\n");
            move_eu_to_end(eu, newlu);
            if (nxt->vu_p->v_p == v) break;
            eu = nxt;
        }
    }

    if (basic_debug())
        zu_log("nmg_split_lu_at_vu(lu=%p, split_vu=%p) newlu=%p\n", (void *)lu, (void *)split_vu,
               (void *)newlu);
    return newlu;
}

struct loopuse *nmg_cut_loop(struct vertexuse *vu1, struct vertexuse *vu2, struct zu_list *vlfree) {
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    struct edgeuse *eu1 = vu1->up.eu_p;
    struct edgeuse *eu2 = vu2->up.eu_p;
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct loopuse *oldlu = eu1->up.lu_p;
    NMG_CK_LOOPUSE(oldlu);
    if (eu2->up.lu_p != oldlu) zu_bomb("nmg_cut_loop() vertices not descendants of same loop\n");

    struct loopuse *lu;
    if (vu1->v_p == vu2->v_p) {
        lu = nmg_split_lu_at_vu(oldlu, vu2);
    } else {
        struct faceuse *fu = oldlu->up.fu_p;
        NMG_CK_FACEUSE(fu);
        NMG_CK_SHELL(fu->s_p);
        NMG_CK_REGION(fu->s_p->r_p);
        struct model *m = fu->s_p->r_p->m_p;
        NMG_CK_MODEL(m);

        const bool plot = (nmg_debug & NMG_DEBUG_CUTLOOP) && (nmg_debug & NMG_DEBUG_PLOTEM);
        int plot_num = 0;
        char name[32];
        if (nmg_debug & NMG_DEBUG_CUTLOOP) {
            zu_log("\tnmg_cut_loop\n");
            if (plot) {
                plot_num = ++cut_loop_plot_count;
                std::snprintf(name, sizeof name, "Before_cutloop%d.plot3", plot_num);
                plot_cut(name, fu, m, "nmg_cut_loop flag[] 1", vlfree);
            }
        }

        lu = empty_loop(&fu->l.magic);
        oldlu->orientation = OT_UNSPEC;
        oldlu->lumate_p->orientation = OT_UNSPEC;

        // The stretch from eu2 up to eu1 becomes the new loop.
        for (struct edgeuse *eu = eu2; eu != eu1;) {
            struct edgeuse *nxt = next_eu(eu);
            move_eu_to_end(eu, lu);
            eu = nxt;
        }

        // Close both loops with the two uses of one new edge between V1 and V2
        struct shell *s = nmg_find_s_of_eu(eu1);
        NMG_CK_SHELL(s);
        struct vertex *v1 = vu1->v_p, *v2 = vu2->v_p;
        struct edgeuse *neweu = nmg_me(v1, v2, s);
        zu_list_dequeue(&neweu->eumate_p->l);
        zu_list_dequeue(&neweu->l);
        zu_list_insert(&lu->down_hd, &neweu->l);
        neweu->up.lu_p = lu;
        zu_list_append(&lu->lumate_p->down_hd, &neweu->eumate_p->l);
        neweu->eumate_p->up.lu_p = lu->lumate_p;

        struct edgeuse *eunext = nmg_me(v2, v1, s);
        zu_list_dequeue(&eunext->eumate_p->l);
        zu_list_dequeue(&eunext->l);
        zu_list_insert(&eu1->l, &eunext->l);
        eunext->up.lu_p = oldlu;
        zu_list_append(&eu1->eumate_p->l, &eunext->eumate_p->l);
        eunext->eumate_p->up.lu_p = eu1->eumate_p->up.lu_p;
        nmg_je(neweu, eunext);

        nmg_ck_lueu(oldlu, "oldlu");
        nmg_ck_lueu(lu, "lu");

        if (plot) {
            std::snprintf(name, sizeof name, "After_cutloop%d.plot3", plot_num);
            plot_cut(name, fu, m, "nmg_cut_loop flag[] 2", vlfree);
        }
    }

    if (basic_debug())
        zu_log("nmg_cut_loop(vu1=%p, vu2=%p) old_lu=%p, new_lu=%p\n", (void *)vu1, (void *)vu2,
               (void *)oldlu, (void *)lu);
    return lu;
}

struct vertexuse *nmg_join_2loops(struct vertexuse *vu1, struct vertexuse *vu2) {
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    struct edgeuse *eu1 = vu1->up.eu_p;
    struct edgeuse *eu2 = vu2->up.eu_p;
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct loopuse *lu1 = eu1->up.lu_p;
    struct loopuse *lu2 = eu2->up.lu_p;
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    if (basic_debug())
        zu_log("nmg_join_2loops(vu1=%p, vu2=%p) lu1=%p, lu2=%p\n", (void *)vu1, (void *)vu2,
               (void *)lu1, (void *)lu2);

    if (lu1 == lu2 || lu1->l_p == lu2->l_p) zu_bomb("nmg_join_2loops: can't join loop to itself\n");
    if (lu1->up.magic_p != lu2->up.magic_p)
        zu_bomb("nmg_join_2loops: can't join loops in different faces\n");

    struct vertexuse *ret;
    if (vu1->v_p == vu2->v_p) {
        if (eu1->vu_p != vu1) zu_bomb("nmg_join_2loops: jaunt failed\n");
        ret = vu1;
    } else {
        // A crack V1 -> V2 -> V1 in front of eu1; lu2 goes in at its V2 end.
        struct edgeuse *new_eu = crack_to(vu2->v_p, nmg_eins(eu1));
        eu1 = new_eu;
        ret = new_eu->vu_p;
    }

    // lu2's ring, starting with eu2, goes in just before eu1.
    struct edgeuse *anchor = prev_eu(eu2);
    while (!ZU_LIST_IS_EMPTY(&lu2->down_hd)) move_eu_before(next_eu(anchor), eu1);

    nmg_lu_reorient(lu1);
    (void)nmg_klu(lu2);
    return ret;
}

struct vertexuse *nmg_join_singvu_loop(struct vertexuse *vu1, struct vertexuse *vu2) {
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (basic_debug())
        zu_log("nmg_join_singvu_loop(vu1=%p, vu2=%p) lu1=%p, lu2=%p\n", (void *)vu1, (void *)vu2,
               (void *)vu1->up.magic_p, (void *)vu2->up.magic_p);
    if (up_magic(vu2->up.magic_p) != NMG_LOOPUSE_MAGIC ||
        up_magic(vu1->up.magic_p) != NMG_EDGEUSE_MAGIC)
        zu_bomb("nmg_join_singvu_loop bad args\n");
    if (vu1->v_p == vu2->v_p) zu_bomb("nmg_join_singvu_loop same vertex\n");

    struct loopuse *lu2 = vu2->up.lu_p;
    struct edgeuse *new_eu = crack_to(vu2->v_p, nmg_eins(vu1->up.eu_p));
    (void)nmg_klu(lu2);
    return new_eu->vu_p;
}

struct vertexuse *nmg_join_2singvu_loops(struct vertexuse *vu1, struct vertexuse *vu2) {
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_VERTEXUSE(vu2);
    if (basic_debug())
        zu_log("nmg_join_2singvu_loops(vu1=%p, vu2=%p) lu1=%p, lu2=%p\n", (void *)vu1, (void *)vu2,
               (void *)vu1->up.magic_p, (void *)vu2->up.magic_p);
    if (up_magic(vu1->up.magic_p) != NMG_LOOPUSE_MAGIC ||
        up_magic(vu2->up.magic_p) != NMG_LOOPUSE_MAGIC)
        zu_bomb("nmg_join_2singvu_loops bad args\n");
    if (vu1->v_p == vu2->v_p) zu_bomb("nmg_join_2singvu_loops same vertex\n");

    struct loopuse *lu1 = vu1->up.lu_p;
    struct loopuse *lu2 = vu2->up.lu_p;
    struct edgeuse *new_eu = crack_to(vu2->v_p, nmg_meonvu(vu1));
    (void)nmg_klu(lu2);
    NMG_CK_LOOPUSE(lu1);
    return new_eu->vu_p;
}

void nmg_jl(struct loopuse *lu, struct edgeuse *eu) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGEUSE(eu->eumate_p);
    struct edgeuse *eu_r = eu->radial_p;
    NMG_CK_EDGEUSE(eu_r);
    NMG_CK_EDGEUSE(eu_r->eumate_p);
    struct loopuse *lu2 = eu_r->up.lu_p;
    if (basic_debug()) zu_log("nmg_jl(lu=%p, eu=%p) lu2=%p\n", (void *)lu, (void *)eu, (void *)lu2);

    if (eu->up.lu_p != lu) zu_bomb("nmg_jl: edgeuse is not child of loopuse?\n");
    if (up_magic(eu_r->up.magic_p) != NMG_LOOPUSE_MAGIC)
        zu_bomb("nmg_jl: radial edgeuse not part of loopuse\n");
    if (lu2 == lu) zu_bomb("nmg_jl: trying to join a loop to itself\n");
    if (lu->up.magic_p != lu2->up.magic_p) zu_bomb("nmg_jl: loopuses do not share parent\n");
    if (lu2->orientation != lu->orientation &&
        !(lu2->orientation == OT_OPPOSITE && lu->orientation == OT_SAME)) {
        zu_log("nmg_jl: lu2 = %s, lu = %s\n", nmg_orientation(lu2->orientation),
               nmg_orientation(lu->orientation));
        zu_bomb("nmg_jl: can't join loops of different orientation!\n");
    }
    if (eu_r->eumate_p->radial_p->eumate_p != eu ||
        eu->eumate_p->radial_p->eumate_p->radial_p != eu)
        zu_bomb("nmg_jl: edgeuses must be sole uses of edge to join loops\n");

    // Everything of lu2 but eu_r goes in before eu, in order.
    for (;;) {
        struct edgeuse *nxt = next_eu(eu_r);
        if (nxt == eu_r) break;
        move_eu_before(nxt, eu);
    }

    (void)nmg_klu(lu2);
    if (nmg_keu(eu)) zu_bomb("nmg_jl() loop vanished?\n");
    nmg_lu_reorient(lu);
}

void nmg_lu_reorient(struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (basic_debug()) zu_log("nmg_lu_reorient(lu=%p)\n", (void *)lu);
    if (lu->orientation == OT_BOOLPLACE && NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) return;

    struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    if (fu->orientation != OT_SAME) {
        lu = lu->lumate_p;
        NMG_CK_LOOPUSE(lu);
        fu = lu->up.fu_p;
        NMG_CK_FACEUSE(fu);
        if (basic_debug())
            zu_log("nmg_lu_reorient() selecting other fu=%p, lu=%p\n", (void *)fu, (void *)lu);
        if (fu->orientation != OT_SAME) zu_bomb("nmg_lu_reorient() no OT_SAME fu?\n");
    }

    // The faceuse is OT_SAME, so its plane is the face's, turned over when the face is flipped.
    plane_t norm;
    nmgcore::fu_plane(norm, fu);
    if (basic_debug())
        zu_log("%s %gx + %gy + %gz = %g\n", "\tfu peqn", norm[0], norm[1], norm[2], norm[3]);

    // The raw winding normal of the loop
    plane_t lu_pl;
    nmg_loop_plane_newell(lu, lu_pl);
    if (lu->orientation == OT_OPPOSITE) {
        for (int k = 0; k < 3; k++) lu_pl[k] = -lu_pl[k];
    }

    const fastf_t dot = norm[0] * lu_pl[0] + norm[1] * lu_pl[1] + norm[2] * lu_pl[2];
    const int geom = dot < -1e-77 ? OT_OPPOSITE : OT_SAME;
    if (lu->orientation == geom) return;
    if (basic_debug())
        zu_log("nmg_lu_reorient(%p):  changing orientation: %s to %s\n", (void *)lu,
               nmg_orientation(lu->orientation), nmg_orientation(geom));
    lu->orientation = geom;
    lu->lumate_p->orientation = geom;
}

void nmg_set_lu_orientation(struct loopuse *lu, int is_opposite) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_LOOPUSE(lu->lumate_p);
    if (basic_debug())
        zu_log("nmg_set_lu_orientation(lu=%p, %s)\n", (void *)lu,
               is_opposite ? "OT_OPPOSITE" : "OT_SAME");
    const int o = is_opposite ? OT_OPPOSITE : OT_SAME;
    lu->orientation = o;
    lu->lumate_p->orientation = o;
}

void nmg_moveltof(struct faceuse *fu, struct shell *s) {
    NMG_CK_SHELL(s);
    NMG_CK_FACEUSE(fu);
    if (fu->s_p != s) {
        zu_log("nmg_moveltof() in %s at %d. Cannot move loop to face in another shell\n", __FILE__,
               __LINE__);
        return;
    }
    // A shell without a wire loop has nothing to move and is left as it is.
    if (ZU_LIST_IS_EMPTY(&s->lu_hd)) return;

    struct loopuse *lu1 = (struct loopuse *)s->lu_hd.forw;
    NMG_CK_LOOPUSE(lu1);
    zu_list_dequeue(&lu1->l);
    struct loopuse *lu2 = (struct loopuse *)s->lu_hd.forw;
    NMG_CK_LOOPUSE(lu2);
    zu_list_dequeue(&lu2->l);

    zu_list_append(&fu->lu_hd, &lu1->l);
    lu1->up.fu_p = fu;
    zu_list_append(&fu->fumate_p->lu_hd, &lu2->l);
    lu2->up.fu_p = fu->fumate_p;

    if (basic_debug()) zu_log("nmg_moveltof(fu=%p, s=%p)\n", (void *)fu, (void *)s);
}
