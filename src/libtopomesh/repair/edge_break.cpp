// Breaking edges at vertices that lie on them, merging split edges back into one, splitting loop
// edges where the loop crosses itself, and removing vertices that only join two collinear edges.
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_visit.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <vector>

#include "core/clean_private.h"
#include "core/index_marks_private.h"
#include "core/list_private.h"
#include "core/walk_private.h"

using namespace nmg_clean;

namespace {

constexpr fastf_t kTiny = 1.0e-77;

const fastf_t *pnt(const struct vertex *v) {
    return v->vg_p ? v->vg_p->coord : nullptr;
}

bool near_end(fastf_t t) {
    return NEAR_ZERO(t, kTiny) || NEAR_EQUAL(t, 1.0, kTiny);
}

struct UnbreakState {
    nmgcore::IndexMarks *flags;
    int count;
};

void nmg_unbreak_handler(uint32_t *eup, void *state_p, int /*after*/, struct zu_list * /*vlfree*/) {
    struct edgeuse *eu = (struct edgeuse *)eup;
    NMG_CK_EDGEUSE(eu);
    UnbreakState *state = static_cast<UnbreakState *>(state_p);
    if (eu->index < 0 || eu->index >= state->flags->size()) return;
    if (state->flags->test_and_set(eu->index)) return;

    uint32_t *eg = eu->g.magic_p;
    if (!eg) {
        zu_log("nmg_unbreak_handler: no geometry for edge %p\n", (void *)eu->e_p);
        return;
    }
    NMG_CK_EDGE_G_EITHER(eg);
    // Only straight edges can be merged back into one line.
    if (*eg != NMG_EDGE_G_LSEG_MAGIC) return;
    // A split edge's two pieces share one geometry through their four uses.
    if (!nmgcore::list_has_at_least(&((struct edge_g_lseg *)eg)->eu_hd2, 4)) return;
    if (succ_eu(eu)->g.magic_p != eg) return;
    if (nmg_unbreak_edge(eu) == 0) state->count++;
}

// Splits the edge of eu at a new vertex placed at pt; returns the new vertex.
struct vertex *split_at_point(struct edgeuse *eu, const point_t pt, const struct zn_tol *tol) {
    struct edgeuse *new_eu = nmg_ebreaker(nullptr, eu, tol);
    struct vertex *v = start_of(new_eu);
    nmg_vertex_gv(v, pt);
    return v;
}

// The first pair of edgeuses of the loop (i before j) that meet away from their shared ends gets
// split there; true when something was split.
bool split_first_crossing(struct loopuse *lu, const struct zn_tol *tol) {
    std::vector<struct edgeuse *> eus;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) eus.push_back(eu);

    const size_t n = eus.size();
    for (size_t i = 0; i < n; i++) {
        struct edgeuse *eu_i = eus[i];
        const fastf_t *pi0 = pnt(start_of(eu_i)), *pi1 = pnt(end_of(eu_i));
        if (!pi0 || !pi1) continue;
        vect_t d;
        VSUB2(d, pi1, pi0);
        // A zero-length edge has no line to cross.
        if (MAGSQ(d) <= tol->dist_sq) continue;
        for (size_t j = i + 1; j < n; j++) {
            struct edgeuse *eu_j = eus[j];
            const fastf_t *pj0 = pnt(start_of(eu_j)), *pj1 = pnt(end_of(eu_j));
            if (!pj0 || !pj1) continue;
            vect_t e;
            VSUB2(e, pj1, pj0);
            if (MAGSQ(e) <= tol->dist_sq) continue;

            fastf_t dist[2];
            const int code = zg_isect_lseg3_lseg3(dist, pi0, d, pj0, e, tol);
            if (code < 0) continue;
            if (code == 1) {
                const fastf_t t = dist[0], u = dist[1];
                const bool split_i = !near_end(t);
                const bool split_j = !near_end(u);
                if (!split_i && !split_j) continue;
                // Both edges are split at one vertex so that the loop touches itself there; an
                // end of one edge lying inside the other splits the other at that very vertex.
                struct vertex *v = nullptr;
                if (split_i && split_j) {
                    point_t pt;
                    VJOIN1(pt, pi0, t, d);
                    v = split_at_point(eu_i, pt, tol);
                    (void)nmg_ebreaker(v, eu_j, tol);
                } else if (split_i) {
                    v = NEAR_ZERO(u, kTiny) ? start_of(eu_j) : end_of(eu_j);
                    if (v == start_of(eu_i) || v == end_of(eu_i)) continue;
                    (void)nmg_ebreaker(v, eu_i, tol);
                } else {
                    v = NEAR_ZERO(t, kTiny) ? start_of(eu_i) : end_of(eu_i);
                    if (v == start_of(eu_j) || v == end_of(eu_j)) continue;
                    (void)nmg_ebreaker(v, eu_j, tol);
                }
                return true;
            }
            // Collinear overlap: dist[0] and dist[1] place the ends of segment j along segment i;
            // edge i is split at those vertices of j that lie inside it, nearer one first.
            struct vertex *vj[2] = {start_of(eu_j), end_of(eu_j)};
            int order[2] = {0, 1};
            if (dist[1] < dist[0]) {
                order[0] = 1;
                order[1] = 0;
            }
            bool split = false;
            struct edgeuse *piece = eu_i;
            for (int k : order) {
                const fastf_t t = dist[k];
                if (!(t > 0.0) || !(t < 1.0) || near_end(t)) continue;
                struct vertex *v = vj[k];
                if (v == start_of(piece) || v == end_of(piece)) continue;
                piece = nmg_ebreaker(v, piece, tol);
                split = true;
            }
            if (split) return true;
        }
    }
    return false;
}

