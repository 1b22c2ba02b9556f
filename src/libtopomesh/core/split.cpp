// Splitting and breaking NMG edges: one edgeuse pair at a time, a whole radial edge, a break that
// keeps the line on both halves (optionally merged with edges already joining the same vertices),
// two edges at one new vertex, and zero-length edges inserted into loops.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_split.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>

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

// Puts eu's pair onto edge geometry g, a line or a curve; a use already on g is left alone.
// Lines go through nmg_use_edge_g; curves (which it does not take) are attached here, so that a
// shared split of a curved edge keeps the curve on both halves instead of stopping the process.
void pair_use_geometry(struct edgeuse *eu, uint32_t *g) {
    if (!g) return;
    if (*g == NMG_EDGE_G_LSEG_MAGIC) {
        (void)nmg_use_edge_g(eu, g);
        return;
    }
    NMG_CK_EDGE_G_CNURB(g);
    struct edge_g_cnurb *cg = (struct edge_g_cnurb *)g;
    struct edgeuse *pair[2] = {eu, eu->eumate_p};
    for (struct edgeuse *u : pair) {
        if (u->g.magic_p == g) continue;
        if (u->g.magic_p) {
            zu_list_dequeue(&u->l2);
            zu_list_init_magic(&u->l2, NMG_EDGEUSE2_MAGIC);
            (void)nmg_keg(u);
        }
        zu_list_insert(&cg->eu_hd2, &u->l2);
        u->l2.magic = NMG_EDGEUSE2_MAGIC;
        u->g.magic_p = g;
    }
}

// The shell that eu belongs to (directly, or through its loop and face).
struct shell *shell_of_eu(const struct edgeuse *eu) {
    struct shell *s = nmg_find_s_of_eu(eu);
    NMG_CK_SHELL(s);
    return s;
}

// Fatal when a link of eu is missing or its vertexuses do not point back at it.
void check_split_piece(const struct edgeuse *eu) {
    if (!eu->l.forw || !eu->l.back || !eu->eumate_p || !eu->radial_p || !eu->e_p || !eu->vu_p ||
        !eu->up.magic_p) {
        zu_log("in %s at %d, Bad edgeuse member pointer\n", __FILE__, __LINE__);
        nmg_pr_eu(eu, nullptr);
        zu_bomb("NULL pointer\n");
    }
    if (eu->vu_p->up.eu_p != eu || eu->eumate_p->vu_p->up.eu_p != eu->eumate_p) {
        zu_log("in %s at %d, edgeuse lost vertexuse\n", __FILE__, __LINE__);
        zu_bomb("bye");
    }
}

}  // namespace

struct edgeuse *nmg_eusplit(struct vertex *v, struct edgeuse *oldeu, int share) {
    NMG_CK_EDGEUSE(oldeu);
    if (v) NMG_CK_VERTEX(v);
    struct edgeuse *oldeumate = oldeu->eumate_p;
    NMG_CK_EDGEUSE(oldeumate);

    // Only this pair is split: other uses of the edge stay on it.
    if (oldeu->radial_p != oldeumate) nmg_unglueedge(oldeu);

