// Taking a break out of an NMG edge: when the vertex between an edge and the next edge of its
// loop serves nothing but those two edges (on one line), every use of the first edge is extended
// over the second and the second edge is killed. Every refusal is decided before anything moves.
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_split.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>

#include "core/list_private.h"

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

uint32_t up_magic(const uint32_t *p) {
    if (!p || ((uintptr_t)p & 7) != 0) return 0;
    return *p;
}

struct vertex *start_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
struct vertex *end_of(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}
bool runs(const struct edgeuse *eu, const struct vertex *from, const struct vertex *to) {
    return start_of(eu) == from && end_of(eu) == to;
}

// The edgeuse after eu in its loop (or wire list), the list head skipped.
struct edgeuse *next_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.forw;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->forw;
    struct edgeuse *n = (struct edgeuse *)p;
    NMG_CK_EDGEUSE(n);
    return n;
}

int finish(const struct edgeuse *eu, const struct vertex *vb, int ret) {
    if (basic_debug())
        zu_log("nmg_unbreak_edge(eu=%p, vb=%p) ret = %d\n", (const void *)eu, (const void *)vb,
               ret);
    return ret;
}

// Logs the two vertices of a use that went wrong during the merge, prints it and stops.
[[noreturn]] void merge_fault(const char *what, const struct edgeuse *eu, const char *bomb_msg) {
    zu_log(what, (void *)start_of(eu), (void *)end_of(eu));
    nmg_pr_eu_briefly(eu, nullptr);
    zu_bomb(bomb_msg);
}

const fastf_t kNoPoint[3] = {0, 0, 0};
const fastf_t *point_of(const struct vertex *v) {
    return v->vg_p ? v->vg_p->coord : kNoPoint;
}

// The checks and the merge shared by both forms; `safe` selects nmg_unbreak_edge's rules.
int unbreak(struct edgeuse *eu, bool safe) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE(eu->e_p);
    struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);

    uint32_t *eg = eu->g.magic_p;
    if (eg != mate->g.magic_p) {
        if (safe) zu_bomb("nmg_unbreak_edge() eu and mate don't share geometry\n");
        return finish(eu, nullptr, -10);
    }
    if (!eg) {
        if (safe) zu_log("nmg_unbreak_edge: no geometry for edge1 %p\n", (void *)eu->e_p);
        return finish(eu, nullptr, -1);
    }
    NMG_CK_EDGE_G_LSEG(eg);
    struct edge_g_lseg *lseg = (struct edge_g_lseg *)eg;
    if (safe && !nmgcore::list_has_at_least(&lseg->eu_hd2, 4)) return finish(eu, nullptr, -2);

    struct shell *s = nmg_find_s_of_eu(eu);
    NMG_CK_SHELL(s);

    struct edgeuse *eu2 = next_eu(eu);
    struct vertex *va = start_of(eu);
    struct vertex *vb = end_of(eu);
    struct vertex *vc = end_of(eu2);
    NMG_CK_VERTEX(va);
    NMG_CK_VERTEX(vb);
    NMG_CK_VERTEX(vc);

    if (eu2->g.magic_p != eg) {
        zu_log("nmg_unbreak_edge: second eu geometry %p does not match geometry %p of edge1 %p\n",
               (void *)eu2->g.magic_p, (void *)eg, (void *)eu->e_p);
        return finish(eu, nullptr, -3);
    }

    // The middle vertex may serve only edgeuses on this line and Boolean placeholder loops.
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &vb->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        if (up_magic(vu->up.magic_p) == NMG_EDGEUSE_MAGIC) {
            if (!safe && nmg_find_s_of_vu(vu) != s) continue;
            if (vu->up.eu_p->g.magic_p != eg) return finish(eu, vb, -5);
        } else if (up_magic(vu->up.magic_p) != NMG_LOOPUSE_MAGIC ||
                   vu->up.lu_p->orientation != OT_BOOLPLACE) {
            return finish(eu, vb, -4);
        }
    }

    const struct edgeuse *r = eu;
    do {
        if (!runs(r, va, vb)) return finish(eu, vb, -6);
        if (!runs(next_eu(r), vb, vc)) return finish(eu, vb, -7);
        r = r->eumate_p->radial_p;
    } while (r != eu);
    r = eu2;
    do {
        if (!runs(r, vb, vc)) return finish(eu, vb, -8);
        r = r->eumate_p->radial_p;
    } while (r != eu2);

    if (basic_debug()) {
        zu_log("nmg_unbreak_edge va=%p, vb=%p, vc=%p\n", (void *)va, (void *)vb, (void *)vc);
        const fastf_t *a = point_of(va), *b = point_of(vb), *c = point_of(vc);
        zu_log("nmg_unbreak_edge A:(%g, %g, %g), B:(%g, %g, %g), C:(%g, %g, %g)\n", a[0], a[1],
               a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
    }
    if (va == vc) return finish(eu, vb, -9);

    // Extend every use of the first edge (in eu's direction, with its mate) over the second.
    struct edgeuse *eu1 = eu;
    do {
        if (!runs(eu1, va, vb))
            merge_fault("nmg_unbreak_edge: eu1 does not got to/from correct vertices, %p, %p\n",
                        eu1, "nmg_unbreak_edge 1\n");
        struct edgeuse *next = next_eu(eu1);
        if (next->g.magic_p != eg) zu_bomb("nmg_unbreak_edge:  eu2 geometry is wrong\n");
        if (!runs(next, vb, vc))
            merge_fault(
                "nmg_unbreak_edge: about to kill eu2, but does not got to/from correct vertices, "
                "%p, %p\n",
                next, "nmg_unbreak_edge 3\n");
        nmg_movevu(eu1->eumate_p->vu_p, vc);
        if (!runs(eu1, va, vc))
            merge_fault(
                "nmg_unbreak_edge: extended eu1 does not got to/from correct vertices, %p, %p\n",
                eu1, "nmg_unbreak_edge 2\n");
        if (next_eu(eu1) != next) zu_bomb("nmg_unbreak_edge eu2 unexpected altered\n");
        if (nmg_keu(next)) zu_bomb("nmg_unbreak_edge: edgeuse parent is now empty!!\n");
        if (!runs(eu1, va, vc))
            merge_fault(
                "nmg_unbreak_edge: unbroken eu1 (after eu2 killed) does not got to/from correct "
                "vertices, %p, "
                "%p\n",
                eu1, "nmg_unbreak_edge 4\n");
        eu1 = eu1->eumate_p->radial_p;
    } while (eu1 != eu);

    return finish(eu, vb, 0);
}

}  // namespace

int nmg_unbreak_edge(struct edgeuse *eu) {
    return unbreak(eu, true);
}

int nmg_unbreak_shell_edge_unsafe(struct edgeuse *eu) {
    return unbreak(eu, false);
}
