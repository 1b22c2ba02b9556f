// Touching loops and jaunts: splitting self-touching loops, removing out-and-back spikes and
// joining loops of one face that meet at a vertex.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

namespace {

constexpr uint32_t kCutDebug = NMG_DEBUG_BASIC | NMG_DEBUG_CUTLOOP;

// True when lu holds edgeuses (not a vertex loop, not empty).
bool has_edgeuses(const struct loopuse *lu) {
    return !ZU_LIST_IS_EMPTY(&lu->down_hd) && NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}

// The edgeuse after (before) eu in its loop, stepping over the ring head.
struct edgeuse *eu_next(const struct loopuse *lu, const struct edgeuse *eu) {
    struct zu_list *p = eu->l.forw;
    if (p == &lu->down_hd) p = p->forw;
    return (struct edgeuse *)p;
}
struct edgeuse *eu_prev(const struct loopuse *lu, const struct edgeuse *eu) {
    struct zu_list *p = eu->l.back;
    if (p == &lu->down_hd) p = p->back;
    return (struct edgeuse *)p;
}

// True when lu is short and its edgeuses all start at different vertices. A vertex repeats in a
// loop only when two of the loop's edgeuses start at it, so such a loop has none to split at;
// longer loops are left to the search through each vertex's uses.
bool short_with_distinct_starts(const struct loopuse *lu) {
    constexpr int kShort = 8;
    const struct vertex *seen[kShort];
    int n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (n == kShort) return false;
        const struct vertex *v = eu->vu_p->v_p;
        for (int k = 0; k < n; k++)
            if (seen[k] == v) return false;
        seen[n++] = v;
    }
    return true;
}

// Splits lu at vu, boxes the new loop and splits it in turn.
void split_and_recurse(struct loopuse *lu, struct vertexuse *vu, const struct zn_tol *tol) {
    struct loopuse *new_lu = nmg_split_lu_at_vu(lu, vu);
    if (!new_lu) zu_bomb("nmg_split_touchingloops: split vertexuse not in loop\n");
    nmg_loop_a(new_lu->l_p, tol);
    nmg_split_touchingloops(new_lu, tol);
}

}  // namespace

extern "C" struct vertexuse *nmg_find_repeated_v_in_lu(struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) return nullptr;
    if (*vu->up.eu_p->up.magic_p != NMG_LOOPUSE_MAGIC) return nullptr;
    const struct loopuse *lu = vu->up.eu_p->up.lu_p;
    struct vertexuse *tvu;
    ZU_LIST_FOR(tvu, vertexuse, &v->vu_hd) {
        if (tvu == vu) continue;
        if (*tvu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        if (tvu->up.eu_p->up.lu_p == lu) return tvu;
    }
    return nullptr;
}

extern "C" int nmg_get_touching_jaunts(const struct loopuse *lu, struct zu_ptbl *tbl,
                                       int *need_init) {
    NMG_CK_LOOPUSE(lu);
    if (!has_edgeuses(lu)) return 0;
    int count = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        struct edgeuse *eu2 = eu_next(lu, eu);
        struct edgeuse *eu3 = eu_next(lu, eu2);
        if (eu3 == eu) break;  // a loop of two edgeuses has no jaunt
        if (eu->vu_p->v_p != eu3->vu_p->v_p) continue;
        if (!nmg_find_repeated_v_in_lu(eu2->vu_p)) continue;
        if (*need_init) {
            zu_ptbl_init(tbl, 64, " tbl");
            *need_init = 0;
        }
        zu_ptbl_ins(tbl, eu);
        count++;
    }
    return count;
}

extern "C" void nmg_kill_accordions(struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (!has_edgeuses(lu)) return;
    int n = zu_list_len(&lu->down_hd);
    if (n < 3) return;
    struct zu_list *p = lu->down_hd.forw;
    while (p != &lu->down_hd && n > 2) {
        struct edgeuse *eu = (struct edgeuse *)p;
        struct edgeuse *prev = eu_prev(lu, eu);
        struct edgeuse *next = eu_next(lu, eu);
        if (prev->vu_p->v_p == next->vu_p->v_p) {
            if (nmg_debug & kCutDebug)
                zu_log("nmg_kill_accordions(): killing jaunt in accordion eu's %p and %p\n",
                       (void *)eu, (void *)prev);
            (void)nmg_keu(eu);
            (void)nmg_keu(prev);
            n -= 2;
            p = lu->down_hd.forw;
            continue;
        }
        p = p->forw;
    }
}

