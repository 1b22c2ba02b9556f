// Mesh decimation: collapsing edges of a triangulated model, one end vertex into the other, while
// the surface stays within a distance limit, no new triangle gets too sharp or turns over, and the
// creases marked as real edges are kept.
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/fu_plane_private.h"

namespace {

constexpr fastf_t kNoDistance = 1.0e73;

const fastf_t *vpt(const struct vertex *v) {
    return v->vg_p->coord;
}

bool eu_in_loop(const struct edgeuse *eu) {
    return *eu->up.magic_p == NMG_LOOPUSE_MAGIC;
}

// The edgeuse after eu in its loop, wrapping round at the end.
const struct edgeuse *next_in_loop(const struct edgeuse *eu) {
    const struct zu_list *hd = &eu->up.lu_p->down_hd;
    const struct zu_list *n = eu->l.forw;
    if (n == hd) n = hd->forw;
    return (const struct edgeuse *)n;
}

bool fu_has_same_side(const struct faceuse *fu) {
    return fu && (fu->orientation == OT_SAME || fu->fumate_p->orientation == OT_SAME);
}

// Every use of e: each use met walking the radial ring from eu, with its mate.
std::vector<struct edgeuse *> uses_of_edge(struct edgeuse *eu) {
    std::vector<struct edgeuse *> uses;
    struct edgeuse *cur = eu;
    do {
        NMG_CK_EDGEUSE(cur);
        uses.push_back(cur);
        uses.push_back(cur->eumate_p);
        cur = cur->eumate_p->radial_p;
    } while (cur != eu);
    return uses;
}

// The loopuses (one of each pair) that use eu's edge, in radial order.
std::vector<struct loopuse *> loops_of_edge(struct edgeuse *eu) {
    std::vector<struct loopuse *> loops;
    for (struct edgeuse *u : uses_of_edge(eu)) {
        if (!eu_in_loop(u)) continue;
        struct loopuse *lu = u->up.lu_p;
        bool seen = false;
        for (struct loopuse *k : loops) seen = seen || k->l_p == lu->l_p;
        if (!seen) loops.push_back(lu);
    }
    return loops;
}

// Triangles only: collapsing kills every loop on the edge whole, so an edge any of whose loops
// is not a triangle is skipped and a face of more than three edges is never lost. Loops touching
// an open border are refused too.
bool loops_collapsible(const std::vector<struct loopuse *> &loops) {
    for (const struct loopuse *lu : loops) {
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return false;
        int n = 0;
        const struct edgeuse *e;
        ZU_LIST_FOR(e, edgeuse, &lu->down_hd) {
            if (e->radial_p == e->eumate_p) return false;
            n++;
        }
        if (n != 3) return false;
    }
    return true;
}

// Number of edgeuses leaving v in OT_SAME faceuses whose edge is real.
int real_edge_uses(const struct vertex *v) {
    int n = 0;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu = vu->up.eu_p;
        const struct faceuse *fu = nmg_find_fu_of_eu(eu);
        if (fu && fu->orientation == OT_SAME && eu->e_p->is_real) n++;
    }
    return n;
}

// Cosine of the angle at `at` between the directions to p and q; 1 (no angle) when either
// direction has no length.
fastf_t corner_cos(const fastf_t *at, const fastf_t *p, const fastf_t *q) {
    vect_t a, b;
    VSUB2(a, p, at);
    VSUB2(b, q, at);
    const fastf_t la = MAGNITUDE(a), lb = MAGNITUDE(b);
    if (la <= 0.0 || lb <= 0.0) return 1.0;
    return VDOT(a, b) / (la * lb);
}

struct FarEdge {
    const struct vertex *a, *b;
};

// What collapsing `from` into `to` does to the fan of `from`.
struct Option {
    fastf_t cos_max = -1.0;  // largest cosine of a new triangle's angle
    fastf_t dist = -1.0;     // largest distance the surface moves; -1 when nothing measured
    bool turns_over = false;
    std::vector<FarEdge> far;  // the edge opposite `from` in each fan triangle
};