// True when every use of vertex b lies in shell s and every edgeuse use is on edge e1 or e2.
bool used_only_by(const struct vertex *b, const struct shell *s, const struct edge *e1,
                  const struct edge *e2) {
    // The edges first: they are read from the use itself, and at an ordinary vertex of a mesh
    // they settle the answer before any use is followed up to its shell.
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &b->vu_hd) {
        if (up_magic(vu->up.magic_p) == NMG_EDGEUSE_MAGIC) {
            const struct edge *e = vu->up.eu_p->e_p;
            if (e != e1 && e != e2) return false;
        }
    }
    ZU_LIST_FOR(vu, vertexuse, &b->vu_hd) {
        if (nmg_find_s_of_vu(vu) != s) return false;
    }
    return true;
}

}  // namespace

int nmg_break_long_edges(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_break_long_edges(s = %p)\n", (void *)s);

    int splits = 0;
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                struct vertex *va = start_of(eu);
                if (!va->vg_p) continue;
                struct vertexuse *vu;
                ZU_LIST_FOR(vu, vertexuse, &va->vu_hd) {
                    if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
                    struct edgeuse *eu2 = vu->up.eu_p;
                    if (eu2 == eu) continue;
                    struct vertex *vb = end_of(eu);
                    struct vertex *vc = end_of(eu2);
                    if (vc == vb || !vb->vg_p || !vc->vg_p) continue;
                    fastf_t *a = va->vg_p->coord, *b = vb->vg_p->coord, *c = vc->vg_p->coord;
                    if (!zg_3pnts_collinear(a, b, c, tol)) continue;

                    vect_t ab, ac;
                    VSUB2(ab, b, a);
                    VSUB2(ac, c, a);
                    if (MAGSQ(ab) > MAGSQ(ac) && VDOT(ab, ac) > 0.0) {
                        if (basic_debug())
                            zu_log("Breaking edge from (%f %f %f) to (%f %f %f) at (%f %f %f)\n",
                                   a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
                        (void)nmg_ebreak(vc, eu);
                        splits++;
                    } else if (basic_debug()) {
                        zu_log("Not splitting collinear edges %p and %p:\n", (void *)eu,
                               (void *)eu2);
                        zu_log("\t(%f %f %f) -> (%f %f %f)\n", a[0], a[1], a[2], b[0], b[1], b[2]);
                        zu_log("\t(%f %f %f) -> (%f %f %f)\n", a[0], a[1], a[2], c[0], c[1], c[2]);
                    }
                }
            }
        }
    }
    return splits;
}

int nmg_unbreak_region_edges(uint32_t *magic_p, struct zu_list *vlfree) {
    if (basic_debug()) zu_log("nmg_unbreak_region_edges(magic_p = %p)\n", (void *)magic_p);
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    // Two flags per index of the model, taken from reusable mark storage: only the edgeuses that
    // the walk meets are touched.
    nmgcore::IndexMarks flags(m->maxindex * 2);

    UnbreakState state{&flags, 0};
    // The handler sees the edgeuses in the order of the structure walk; the direct walk over
    // uses keeps that order (and, like the walk, takes each edgeuse's successor only after the
    // handler is done with it) without visiting the rest.
    const bool walked = nmgcore::walk_edgeuses(magic_p, [&](struct edgeuse *eu) {
        nmg_unbreak_handler(reinterpret_cast<uint32_t *>(eu), &state, 0, vlfree);
    });
    if (walked) return state.count;
    struct nmg_visit_table htab = {};
    htab.before_edgeuse = nmg_unbreak_handler;
    nmg_visit(magic_p, &htab, &state, vlfree);
    return state.count;
}