    struct edgeuse *new_eu;
    struct edgeuse *eu2;
    switch (up_magic(oldeu->up.magic_p)) {
        case NMG_SHELL_MAGIC: {
            struct shell *s = oldeu->up.s_p;
            NMG_CK_SHELL(s);
            new_eu = nmg_me(v, start_of(oldeumate), s);
            eu2 = new_eu->eumate_p;
            nmg_movevu(oldeumate->vu_p, start_of(new_eu));

            // Wire list order: oldeu, its mate, new_eu, new_eu's mate.
            zu_list_dequeue(&oldeumate->l);
            zu_list_append(&oldeu->l, &oldeumate->l);
            zu_list_dequeue(&new_eu->l);
            zu_list_append(&oldeumate->l, &new_eu->l);
            zu_list_dequeue(&eu2->l);
            zu_list_append(&new_eu->l, &eu2->l);

            if (share) pair_use_geometry(new_eu, oldeu->g.magic_p);
            break;
        }
        case NMG_LOOPUSE_MAGIC: {
            struct loopuse *lu = oldeu->up.lu_p;
            NMG_CK_LOOPUSE(lu);
            struct shell *s;
            switch (up_magic(lu->up.magic_p)) {
                case NMG_SHELL_MAGIC:
                    s = lu->up.s_p;
                    break;
                case NMG_FACEUSE_MAGIC:
                    s = lu->up.fu_p->s_p;
                    break;
                default:
                    zu_bomb("nmg_eusplit() bad lu->up\n");
            }
            NMG_CK_SHELL(s);

            // A zero-length pair whose two uses start at one vertex.
            if (v) {
                new_eu = nmg_me(v, v, s);
                eu2 = new_eu->eumate_p;
            } else {
                new_eu = nmg_me(nullptr, nullptr, s);
                eu2 = new_eu->eumate_p;
                nmg_movevu(eu2->vu_p, start_of(new_eu));
            }

            // Into the two loops, each after the use it follows.
            zu_list_dequeue(&new_eu->l);
            zu_list_dequeue(&eu2->l);
            zu_list_append(&oldeu->l, &new_eu->l);
            zu_list_append(&oldeumate->l, &eu2->l);
            new_eu->up.magic_p = oldeu->up.magic_p;
            new_eu->orientation = oldeu->orientation;
            eu2->up.magic_p = oldeumate->up.magic_p;
            eu2->orientation = oldeumate->orientation;

            // Exchange the mates: oldeu pairs with eu2 on the old edge, oldeumate with new_eu on
            // the new one.
            struct edge *old_e = oldeu->e_p;
            struct edge *new_e = new_eu->e_p;
            NMG_CK_EDGE(old_e);
            NMG_CK_EDGE(new_e);
            new_eu->eumate_p = oldeumate;
            new_eu->radial_p = oldeumate;
            oldeumate->eumate_p = new_eu;
            oldeumate->radial_p = new_eu;
            eu2->eumate_p = oldeu;
            eu2->radial_p = oldeu;
            oldeu->eumate_p = eu2;
            oldeu->radial_p = eu2;
            oldeumate->e_p = new_e;
            new_e->eu_p = oldeumate;
            eu2->e_p = old_e;
            old_e->eu_p = eu2;

            if (share) {
                pair_use_geometry(new_eu, oldeu->g.magic_p);
                pair_use_geometry(eu2, oldeumate->g.magic_p);
            } else {
                uint32_t *g = oldeu->g.magic_p;
                if (oldeumate->g.magic_p) {
                    zu_list_dequeue(&oldeumate->l2);
                    zu_list_init_magic(&oldeumate->l2, NMG_EDGEUSE2_MAGIC);
                    (void)nmg_keg(oldeumate);
                }
                pair_use_geometry(eu2, g);
            }
            if (oldeu->g.magic_p != oldeu->eumate_p->g.magic_p)
                zu_bomb("nmg_eusplit() unshared geom\n");
            break;
        }
        default:
            zu_log("nmg_eusplit() in %s at %d invalid edgeuse parent\n", __FILE__, __LINE__);
            zu_bomb("nmg_eusplit\n");
    }

    if (basic_debug())
        zu_log("nmg_eusplit(v=%p, eu=%p, share=%d) new_eu=%p, mate=%p\n", (void *)v, (void *)oldeu,
               share, (void *)new_eu, (void *)new_eu->eumate_p);
    return new_eu;
}

struct edgeuse *nmg_esplit(struct vertex *v, struct edgeuse *eu, int share) {
    NMG_CK_EDGEUSE(eu);
    struct edge *e = eu->e_p;
    NMG_CK_EDGE(e);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_EDGEUSE(eu->eumate_p);
    NMG_CK_VERTEXUSE(eu->eumate_p->vu_p);
    struct vertex *vA = start_of(eu);
    struct vertex *vB = end_of(eu);
    NMG_CK_VERTEX(vA);
    NMG_CK_VERTEX(vB);
    if (v && (v == vA || v == vB)) {
        zu_log("WARNING: nmg_esplit(v=%p) vertex is already an edge vertex\n", (void *)v);
        zu_bomb("nmg_esplit() new vertex is already an edge vertex\n");
    }

    // Each pass takes one use pair off e and splits it; the pieces are joined with those of the
    // previous pass, so that one edge holds every piece from vA to v and another every piece
    // from v to vB.
    struct edgeuse *neu1 = nullptr;
    struct edgeuse *neu2 = nullptr;
    bool last;
    do {
        struct edgeuse *teuX = eu->radial_p;
        NMG_CK_EDGEUSE(teuX);
        struct edgeuse *P = nmg_eusplit(v, teuX, share);
        check_split_piece(teuX);
        check_split_piece(P);
        if (!v) v = start_of(P);
        last = (teuX->e_p == e || P->e_p == e);

        if (start_of(teuX) == vA) {
            if (neu1) {
                nmg_je(neu1, teuX);
                nmg_je(neu2, P);
            }
            neu1 = teuX->eumate_p;
            neu2 = P->eumate_p;
        } else if (start_of(teuX) == vB) {
            if (neu1) {
                nmg_je(neu2, teuX);
                nmg_je(neu1, P);
            }
            neu2 = teuX->eumate_p;
            neu1 = P->eumate_p;
        } else {
            zu_log("nmg_esplit(v=%p, e=%p)\n", (void *)v, (void *)e);
            zu_log("nmg_esplit: teuX->vu_p->v_p=%p, vA=%p, vB=%p\n", (void *)start_of(teuX),
                   (void *)vA, (void *)vB);
            zu_bomb("nmg_esplit() teuX->vu_p->v_p is neither vA nor vB\n");
        }
    } while (!last);