Option measure(const struct vertex *from, const struct vertex *to) {
    Option opt;
    const fastf_t *P = vpt(from), *Q = vpt(to);
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &from->vu_hd) {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *f = vu->up.eu_p;
        if (!eu_in_loop(f)) continue;
        const struct vertex *va = f->eumate_p->vu_p->v_p;
        const struct vertex *vb = next_in_loop(f)->eumate_p->vu_p->v_p;
        if (va == to || vb == to) continue;
        if (!va->vg_p || !vb->vg_p) {
            // A fan vertex without a point cannot be measured: refuse this direction
            opt.turns_over = true;
            break;
        }
        opt.far.push_back({va, vb});
        const fastf_t *a = vpt(va), *b = vpt(vb);

        // Angles of the new triangle (to, a, b)
        const fastf_t cosines[3] = {corner_cos(a, Q, b), corner_cos(b, Q, a), corner_cos(Q, a, b)};
        for (fastf_t c : cosines) {
            if (c > opt.cos_max) opt.cos_max = c;
        }

        vect_t qa, ba, pa, n, n_old;
        VSUB2(qa, Q, a);
        VSUB2(ba, b, a);
        VSUB2(pa, P, a);
        VCROSS(n, qa, ba);
        VCROSS(n_old, pa, ba);
        if (VDOT(n_old, n) <= 0.0) {
            opt.turns_over = true;
            break;
        }
        const struct faceuse *fu = f->up.lu_p->up.fu_p;
        if (*f->up.lu_p->up.magic_p == NMG_FACEUSE_MAGIC && fu->orientation == OT_SAME) {
            const fastf_t len = MAGNITUDE(n);
            vect_t pq;
            VSUB2(pq, P, Q);
            const fastf_t d = std::fabs(VDOT(n, pq)) / len;
            if (d > opt.dist) opt.dist = d;
        }
    }
    return opt;
}

bool share_far_edge(const Option &o1, const Option &o2) {
    for (const FarEdge &x : o1.far) {
        for (const FarEdge &y : o2.far) {
            if ((x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a)) return true;
        }
    }
    return false;
}

// True when v has a use outside the given loops.
bool used_outside(const struct vertex *v, const std::vector<struct loopuse *> &loops) {
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        const struct loopuse *lu = nmg_find_lu_of_vu(vu);
        bool inside = false;
        for (const struct loopuse *k : loops) inside = inside || (lu && lu->l_p == k->l_p);
        if (!inside) return true;
    }
    return false;
}

// Gives e's uses a line of their own when they share one with another edge, so that moving one
// end of e does not bend the other edges' line.
void own_line(struct edgeuse *f) {
    struct edge_g_lseg *eg = f->g.lseg_p;
    bool shared = false;
    const struct zu_list *l2;
    for (l2 = eg->eu_hd2.forw; l2 != &eg->eu_hd2; l2 = l2->forw) {
        if (NMG_EU_FROM_L2(l2)->e_p != f->e_p) shared = true;
    }
    if (!shared) return;
    for (struct edgeuse *u : uses_of_edge(f)) {
        if (u->g.magic_p != &eg->l.magic) continue;
        zu_list_dequeue(&u->l2);
        zu_list_init_magic(&u->l2, NMG_EDGEUSE2_MAGIC);
        nmg_keg(u);
        u->g.magic_p = nullptr;
    }
    nmg_edge_g(f);
}

// Kills every loop on eu's edge (and wire uses of it), zeroing in `edges` each edge that goes
// with them.
void kill_edge_loops(struct edgeuse *eu, const std::vector<struct loopuse *> &loops,
                     struct zu_ptbl *edges) {
    // Edges whose every use lies in the doomed loops die with them
    for (struct loopuse *lu : loops) {
        struct edgeuse *e;
        ZU_LIST_FOR(e, edgeuse, &lu->down_hd) {
            bool all_doomed = true;
            for (struct edgeuse *u : uses_of_edge(e)) {
                bool doomed = false;
                if (eu_in_loop(u)) {
                    for (const struct loopuse *k : loops)
                        doomed = doomed || u->up.lu_p->l_p == k->l_p;
                }
                all_doomed = all_doomed && doomed;
            }
            if (all_doomed) zu_ptbl_zero(edges, e->e_p);
        }
    }
    std::vector<struct edgeuse *> wires;
    for (struct edgeuse *u : uses_of_edge(eu)) {
        if (!eu_in_loop(u)) {
            bool seen = false;
            for (struct edgeuse *w : wires) seen = seen || w == u || w == u->eumate_p;
            if (!seen) wires.push_back(u);
        }
    }
    zu_ptbl_zero(edges, eu->e_p);
    for (struct loopuse *lu : loops) {
        if (*lu->up.magic_p == NMG_FACEUSE_MAGIC) {
            struct faceuse *fu = lu->up.fu_p;
            if (nmg_klu(lu)) nmg_kfu(fu);
        } else {
            nmg_klu(lu);
        }
    }
    for (struct edgeuse *w : wires) nmg_keu(w);
}