int nmg_break_edge_at_verts(struct edge *e, struct zu_ptbl *verts, const struct zn_tol *tol) {
    NMG_CK_EDGE(e);
    NMG_CK_TOL(tol);
    int splits = 0;
    struct zu_ptbl edges;
    zu_ptbl_init(&edges, 64, " &edges");
    zu_ptbl_ins(&edges, e);

    while (edges.count > 0) {
        struct edge *cur = (struct edge *)ZU_PTBL_GET(&edges, edges.count - 1);
        zu_ptbl_trunc(&edges, edges.count - 1);
        NMG_CK_EDGE(cur);
        struct edgeuse *eu = cur->eu_p;
        NMG_CK_EDGEUSE(eu);
        struct vertex *va = start_of(eu), *vb = end_of(eu);
        if (!va->vg_p || !vb->vg_p) continue;

        for (int64_t i = 0; i < verts->count; i++) {
            struct vertex *v = (struct vertex *)ZU_PTBL_GET(verts, i);
            if (!v || v == va || v == vb) continue;
            NMG_CK_VERTEX(v);
            if (!v->vg_p) continue;
            fastf_t dist;
            point_t pca;
            if (zg_dist_pnt3_lseg3(&dist, pca, va->vg_p->coord, vb->vg_p->coord, v->vg_p->coord,
                                   tol) != 0)
                continue;
            struct edgeuse *new_eu = nmg_esplit(v, eu, 1);
            zu_ptbl_ins(&edges, new_eu->e_p);
            // new_eu runs from v to B; eu itself may now be a use of either piece (a wire edge
            // is split through its mate), so the piece from A is found among v's uses.
            struct vertexuse *vu;
            ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
                if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
                struct edgeuse *x = vu->up.eu_p;
                if (x->e_p != new_eu->e_p && end_of(x) == va && x->g.magic_p == new_eu->g.magic_p) {
                    zu_ptbl_ins(&edges, x->e_p);
                    break;
                }
            }
            splits++;
            break;
        }
    }
    zu_ptbl_free(&edges);
    return splits;
}

int nmg_break_edges(uint32_t *magic_p, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    struct zu_ptbl edges, verts;
    nmg_edge_tabulate(&edges, magic_p, vlfree);
    nmg_vertex_tabulate(&verts, magic_p, vlfree);
    int splits = 0;
    for (int64_t i = 0; i < edges.count; i++)
        splits += nmg_break_edge_at_verts((struct edge *)ZU_PTBL_GET(&edges, i), &verts, tol);
    zu_ptbl_free(&edges);
    zu_ptbl_free(&verts);
    return splits;
}

void nmg_intersect_loops_self(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (!is_edge_loop(lu)) continue;
            // After a split the edgeuses are collected anew and the pair test starts over.
            while (split_first_crossing(lu, tol)) {
            }
        }
    }
}

int nmg_simplify_shell_edges(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    int removed = 0;

    struct faceuse *fu = (struct faceuse *)s->fu_hd.forw;
    while ((struct zu_list *)fu != &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        struct faceuse *fu_next = (struct faceuse *)fu->l.forw;
        if (fu->orientation != OT_SAME) {
            fu = fu_next;
            continue;
        }
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        while ((struct zu_list *)lu != &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            struct loopuse *lu_next = (struct loopuse *)lu->l.forw;
            if (!is_edge_loop(lu)) {
                lu = lu_next;
                continue;
            }
            struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
            while ((struct zu_list *)eu != &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                struct edgeuse *eu1 = succ_eu(eu);
                struct vertex *va = start_of(eu), *vb = end_of(eu), *vc = end_of(eu1);
                // A loop of one or two edges, a crack or a zero-length edge has nothing to drop.
                if (va == vb || eu1 == eu || eu1->e_p == eu->e_p || vc == vb || vc == va ||
                    !va->vg_p || !vb->vg_p || !vc->vg_p ||
                    !used_only_by(vb, s, eu->e_p, eu1->e_p)) {
                    eu = (struct edgeuse *)eu->l.forw;
                    continue;
                }
                const fastf_t *a = va->vg_p->coord, *b = vb->vg_p->coord, *c = vc->vg_p->coord;
                vect_t ab, bc;
                VSUB2(ab, b, a);
                VSUB2(bc, c, b);
                fastf_t dist;
                point_t pca;
                const int c_on = zg_dist_pnt3_line3(&dist, pca, a, ab, c, tol);
                const int a_on = zg_dist_pnt3_line3(&dist, pca, b, bc, a, tol);
                if (c_on > 1 && a_on > 1) {
                    eu = (struct edgeuse *)eu->l.forw;
                    continue;
                }

                // Kill the edge from B to C everywhere, then run eu's edge on to C.
                while (eu1->radial_p != eu1->eumate_p) (void)nmg_keu(eu1->radial_p);
                (void)nmg_keu(eu1);
                std::vector<struct vertexuse *> moving;
                struct vertexuse *vu;
                ZU_LIST_FOR(vu, vertexuse, &vb->vu_hd) {
                    if (up_magic(vu->up.magic_p) == NMG_EDGEUSE_MAGIC &&
                        vu->up.eu_p->e_p == eu->e_p)
                        moving.push_back(vu);
                }
                for (struct vertexuse *m : moving) nmg_movevu(m, vc);
                removed++;
                // eu is looked at again with its new successor.
            }
            if (ZU_LIST_IS_EMPTY(&lu->down_hd)) {
                if (nmg_klu(lu)) {
                    if (fu_next == fu->fumate_p) fu_next = (struct faceuse *)fu_next->l.forw;
                    (void)nmg_kfu(fu);
                    break;
                }
            }
            lu = lu_next;
        }
        fu = fu_next;
    }
    return removed;
}
