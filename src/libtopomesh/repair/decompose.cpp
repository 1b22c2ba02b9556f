// Splitting a shell into one shell per solid: faces joined across edges that only they use are
// flooded into one piece; edges where three or more faces meet are junctions, resolved afterwards
// one face at a time by counting the faces of each piece around them.
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "core/clean_private.h"
#include "repair/fix_private.h"

using namespace nmg_clean;

namespace {

// The state of one decomposition: piece numbers per faceuse index, the flood stack and the
// junction edges.
struct Decomposer {
    struct shell *s = nullptr;
    int64_t *flags = nullptr;  // piece number per faceuse index, 0 while unassigned
    int64_t nflags = 0;
    struct zu_ptbl stack;
    struct zu_ptbl shared_edges;

    int64_t flag_of(const struct faceuse *fu) const {
        return fu->index < nflags ? flags[fu->index] : 0;
    }
    void set_flag(const struct faceuse *fu, int64_t number) {
        if (fu->index >= nflags || fu->fumate_p->index >= nflags)
            zu_bomb("nmg_decompose_shell: faceuse index beyond the flag table\n");
        flags[fu->index] = number;
        flags[fu->fumate_p->index] = number;
    }

    // The faceuse holding eu when it lies in a face of s, else null.
    const struct faceuse *face_of_s(const struct edgeuse *eu) const {
        const struct faceuse *fu = nmg_find_fu_of_eu(eu);
        return fu && fu->s_p == s ? fu : nullptr;
    }

    // Pushes the edges of fu's OT_SAME use onto the stack (junctions go to the shared-edge
    // table instead) and gives the face the piece number.
    void seed(struct faceuse *fu, int64_t number) {
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                // A face is seeded once, so each of its edgeuses enters a table at most once
                // without searching the table for it.
                if (eu->eumate_p->radial_p == eu || nmg_radial_face_count(eu, s) < 3)
                    zu_ptbl_ins(&stack, eu);
                else
                    zu_ptbl_ins(&shared_edges, eu);
            }
        }
        set_flag(fu, number);
    }

    // Floods the piece over every face reachable across non-junction edges.
    void flood(int64_t number) {
        while (stack.count > 0) {
            struct edgeuse *eu = nmg_pop_eu(&stack);
            NMG_CK_EDGEUSE(eu);
            // The next use around the edge, from eu's radial neighbour on, that lies in s.
            struct edgeuse *next = eu->radial_p;
            while (nmg_find_s_of_eu(next) != s) {
                next = next->eumate_p->radial_p;
                NMG_CK_EDGEUSE(next);
            }
            if (next == eu || next == eu->eumate_p) continue;
            struct faceuse *fu = nmg_find_fu_of_eu(next);
            if (!fu) zu_bomb("nmg_find_radial_eu: wire edges not specified, but eu is a wire!!\n");
            NMG_CK_FACEUSE(fu);
            if (fu->orientation != OT_SAME) fu = fu->fumate_p;
            if (flag_of(fu) == 0) seed(fu, number);
        }
    }

    // The number of OT_SAME faceuses of s still unassigned; *missed gets the last one met.
    int count_missed(struct faceuse **missed) const {
        int n = 0;
        struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            NMG_CK_FACEUSE(fu);
            if (fu->orientation != OT_SAME || flag_of(fu) != 0) continue;
            n++;
            *missed = fu;
        }
        return n;
    }

    // Pass A over the junctions: a lone unassigned face at an edge where exactly one face of a
    // piece meets it joins that piece (the lowest such number). Junctions with no unassigned
    // face are dropped from the table.
    struct faceuse *pass_a(int64_t pieces, int64_t *counts, int64_t *number) {
        int64_t i = 0;
        while (i < shared_edges.count) {
            struct edgeuse *start = (struct edgeuse *)ZU_PTBL_GET(&shared_edges, i);
            NMG_CK_EDGEUSE(start);
            for (int64_t k = 0; k <= pieces; k++) counts[k] = 0;
            int unassigned = 0;
            struct edgeuse *unassigned_eu = nullptr;
            struct edgeuse *eu = start;
            do {
                const struct faceuse *fu = face_of_s(eu);
                if (fu) {
                    const int64_t f = flag_of(fu);
                    if (f >= 0 && f <= pieces) counts[f]++;
                    if (f == 0) {
                        unassigned++;
                        unassigned_eu = eu;
                    }
                }
                eu = eu->eumate_p->radial_p;
            } while (eu != start && eu != start->eumate_p);

            if (unassigned == 1) {
                for (int64_t h = 1; h <= pieces; h++) {
                    if (counts[h] != 1) continue;
                    *number = h;
                    return nmg_find_fu_of_eu(unassigned_eu);
                }
            } else if (unassigned == 0) {
                // Every face here is placed: the edge is of no more use. The entry that moves
                // into this slot is examined next.
                zu_ptbl_rm(&shared_edges, start);
                continue;
            }
            i++;
        }
        return nullptr;
    }

    // Pass B: the first unassigned face at a junction whose radial neighbour in s (either way)
    // is assigned and has the same faceuse orientation starts a new piece.
    struct faceuse *pass_b() const {
        for (int64_t i = 0; i < shared_edges.count; i++) {
            struct edgeuse *start = (struct edgeuse *)ZU_PTBL_GET(&shared_edges, i);
            struct edgeuse *eu = start;
            do {
                const struct faceuse *fu = face_of_s(eu);
                if (fu && flag_of(fu) == 0) {
                    const struct edgeuse *nbrs[2] = {nmg_prev_radial_eu(eu, s, 0),
                                                     nmg_next_radial_eu(eu, s, 0)};
                    for (const struct edgeuse *nbr : nbrs) {
                        const struct faceuse *nfu = nmg_find_fu_of_eu(nbr);
                        if (nfu && flag_of(nfu) != 0 && nfu->orientation == fu->orientation)
                            return (struct faceuse *)fu;
                    }
                }
                eu = eu->eumate_p->radial_p;
            } while (eu != start && eu != start->eumate_p);
        }
        return nullptr;
    }
};

}  // namespace