// Brings the lines of the edges at `moving` up to date for its new place at `staying`. Every
// edge there is seen through a use leaving `moving`; border edges may have no OT_SAME use that
// leaves it, so uses of either orientation are updated, and a line is made where an OT_SAME use
// has none.
void update_lines(const struct vertex *moving, const struct vertex *staying) {
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &moving->vu_hd) {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *f = vu->up.eu_p;
        const struct faceuse *fu = nmg_find_fu_of_eu(f);
        if (!fu) continue;
        if (!f->g.magic_p) {
            if (fu->orientation != OT_SAME) continue;
            // A new line is made from the old place and then moved like any other
            nmg_edge_g(f);
        }
        if (*f->g.magic_p != NMG_EDGE_G_LSEG_MAGIC) continue;
        own_line(f);
        struct edge_g_lseg *eg = f->g.lseg_p;
        VMOVE(eg->e_pt, vpt(staying));
        VSUB2(eg->e_dir, vpt(staying), vpt(f->eumate_p->vu_p->v_p));
    }
}

// Joins radially every two edges at v that now run to the same vertex.
void join_parallel_edges(struct vertex *v, struct zu_ptbl *edges, const struct zn_tol *tol) {
    for (bool joined = true; joined;) {
        joined = false;
        std::vector<struct edgeuse *> out;
        const struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
            if (*vu->up.magic_p == NMG_EDGEUSE_MAGIC) out.push_back(vu->up.eu_p);
        }
        for (size_t j = 1; j < out.size() && !joined; j++) {
            for (size_t i = 0; i < j && !joined; i++) {
                struct edgeuse *early = out[i], *later = out[j];
                if (early->e_p == later->e_p) continue;
                if (early->eumate_p->vu_p->v_p != later->eumate_p->vu_p->v_p) continue;
                struct edge *old_e = early->e_p;
                const int64_t slot = zu_ptbl_locate(edges, old_e);
                nmg_radial_join_eu_NEW(later, early, tol);
                if (early->e_p != old_e) {
                    if (slot >= 0) edges->buffer[slot] = nullptr;
                    joined = true;
                }
            }
        }
    }
}

// True when every vertex of fu's loops lies within tolerance of the plane pl.
bool face_on_plane(const struct faceuse *fu, const plane_t pl, const struct zn_tol *tol) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const struct vertex *v = eu->vu_p->v_p;
            if (v->vg_p && std::fabs(VDOT(vpt(v), pl) - pl[3]) > tol->dist) return false;
        }
    }
    return true;
}

// Refits the plane of every face of m from its vertices. A plane shared by several faces is fitted
// to all of them at once, so a face that a collapse moved off a shared plane first gets a plane
// of its own, and faces still on the shared plane keep it.
void refit_face_planes(struct model *m, struct zu_list *vlfree, const struct zn_tol *tol) {
    struct zu_ptbl faces;
    nmg_face_tabulate(&faces, &m->magic, vlfree);
    for (int64_t i = 0; i < faces.count; i++) {
        struct face *f = (struct face *)ZU_PTBL_GET(&faces, i);
        NMG_CK_FACE(f);
        struct faceuse *fu = f->fu_p;
        if (fu->orientation != OT_SAME) fu = fu->fumate_p;
        if (fu->orientation != OT_SAME) zu_bomb("nmg_edge_collapse: Face has no OT_SAME use!\n");
        const struct face_g_plane *fg =
            (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) ? f->g.plane_p : nullptr;
        if (fg && fg->f_hd.forw->forw != &fg->f_hd) {
            plane_t cur;
            nmgcore::fu_plane_unchecked(cur, fu);
            if (face_on_plane(fu, cur, tol)) continue;
            nmg_face_new_g(fu, cur);
        }
        plane_t pl;
        if (nmg_calc_face_plane(fu, pl, vlfree)) continue;
        nmg_face_g(fu, pl);
    }
    zu_ptbl_free(&faces);
}

}  // namespace