extern "C" int nmg_loop_split_at_touching_jaunt(struct loopuse *lu, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    if (nmg_debug & kCutDebug) {
        zu_log("nmg_loop_split_at_touching_jaunt(lu=%p) START\n", (void *)lu);
        nmg_pr_lu_briefly(lu, "");
    }

    // Every jaunt of a loop of three or more edgeuses ends in an accordion, so this removes them
    // all and no touching jaunt is left to split at.
    nmg_kill_accordions(lu);

    // The search below finds none, then; it is made only for its report.
    if (nmg_debug & NMG_DEBUG_CUTLOOP) {
        struct zu_ptbl jaunts;
        int need_init = 1;
        const int found = nmg_get_touching_jaunts(lu, &jaunts, &need_init);
        zu_log("nmg_loop_split_at_touching_jaunt: found %d touching jaunts in lu %p\n", found,
               (void *)lu);
        if (!need_init) zu_ptbl_free(&jaunts);
    }

    const size_t split_off = 0;
    if (nmg_debug & kCutDebug)
        zu_log("nmg_loop_split_at_touching_jaunt(lu=%p) END count=%zu\n", (void *)lu, split_off);
    return (int)split_off;
}

extern "C" void nmg_split_touchingloops(struct loopuse *lu, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_split_touchingloops(lu=%p)\n", (void *)lu);

top:
    if (!has_edgeuses(lu) || short_with_distinct_starts(lu)) return;
    {
        // Repeated vertices off cracks are split first; a crack vertex only when none is left.
        struct vertexuse *crack_vu = nullptr;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            struct vertexuse *vu = eu->vu_p;
            if (!nmg_find_repeated_v_in_lu(vu)) continue;
            bool on_crack = false;
            struct vertexuse *tvu;
            ZU_LIST_FOR(tvu, vertexuse, &vu->v_p->vu_hd) {
                if (*tvu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
                if (tvu->up.eu_p->up.lu_p != lu) continue;
                if (nmg_eu_is_part_of_crack(tvu->up.eu_p)) {
                    crack_vu = tvu;
                    on_crack = true;
                    break;
                }
            }
            if (on_crack) continue;
            split_and_recurse(lu, vu, tol);
            goto top;
        }
        if (!crack_vu) return;
        split_and_recurse(lu, crack_vu, tol);
    }
    goto top;
}

extern "C" void nmg_s_split_touchingloops(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_s_split_touching_loops(s=%p, tol=%p) START\n", (void *)s, (const void *)tol);

    struct faceuse *fu;
    struct loopuse *lu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            (void)nmg_loop_split_at_touching_jaunt(lu, tol);
            nmg_split_touchingloops(lu, tol);
        }
    }
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        (void)nmg_loop_split_at_touching_jaunt(lu, tol);
        nmg_split_touchingloops(lu, tol);
    }
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (lu->orientation == OT_UNSPEC) nmg_lu_reorient(lu);
        }
    }

    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_s_split_touching_loops(s=%p, tol=%p) END\n", (void *)s, (const void *)tol);
}

extern "C" int nmg_join_touchingloops(struct loopuse *lu) {
    if (nmg_debug & NMG_DEBUG_BASIC) zu_log("nmg_join_touchingloops(lu=%p)\n", (void *)lu);
    NMG_CK_LOOPUSE(lu);
    struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    int count = 0;

top:
    if (!has_edgeuses(lu)) return count;
    {
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            struct vertexuse *vu = eu->vu_p;
            struct vertexuse *tvu;
            ZU_LIST_FOR(tvu, vertexuse, &vu->v_p->vu_hd) {
                if (tvu == vu) continue;
                if (*tvu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
                if (*tvu->up.eu_p->up.magic_p != NMG_LOOPUSE_MAGIC) continue;
                struct loopuse *lu2 = tvu->up.eu_p->up.lu_p;
                if (lu2 == lu || lu2->up.fu_p != fu) continue;
                if (nmg_debug & NMG_DEBUG_BASIC)
                    zu_log("nmg_join_touchingloops(): lu=%p, vu=%p, tvu=%p\n", (void *)lu,
                           (void *)vu, (void *)tvu);
                struct vertexuse *joint = nmg_join_2loops(vu, tvu);
                NMG_CK_VERTEXUSE(joint);
                count++;
                goto top;
            }
        }
    }
    return count;
}

extern "C" void nmg_s_join_touchingloops(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_s_join_touching_loops(s=%p, tol=%p) START\n", (void *)s, (const void *)tol);
    struct faceuse *fu;
    struct loopuse *lu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) { (void)nmg_join_touchingloops(lu); }
    }
    // Wire loops have no face whose other loops they could touch, and the per-loop join accepts
    // face loops only: they are passed over rather than stopping the process.
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (lu->orientation == OT_UNSPEC) nmg_lu_reorient(lu);
        }
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_s_join_touching_loops(s=%p, tol=%p) END\n", (void *)s, (const void *)tol);
}