bool nmg_fix::shell_is_one_piece(struct shell *s) {
    NMG_CK_SHELL(s);
    if (ZU_LIST_IS_EMPTY(&s->fu_hd)) return false;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME && fu->fumate_p->orientation != OT_SAME) return false;
        if (fu->orientation != OT_SAME) continue;
        int outer = 0;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (is_edge_loop(lu) && lu->orientation == OT_SAME) outer++;
        }
        if (outer > 1) return false;
    }

    struct model *m = nmg_find_model(&s->l.magic);
    NMG_CK_MODEL(m);
    Decomposer d;
    d.s = s;
    d.nflags = m->maxindex;
    d.flags = (int64_t *)zu_calloc((size_t)d.nflags, sizeof(int64_t), "one piece flags");
    zu_ptbl_init(&d.stack, 64, " &stack ");
    zu_ptbl_init(&d.shared_edges, 64, " &shared_edges ");
    d.seed((struct faceuse *)s->fu_hd.forw, 1);
    d.flood(1);
    struct faceuse *missed = nullptr;
    const bool one = d.count_missed(&missed) == 0;
    zu_free(d.flags, "one piece flags");
    zu_ptbl_free(&d.stack);
    zu_ptbl_free(&d.shared_edges);
    return one;
}

int nmg_decompose_shell(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_decompose_shell(s = %p) START\n", (void *)s);

    struct nmgregion *r = s->r_p;
    NMG_CK_REGION(r);
    struct model *m = r->m_p;
    NMG_CK_MODEL(m);

    // A shell without faces is one piece, whatever wires or lone vertex it holds.
    if (ZU_LIST_IS_EMPTY(&s->fu_hd)) return 1;

    // Every face gets one outer loop first, so that a face lies in one piece. Faces made here
    // take new indices, so the flag table is sized afterwards.
    nmg_split_loops_into_faces(&s->l.magic, vlfree, tol);

    Decomposer d;
    d.s = s;
    d.nflags = 2 * m->maxindex;
    d.flags = (int64_t *)zu_calloc((size_t)d.nflags, sizeof(int64_t), "nmg_decompose_shell: flags");
    zu_ptbl_init(&d.stack, 64, " &stack ");
    zu_ptbl_init(&d.shared_edges, 64, " &shared_edges ");

    struct faceuse *first = (struct faceuse *)s->fu_hd.forw;
    NMG_CK_FACEUSE(first);
    if (first->orientation != OT_SAME) {
        first = first->fumate_p;
        NMG_CK_FACEUSE(first);
        if (first->orientation != OT_SAME) zu_bomb("First face in shell has no OT_SAME uses!\n");
    }

    // Phase 1: the piece of the shell's first face.
    d.seed(first, 1);
    d.flood(1);

    auto release = [&d]() {
        zu_free(d.flags, "nmg_decompose_shell: flags");
        zu_ptbl_free(&d.stack);
        zu_ptbl_free(&d.shared_edges);
    };

    struct faceuse *missed = nullptr;
    if (d.count_missed(&missed) == 0) {
        release();
        return 1;
    }

    // Phase 2: place the remaining faces one junction at a time.
    int64_t pieces = 1;
    for (;;) {
        zu_ptbl_reset(&d.stack);
        int64_t *counts = (int64_t *)zu_calloc((size_t)pieces + 1, sizeof(int64_t),
                                               "nmg_decompose_shell: shells_at_edge");
        int64_t number = 0;
        struct faceuse *fu = d.pass_a(pieces, counts, &number);
        if (!fu) fu = d.pass_b();
        if (!fu) fu = missed;
        zu_free(counts, "nmg_decompose_shell: shells_at_edge");

        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        if (d.flag_of(fu) != 0) zu_bomb("nmg_decompose_shell: Missed face wasn't missed???\n");
        if (number == 0) number = ++pieces;
        d.seed(fu, number);
        d.flood(number);

        missed = nullptr;
        if (d.count_missed(&missed) == 0) break;
    }

    // Pieces 2..n move into new shells of the region, their faces glued among themselves.
    for (int64_t k = 2; k <= pieces; k++) {
        struct shell *new_s = nmg_msv(r);
        if (new_s->vu_p) nmg_kvu(new_s->vu_p);

        struct zu_ptbl faces;
        zu_ptbl_init(&faces, 64, "Faces ptbl for nmg_decompose_shell");
        struct faceuse *fu = (struct faceuse *)s->fu_hd.forw;
        while ((struct zu_list *)fu != &s->fu_hd) {
            struct faceuse *next = (struct faceuse *)fu->l.forw;
            // Moving a pair may take the mate from right behind fu: step past it first.
            if (next == fu->fumate_p) next = (struct faceuse *)next->l.forw;
            if (fu->orientation == OT_SAME && d.flag_of(fu) == k) {
                nmg_mv_fu_between_shells(new_s, s, fu);
                zu_ptbl_ins(&faces, fu);
            }
            fu = next;
        }
        if (faces.count > 0)
            nmg_gluefaces((struct faceuse **)faces.buffer, (int)faces.count, vlfree, tol);
        zu_ptbl_free(&faces);
        nmg_shell_a(new_s, tol);
    }

    release();
    nmg_rebound(m, tol);
    if (basic_debug()) zu_log("nmg_decompose_shell END (%zu shells)\n", (size_t)pieces);
    return (int)pieces;
}