int nmg_edge_collapse(struct model *m, const struct zn_tol *tol, struct zu_list *vlfree,
                      fastf_t tol_coll, fastf_t min_angle) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    const fastf_t c_min = std::cos(min_angle * ZN_PI / 180.0);

    nmg_split_loops_into_faces(&m->magic, vlfree, tol);
    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &m->magic, vlfree);

    int total = 0;
    for (int pass_count = 1; pass_count > 0;) {
        pass_count = 0;
        for (int64_t i = 0; i < edges.count; i++) {
            struct edge *e = (struct edge *)ZU_PTBL_GET(&edges, i);
            if (!e) continue;
            NMG_CK_EDGE(e);
            struct edgeuse *eu = e->eu_p;
            NMG_CK_EDGEUSE(eu);
            struct vertex *P = eu->vu_p->v_p;
            struct vertex *Q = eu->eumate_p->vu_p->v_p;
            if (P == Q || !P->vg_p || !Q->vg_p) continue;

            // Faces on an open border, and faces other than triangles, are left alone
            const std::vector<struct loopuse *> loops = loops_of_edge(eu);
            if (!loops_collapsible(loops)) continue;

            // A vertex on a crease may only slide along the crease
            const int real_p = real_edge_uses(P), real_q = real_edge_uses(Q);
            if (real_p > 2 || real_q > 2) continue;
            if ((real_p || real_q) && !e->is_real) continue;

            const struct faceuse *fu = nmg_find_fu_of_eu(eu);
            const struct faceuse *fu2 = nmg_find_fu_of_eu(eu->radial_p);
            if (!fu || !fu2) continue;
            if (!fu_has_same_side(fu)) {
                zu_log("nmg_edge_collapse: fu (%p) has no OT_SAME use!\n", (const void *)fu);
                continue;
            }
            if (!fu_has_same_side(fu2)) {
                zu_log("nmg_edge_collapse: fu2 (%p) has no OT_SAME use!\n", (const void *)fu2);
                continue;
            }

            // Option 1 moves P onto Q, option 2 Q onto P
            const Option o1 = measure(P, Q);
            const Option o2 = measure(Q, P);
            const fastf_t d1 = o1.dist < 0.0 ? kNoDistance : o1.dist;
            const fastf_t d2 = o2.dist < 0.0 ? kNoDistance : o2.dist;
            if ((o1.turns_over || d1 > tol_coll) && (d2 > tol_coll || o2.turns_over)) continue;
            if (share_far_edge(o1, o2)) continue;

            const bool ok1 = !o1.turns_over && d1 <= tol_coll && o1.cos_max <= c_min;
            const bool ok2 = !o2.turns_over && d2 <= tol_coll && o2.cos_max <= c_min;
            if (!ok1 && !ok2) continue;
            const bool move_p = ok1 && (!ok2 || o1.cos_max < o2.cos_max);
            struct vertex *moving = move_p ? P : Q;
            struct vertex *staying = move_p ? Q : P;

            // Both ends must outlive the loops on the edge (two triangles folded onto each other
            // would take a vertex with them)
            if (!used_outside(moving, loops) || !used_outside(staying, loops)) continue;

            kill_edge_loops(eu, loops, &edges);
            update_lines(moving, staying);
            // The moving vertex is freed with its last use
            std::vector<struct vertexuse *> moved;
            struct vertexuse *vu;
            ZU_LIST_FOR(vu, vertexuse, &moving->vu_hd) moved.push_back(vu);
            for (struct vertexuse *mv : moved) nmg_movevu(mv, staying);
            join_parallel_edges(staying, &edges, tol);
            pass_count++;
        }
        total += pass_count;
    }

    if (total > 0) refit_face_planes(m, vlfree, tol);
    zu_ptbl_free(&edges);
    return total;
}