    if (start_of(neu2) == v && end_of(neu2) == vB) {
        if (basic_debug())
            zu_log("nmg_esplit(v=%p, eu=%p, share=%d) neu2=%p\n", (void *)v, (void *)eu, share,
                   (void *)neu2);
        return neu2;
    }
    if (start_of(neu1) == v && end_of(neu1) == vB) {
        if (basic_debug())
            zu_log("nmg_esplit(v=%p, eu=%p, share=%d) neu1=%p\n", (void *)v, (void *)eu, share,
                   (void *)neu1);
        return neu1;
    }
    zu_bomb("nmg_esplit() unable to find eu starting at new v\n");
}

struct edgeuse *nmg_ebreak(struct vertex *v, struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    if (eu->g.magic_p) NMG_CK_EDGE_G_LSEG(eu->g.magic_p);
    const bool wire = up_magic(eu->up.magic_p) == NMG_SHELL_MAGIC;

    struct edgeuse *new_eu = nmg_esplit(v, eu, 1);

    // Splitting a wire edge hands back eu itself, now running from v to its old end, while the
    // span from the old start to v becomes a new wire pair: that is the answer for wires. For
    // loop edges the two halves must be separate edges.
    if (!wire && eu->e_p == new_eu->e_p) zu_bomb("nmb_ebreak() same edges?\n");

    if (basic_debug())
        zu_log("nmg_ebreak(v=%p, eu=%p) new_eu=%p\n", (void *)v, (void *)eu, (void *)new_eu);
    return new_eu;
}

struct edgeuse *nmg_ebreaker(struct vertex *v, struct edgeuse *eu, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_TOL(tol);
    struct edgeuse *new_eu = nmg_ebreak(v, eu);

    if (v) {
        struct edgeuse *oeu;
        while ((oeu = nmg_find_e(start_of(eu), end_of(eu), nullptr, eu->e_p)) != nullptr) {
            if (basic_debug())
                zu_log("nmg_ebreaker() joining eu=%p to oeu=%p\n", (void *)eu, (void *)oeu);
            nmg_radial_join_eu(eu, oeu, tol);
        }
        while ((oeu = nmg_find_e(start_of(new_eu), end_of(new_eu), nullptr, new_eu->e_p)) !=
               nullptr) {
            if (basic_debug())
                zu_log("nmg_ebreaker() joining new_eu=%p to oeu=%p\n", (void *)new_eu, (void *)oeu);
            nmg_radial_join_eu(new_eu, oeu, tol);
        }
        (void)nmg_check_radial(eu, tol);
        (void)nmg_check_radial(new_eu, tol);
    }

    if (basic_debug())
        zu_log("nmg_ebreaker(v=%p, eu=%p) new_eu=%p\n", (void *)v, (void *)eu, (void *)new_eu);
    return new_eu;
}

struct vertex *nmg_e2break(struct edgeuse *eu1, struct edgeuse *eu2) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct vertex *v = start_of(nmg_ebreak(nullptr, eu1));
    (void)nmg_ebreak(v, eu2);
    if (basic_debug())
        zu_log("nmg_e2break(eu1=%p, eu2=%p) v=%p\n", (void *)eu1, (void *)eu2, (void *)v);
    return v;
}

struct edgeuse *nmg_eins(struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *eumate = eu->eumate_p;
    NMG_CK_EDGEUSE(eumate);
    struct shell *s = shell_of_eu(eu);

    struct edgeuse *eu1 = nmg_me(start_of(eu), start_of(eu), s);
    struct edgeuse *eu1mate = eu1->eumate_p;

    if (up_magic(eu->up.magic_p) != NMG_LOOPUSE_MAGIC)
        zu_bomb("nmg_eins() Cannot yet insert null edge in shell\n");

    zu_list_dequeue(&eu1->l);
    zu_list_dequeue(&eu1mate->l);
    zu_list_insert(&eu->l, &eu1->l);
    zu_list_append(&eumate->l, &eu1mate->l);
    eu1->up.magic_p = eu->up.magic_p;
    eu1mate->up.magic_p = eumate->up.magic_p;

    if (basic_debug()) zu_log("nmg_eins(eu=%p) eu1=%p\n", (void *)eu, (void *)eu1);
    return eu1;
}
