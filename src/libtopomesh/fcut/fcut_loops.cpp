// The working half of the face cutter: walking the sorted vertexuses of one face along the line
// of intersection and, between successive vertices whose stretch lies inside both faces, cutting
// a loop in two or joining two loops with a new edge.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_radial.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "fcut/fcut_private.h"

using nmgfcut::eu_prev_circ;
using nmgfcut::fcut_debug;
using nmgfcut::is_vertex_loop;
using nmgfcut::vpt;

namespace {

// One loop to be cut between its use of v1 and its use of v2.
struct loop_cuts {
    struct loopuse *lu;
    struct vertexuse *vu1;
    struct vertexuse *vu2;
};

// The groups of the current step: uses of v1 (prior) and of v2 (next), inclusive index ranges.
struct groups {
    size_t prior_start, prior_end, next_start, next_end;
};

// Angle of the edge leaving eu's vertex, seen in fu's plane from other: x points from other to
// the vertex, y is the face normal crossed with x.
double nmg_fcut_eu_angle(const struct edgeuse *eu, const struct vertex *other) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEX(other);
    const struct faceuse *fu = nmg_find_fu_of_eu(eu);
    plane_t n;
    nmgfcut::fu_plane(n, fu);
    const fastf_t *start = vpt(eu->vu_p->v_p);
    vect_t x, y, e;
    VSUB2(x, start, vpt(other));
    VUNITIZE(x);
    VCROSS(y, n, x);
    VUNITIZE(y);
    VSUB2(e, vpt(eu->eumate_p->vu_p->v_p), start);
    return atan2(VDOT(e, y), VDOT(e, x));
}

void pr_entries(const struct nmg_ray_state *rs) {
    zu_log("%d vertices on intersect line\n", rs->nvu);
    for (int i = 0; i < rs->nvu; i++) {
        const struct vertexuse *vu = rs->vu[i];
        zu_log("\tvu=%p, v=%p, lu=%p\n", (const void *)vu, (const void *)vu->v_p,
               (const void *)nmg_find_lu_of_vu(vu));
    }
}

void free_cuts(struct zu_ptbl *cuts) {
    for (int64_t i = 0; i < cuts->count; i++) zu_free(ZU_PTBL_GET(cuts, i), "loop_cuts");
    zu_ptbl_free(cuts);
    zu_free(cuts, "cuts");
}

struct loop_cuts *cut_at(struct zu_ptbl *cuts, int64_t i) {
    return (struct loop_cuts *)ZU_PTBL_GET(cuts, i);
}

// Among the entries [first, last] of the list that lie in lu, the one whose outgoing edge makes
// the largest angle from the direction from -> to in the face's plane.
struct vertexuse *best_use_by_angle(const struct nmg_ray_state *rs, size_t first, size_t last,
                                    const struct loopuse *lu, const struct vertex *from,
                                    const struct vertex *to) {
    plane_t n;
    nmgfcut::fu_plane(n, rs->fu1);
    vect_t x_dir, y_dir;
    VSUB2(x_dir, vpt(to), vpt(from));
    VUNITIZE(x_dir);
    VCROSS(y_dir, n, x_dir);
    VUNITIZE(y_dir);
    if (fcut_debug())
        zu_log("\tx_dir=(%g %g %g), y_dir=(%g %g %g)\n", x_dir[0], x_dir[1], x_dir[2], y_dir[0],
               y_dir[1], y_dir[2]);
    struct vertexuse *best = nullptr;
    double best_angle = 0.0;
    for (size_t k = first; k <= last; k++) {
        struct vertexuse *vu = rs->vu[k];
        if (nmg_find_lu_of_vu(vu) != lu) continue;
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) {
            zu_log("nmg_fcut_face: VU (%p) is not from an EU\n", (void *)vu);
            zu_bomb("nmg_fcut_face: VU is not from an EU");
        }
        const struct edgeuse *eu = vu->up.eu_p;
        vect_t e;
        VSUB2(e, vpt(eu->eumate_p->vu_p->v_p), vpt(eu->vu_p->v_p));
        const double angle = atan2(VDOT(e, y_dir), VDOT(e, x_dir));
        if (fcut_debug())
            zu_log("\tangle for eu %p (vu=%p, #%zu) is %g\n", (const void *)eu, (void *)vu, k,
                   angle);
        if (!best || angle > best_angle) {
            best = vu;
            best_angle = angle;
            if (fcut_debug()) zu_log("\t\tabove is the new best VU\n");
        }
    }
    return best;
}

// Number of entries [first, last] that lie in lu.
int uses_in_loop(const struct nmg_ray_state *rs, size_t first, size_t last,
                 const struct loopuse *lu) {
    int count = 0;
    for (size_t k = first; k <= last; k++)
        if (nmg_find_lu_of_vu(rs->vu[k]) == lu) count++;
    return count;
}

// The first entry [first, last] that lies in lu.
struct vertexuse *first_use_in_loop(const struct nmg_ray_state *rs, size_t first, size_t last,
                                    const struct loopuse *lu) {
    for (size_t k = first; k <= last; k++)
        if (nmg_find_lu_of_vu(rs->vu[k]) == lu) return rs->vu[k];
    return nullptr;
}

bool has_cut_for(const struct zu_ptbl *cuts, const struct loopuse *lu) {
    for (int64_t i = 0; i < cuts->count; i++)
        if (((const struct loop_cuts *)ZU_PTBL_GET(cuts, i))->lu == lu) return true;
    return false;
}

void add_cut(struct zu_ptbl *cuts, struct loopuse *lu) {
    struct loop_cuts *c = (struct loop_cuts *)zu_calloc(1, sizeof(struct loop_cuts), "loop_cuts");
    c->lu = lu;
    (void)zu_ptbl_ins(cuts, c);
}

void remove_cut(struct zu_ptbl *cuts, int64_t i) {
    struct loop_cuts *c = cut_at(cuts, i);
    (void)zu_ptbl_rm(cuts, c);
    zu_free(c, "loop_cuts");
}

// Drops, of two loops to be cut between the same vertices, the one that does not hold the
// stretch: an OT_OPPOSITE loop gives way to the other, else the loop with the midpoint outside.
void prune_cuts(struct zu_ptbl *cuts, const point_t mid_pt, struct zu_list *vlfree,
                const struct zn_tol *tol) {
    for (int64_t i = 0; i < cuts->count; i++) {
        bool removed_i = false;
        for (int64_t j = i + 1; j < cuts->count; j++) {
            const struct loop_cuts *ci = cut_at(cuts, i);
            const struct loop_cuts *cj = cut_at(cuts, j);
            if (ci->vu1->v_p != cj->vu1->v_p || ci->vu2->v_p != cj->vu2->v_p) continue;
            const bool opp_i = ci->lu->orientation == OT_OPPOSITE;
            const bool opp_j = cj->lu->orientation == OT_OPPOSITE;
            if (opp_i && opp_j) {
                zu_log("find_loop_to_cut: Two OT_OPPOSITE loops to be cut?? %p and %p\n",
                       (void *)ci->lu, (void *)cj->lu);
                zu_bomb("find_loop_to_cut: Two OT_OPPOSITE loops to be cut??\n");
            }
            int drop = -1;
            if (opp_i) {
                drop = 0;
            } else if (opp_j) {
                drop = 1;
            } else {
                const int class_i = nmg_class_pnt_lu_except(mid_pt, ci->lu, nullptr, vlfree, tol);
                const int class_j = nmg_class_pnt_lu_except(mid_pt, cj->lu, nullptr, vlfree, tol);
                if (class_i == NMG_CLASS_AoutB && class_j == NMG_CLASS_AoutB) {
                    zu_log(
                        "find_loop_to_cut: mid point is outside both loops??? %p and %p "
                        "pt=(%g %g %g)\n",
                        (void *)ci->lu, (void *)cj->lu, mid_pt[0], mid_pt[1], mid_pt[2]);
                    zu_bomb("find_loop_to_cut: mid point is outside both loops???\n");
                }
                if (class_i == NMG_CLASS_AoutB)
                    drop = 0;
                else if (class_j == NMG_CLASS_AoutB)
                    drop = 1;
            }
            if (drop == 0) {
                remove_cut(cuts, i);
                removed_i = true;
            } else if (drop == 1) {
                remove_cut(cuts, j);
            }
            if (drop >= 0) break;
        }
        // The record that moved into slot i has not been compared yet.
        if (removed_i) i--;
    }
}

// The loops that hold both v1 and v2 and are to be cut between them, with the uses to cut at;
// NULL when the stretch must be made by joining loops instead.
struct zu_ptbl *find_loop_to_cut(const struct groups &g, const point_t mid_pt,
                                 struct nmg_ray_state *rs, struct zu_list *vlfree) {
    const bool dbg = fcut_debug();
    if (dbg)
        zu_log(
            "find_loop_to_cut: prior_start=%zu, prior_end=%zu, next_start=%zu, next_end=%zu, "
            "rs=%p\n",
            g.prior_start, g.prior_end, g.next_start, g.next_end, (void *)rs);
    if (g.next_end < g.next_start) return nullptr;

    // Collect the loops holding uses of both vertices
    struct zu_ptbl *cuts = nullptr;
    struct loopuse *p = nullptr;
    const size_t nprior = g.prior_end - g.prior_start + 1;
    std::vector<int> mid_class(nprior, NMG_CLASS_Unknown);
    std::vector<bool> class_known(nprior, false);
    for (int pass = 0;; pass++) {
        if (pass >= 100) {
            zu_log("find_loop_to_cut: infinite loop\n");
            zu_log("prior_start = %zu, prior_end = %zu, next_start = %zu next_end = %zu\n",
                   g.prior_start, g.prior_end, g.next_start, g.next_end);
            zu_log("mid_point = (%f %f %f)\n", mid_pt[0], mid_pt[1], mid_pt[2]);
            for (int i = 0; i < rs->nvu; i++) zu_log("\t%zu %p\n", (size_t)i, (void *)rs->vu[i]);
            zu_bomb("find_loop_to_cut: infinite loop");
        }
        bool added = false;
        for (size_t i = g.prior_start; i <= g.prior_end; i++) {
            struct loopuse *l1 = nmg_find_lu_of_vu(rs->vu[i]);
            if (!l1) continue;
            for (size_t j = g.next_start; j <= g.next_end; j++) {
                if (nmg_find_lu_of_vu(rs->vu[j]) != l1) continue;
                if (!p) {
                    cuts = (struct zu_ptbl *)zu_malloc(sizeof(struct zu_ptbl), "cuts");
                    zu_ptbl_init(cuts, 64, " cuts");
                    add_cut(cuts, l1);
                    p = l1;
                    continue;
                }
                if (l1 == p) continue;
                const size_t k = i - g.prior_start;
                if (!class_known[k]) {
                    int c = nmg_class_pnt_lu_except(mid_pt, p, nullptr, vlfree, rs->tol);
                    if (p->orientation == OT_OPPOSITE) {
                        if (c == NMG_CLASS_AinB)
                            c = NMG_CLASS_AoutB;
                        else if (c == NMG_CLASS_AoutB)
                            c = NMG_CLASS_AinB;
                    }
                    mid_class[k] = c;
                    class_known[k] = true;
                }
                const int r = nmg_classify_lu_lu(l1, p, vlfree, rs->tol);
                if (r != mid_class[k] && r != NMG_CLASS_AonBshared) continue;
                if (!has_cut_for(cuts, l1)) {
                    add_cut(cuts, l1);
                    added = true;
                }
                p = l1;
            }
        }
        if (!added) break;
    }
    if (!cuts) return nullptr;

    // The first use of each vertex in each loop
    for (int64_t i = 0; i < cuts->count; i++) {
        struct loop_cuts *c = cut_at(cuts, i);
        if (dbg) zu_log("\tfind_loop_to_cut: matching lu's = %p\n", (void *)c->lu);
        c->vu1 = first_use_in_loop(rs, g.prior_start, g.prior_end, c->lu);
        c->vu2 = first_use_in_loop(rs, g.next_start, g.next_end, c->lu);
    }

    // Refine the uses where a loop passes a vertex more than once, and drop loops that do not
    // hold the stretch
    for (int64_t i = 0; i < cuts->count;) {
        struct loop_cuts *c = cut_at(cuts, i);
        struct vertex *v1 = c->vu1->v_p;
        struct vertex *v2 = c->vu2->v_p;
        const int nnext = uses_in_loop(rs, g.next_start, g.next_end, c->lu);
        if (nnext > 1) {
            if (dbg) zu_log("\tfind_loop_to_cut: %d VU's from lu %p\n", nnext, (void *)c->lu);
            c->vu2 = best_use_by_angle(rs, g.next_start, g.next_end, c->lu, v1, v2);
            if (dbg) zu_log("\tfind_loop_to_cut: selecting VU2 %p\n", (void *)c->vu2);
        }

        if (cuts->count > 1) prune_cuts(cuts, mid_pt, vlfree, rs->tol);
        const int64_t at = zu_ptbl_locate(cuts, c);
        if (at < 0) continue;  // this record was dropped; slot i holds the next one

        if (uses_in_loop(rs, g.prior_start, g.prior_end, c->lu) > 1) {
            c->vu1 = best_use_by_angle(rs, g.prior_start, g.prior_end, c->lu, v2, v1);
            if (dbg) zu_log("\tfind_loop_to_cut: selecting VU1 %p\n", (void *)c->vu1);
        }
        i = at + 1;
    }
    return cuts;
}

// Whether other_vp lies inside the area the loop bounds (inside an OT_SAME loop or outside an
// OT_OPPOSITE one); a vertex loop or a crack holds nothing.
bool other_in_loop(const struct loopuse *lu, const struct vertex *other_vp, struct zu_list *vlfree,
                   const struct zn_tol *tol) {
    if (is_vertex_loop(lu) || nmg_loop_is_a_crack(lu)) return false;
    const int c = nmg_class_pnt_lu_except(vpt(other_vp), lu, nullptr, vlfree, tol);
    if (c == NMG_CLASS_AinB) return lu->orientation == OT_SAME;
    if (c == NMG_CLASS_AoutB) return lu->orientation == OT_OPPOSITE;
    if (c == NMG_CLASS_AonBshared) {
        zu_log("find_best_vu: There is a loop to cut, lu=%p\n", (const void *)lu);
        zu_bomb("find_best_vu: There is a loop to cut");
    }
    return false;
}

// Index in [start, end) of the use to join at: the innermost loop that holds other_vp, and in
// that loop the use whose edge turns furthest from other_vp.
int find_best_vu(int start, int end, const struct vertex *other_vp, struct nmg_ray_state *rs,
                 struct zu_list *vlfree) {
    const bool dbg = fcut_debug();
    if (dbg)
        zu_log("find_best_vu: start=%d, end=%d, other_vp=%p, rs=%p\n", start, end,
               (const void *)other_vp, (void *)rs);
    if (end == start + 1) {
        if (dbg) zu_log("\tfind_best_vu returning %d\n", start);
        return start;
    }

    int best = start;
    struct loopuse *best_lu = nmg_find_lu_of_vu(rs->vu[start]);
    NMG_CK_LOOPUSE(best_lu);
    double best_angle = 0.0;
    if (!is_vertex_loop(best_lu)) best_angle = nmg_fcut_eu_angle(rs->vu[start]->up.eu_p, other_vp);
    bool in_best = other_in_loop(best_lu, other_vp, vlfree, rs->tol);
    if (dbg)
        zu_log("\tfind_best_vu: first choice is index=%d, vu=%p, lu=%p, other_is_in_best=%d\n",
               best, (void *)rs->vu[best], (void *)best_lu, in_best ? 1 : 0);

    for (int i = start + 1; i < end; i++) {
        struct vertexuse *vu = rs->vu[i];
        struct loopuse *lu = nmg_find_lu_of_vu(vu);
        NMG_CK_LOOPUSE(lu);
        if (lu == best_lu) {
            if (is_vertex_loop(lu)) continue;
            const double a = nmg_fcut_eu_angle(vu->up.eu_p, other_vp);
            if (dbg)
                zu_log("best_angle = %f, eu=%p, eu_angle=%f\n", best_angle, (void *)vu->up.eu_p, a);
            if (a > best_angle) {
                best = i;
                best_angle = a;
            }
            continue;
        }
        const int r = nmg_classify_lu_lu(lu, best_lu, vlfree, rs->tol);
        if (dbg) {
            zu_log("lu %p is %s\n", (void *)lu, nmg_orientation(lu->orientation));
            zu_log("best_lu %p is %s\n", (void *)best_lu, nmg_orientation(best_lu->orientation));
            zu_log("lu %p is %s w.r.t lu %p\n", (void *)lu, nmg_class_name(r), (void *)best_lu);
        }
        if (in_best) {
            if (r == NMG_CLASS_AinB || (r == NMG_CLASS_AonBshared && lu->orientation == OT_SAME)) {
                best = i;
                best_lu = lu;
                if (dbg)
                    zu_log(
                        "\tfind_best_vu: better choice (inside) - index=%d, vu=%p, lu=%p, "
                        "other_is_in_best=%d\n",
                        best, (void *)vu, (void *)best_lu, 1);
            }
        } else if (r == NMG_CLASS_AoutB ||
                   (r == NMG_CLASS_AonBshared && lu->orientation == OT_OPPOSITE)) {
            in_best = other_in_loop(lu, other_vp, vlfree, rs->tol);
            best = i;
            best_lu = lu;
            if (dbg)
                zu_log(
                    "\tfind_best_vu: better choice (outside) - index=%d, vu=%p, lu=%p, "
                    "other_is_in_best=%d\n",
                    best, (void *)vu, (void *)best_lu, in_best ? 1 : 0);
        }
    }
    return best;
}

// The new edge of a cut or join is real and, when an edge between its vertices already
// existed, shares it radially; the shared edge is then the real one.
void finish_new_edge(struct edgeuse *new_eu, struct edgeuse *existing, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(new_eu);
    new_eu->e_p->is_real = 1;
    if (!existing) return;
    nmg_radial_join_eu(existing, new_eu, tol);
    new_eu->e_p->is_real = 1;
}

// The use of v2 that now ends at vu's edgeuse: the start of the edgeuse before it, which must be
// at v2.
struct vertexuse *v2_use_before(struct vertexuse *vu, const struct vertex *v2) {
    NMG_CK_VERTEXUSE(vu);
    struct edgeuse *eu = vu->up.eu_p;
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *prev = eu_prev_circ(eu);
    NMG_CK_EDGEUSE(prev);
    if (prev->vu_p->v_p != v2) {
        zu_log("nmg_fcut_face: eu (%p) has wrong vertex (%p) should be (%p)\n", (void *)prev,
               (void *)prev->vu_p->v_p, (const void *)v2);
        zu_bomb("nmg_fcut_face: eu has wrong vertex");
    }
    return prev->vu_p;
}

// Adds the edge between v1 and v2 by cutting each loop of the table.
void cut_loops(struct nmg_ray_state *rs, struct zu_ptbl *cuts, const struct groups &g,
               struct edgeuse *existing, struct zu_list *vlfree) {
    const bool dbg = fcut_debug();
    if (dbg)
        zu_log("\tfind_loop_to_cut: returning %zu cuts (index1=%d, index2=%d)\n",
               (size_t)cuts->count, -1, -1);
    for (int64_t i = 0; i < cuts->count; i++) {
        struct loop_cuts *c = cut_at(cuts, i);
        if (dbg) zu_log("\tcut loop (#%zu of %zu)\n", (size_t)i, (size_t)cuts->count);
        struct loopuse *new_lu = nmg_cut_loop(c->vu1, c->vu2, vlfree);
        NMG_CK_LOOPUSE(new_lu);
        struct edgeuse *new_eu = (struct edgeuse *)new_lu->down_hd.back;
        NMG_CK_EDGEUSE(new_eu);
        nmg_loop_a(new_lu->l_p, rs->tol);
        nmg_loop_a(c->lu->l_p, rs->tol);
        nmg_lu_reorient(c->lu);
        nmg_lu_reorient(new_lu);
        if (dbg) {
            zu_log("\t\t new_eu = %p\n", (void *)new_eu);
            nmg_pr_fu_briefly(rs->fu1, "");
        }
        finish_new_edge(new_eu, existing, rs->tol);

        // The new use of v2 in the old loop carries the walk on; it overwrites a use of v1.
        struct vertexuse *v2_use = v2_use_before(c->vu1, c->vu2->v_p);
        if ((size_t)i > g.prior_end - g.prior_start)
            zu_bomb("nmg_fcut_face: more cuts than uses of the vertex\n");
        rs->vu[g.prior_end - (size_t)i] = v2_use;
    }
    free_cuts(cuts);
}

// Adds the edge between v1 and v2 by joining the loops that hold them.
void join_loops(struct nmg_ray_state *rs, const struct groups &g, struct edgeuse *existing,
                struct zu_list *vlfree) {
    const bool dbg = fcut_debug();
    if (dbg) zu_log("\tfind_loop_to_cut returning 0\n");
    const struct vertex *v1 = rs->vu[g.prior_start]->v_p;
    const struct vertex *v2 = rs->vu[g.next_start]->v_p;
    const int index1 = find_best_vu((int)g.prior_start, (int)g.next_start, v2, rs, vlfree);
    const int index2 = find_best_vu((int)g.next_start, (int)g.next_end + 1, v1, rs, vlfree);
    struct vertexuse *vu1 = rs->vu[index1];
    struct vertexuse *vu2 = rs->vu[index2];
    struct loopuse *lu1 = nmg_find_lu_of_vu(vu1);
    struct loopuse *lu2 = nmg_find_lu_of_vu(vu2);
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    const bool single1 = is_vertex_loop(lu1);
    const bool single2 = is_vertex_loop(lu2);

    if (single1 && single2) {
        struct vertexuse *new_vu = nmg_join_2singvu_loops(vu1, vu2);
        nmg_loop_a(lu1->l_p, rs->tol);
        lu1->orientation = OT_SAME;
        lu1->lumate_p->orientation = OT_SAME;
        if (dbg) {
            zu_log("\tjoin 2 singvu loops\n");
            nmg_pr_fu_briefly(rs->fu1, "");
        }
        finish_new_edge(new_vu->up.eu_p, existing, rs->tol);
        rs->vu[index2] = new_vu;
        return;
    }
    if (!single1 && single2) {
        const int orient = lu1->orientation;
        struct vertexuse *new_vu = nmg_join_singvu_loop(vu1, vu2);
        nmg_loop_a(lu1->l_p, rs->tol);
        lu1->orientation = orient;
        lu1->lumate_p->orientation = orient;
        if (dbg) {
            zu_log("\tjoin loops vu2 (%p) is sing vu loop\n", (void *)vu2);
            nmg_pr_fu_briefly(rs->fu1, "");
        }
        finish_new_edge(new_vu->up.eu_p, existing, rs->tol);
        rs->vu[index2] = new_vu;
        return;
    }
    if (single1 && !single2) {
        const int orient = lu2->orientation;
        struct vertexuse *new_vu = nmg_join_singvu_loop(vu2, vu1);
        nmg_loop_a(lu2->l_p, rs->tol);
        lu2->orientation = orient;
        lu2->lumate_p->orientation = orient;
        if (dbg) {
            zu_log("\tjoin loops vu1 (%p) is sing vu loop\n", (void *)vu1);
            nmg_pr_fu_briefly(rs->fu1, "");
        }
        finish_new_edge(new_vu->up.eu_p, existing, rs->tol);
        // vu1 died with its loop: its entry takes the new use of v1, and the use of v2 ending
        // at it carries the walk on.
        rs->vu[index1] = new_vu;
        rs->vu[g.prior_end] = v2_use_before(new_vu, v2);
        return;
    }
    if (lu1 == lu2) {
        zu_log("ERROR in face cutter: something should have been cut!!\n");
        zu_log("vu1=%p, vu2=%p\n", (void *)vu1, (void *)vu2);
        nmg_pr_fu_briefly(rs->fu1, "");
        zu_bomb("ERROR: face cutter didn't cut anything");
    }
    struct vertexuse *new_vu = nmg_join_2loops(vu1, vu2);
    nmg_loop_a(lu1->l_p, rs->tol);
    if (dbg) {
        zu_log("\t join 2 loops\n");
        zu_log("\t\tvu2 (%p) replaced with new_vu2 %p\n", (void *)vu2, (void *)new_vu);
        nmg_pr_fu_briefly(rs->fu1, "");
    }
    finish_new_edge(new_vu->up.eu_p, existing, rs->tol);
    rs->vu[g.prior_end] = new_vu;
}

}  // namespace

int nmg_fcut_face(struct nmg_ray_state *rs, struct zu_list *vlfree) {
    NMG_CK_RAY_STATE(rs);
    NMG_CK_FACEUSE(rs->fu1);
    NMG_CK_FACEUSE(rs->fu2);
    NMG_CK_TOL(rs->tol);
    if (rs->eg_p) NMG_CK_EDGE_G_LSEG(rs->eg_p);
    const bool dbg = fcut_debug();

    if (dbg) zu_log("nmg_face_combine()\n");
    nmg_2face_plot(rs->fu1, rs->fu2, vlfree);
    if (dbg) {
        zu_log("rs->fu1 = %p\n", (void *)rs->fu1);
        zu_log("rs->fu2 = %p\n", (void *)rs->fu2);
        nmg_pr_fu_briefly(rs->fu1, "");
        pr_entries(rs);
    }
    if (rs->nvu < 2) return 0;

    const size_t nvu = (size_t)rs->nvu;
    size_t from = 0;
    const struct vertex *prev_v = nullptr;
    for (;;) {
        // The prior group: the run after the previous vertex's uses; the next group after it
        size_t k = from;
        while (k < nvu && prev_v && rs->vu[k]->v_p == prev_v) k++;
        if (k >= nvu) break;
        groups g;
        g.prior_start = k;
        struct vertex *v1 = rs->vu[k]->v_p;
        while (k < nvu && rs->vu[k]->v_p == v1) k++;
        g.prior_end = k - 1;
        if (k >= nvu) break;
        g.next_start = k;
        struct vertex *v2 = rs->vu[k]->v_p;
        while (k < nvu && rs->vu[k]->v_p == v2) k++;
        g.next_end = k - 1;

        // Whatever this step does, the next one starts where this prior group began
        prev_v = v1;
        from = g.prior_start;

        if (dbg) {
            zu_log("rs->fu1 = %p\n", (void *)rs->fu1);
            zu_log("rs->fu2 = %p\n", (void *)rs->fu2);
            zu_log("prior_start=%zu. prior_end=%zu, next_start=%zu, next_end=%zu\n", g.prior_start,
                   g.prior_end, g.next_start, g.next_end);
            pr_entries(rs);
        }

        if (nmg_find_eu_in_face(v1, v2, rs->fu1, nullptr, 0) ||
            nmg_find_eu_in_face(v1, v2, rs->fu1->fumate_p, nullptr, 0)) {
            if (dbg) zu_log("Already an edge here\n");
            continue;
        }

        // Only a stretch inside both faces gets an edge
        point_t mid_pt;
        VADD2(mid_pt, vpt(v1), vpt(v2));
        VSCALE(mid_pt, mid_pt, 0.5);
        int cls = nmg_class_pnt_fu_except(mid_pt, rs->fu1, nullptr, nullptr, nullptr, nullptr, 0, 1,
                                          vlfree, rs->tol);
        if (dbg) {
            const fastf_t *p1 = vpt(v1);
            const fastf_t *p2 = vpt(v2);
            zu_log("vu1=%p (%g %g %g), vu2=%p (%g %g %g)\n", (void *)rs->vu[g.prior_start], p1[0],
                   p1[1], p1[2], (void *)rs->vu[g.next_start], p2[0], p2[1], p2[2]);
            zu_log("\tmid_pt = (%g %g %g)\n", mid_pt[0], mid_pt[1], mid_pt[2]);
            zu_log("class for mid point is %s\n", nmg_class_name(cls));
        }
        if (cls == NMG_CLASS_AoutB) continue;
        cls = nmg_class_pnt_fu_except(mid_pt, rs->fu2, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                      vlfree, rs->tol);
        if (cls == NMG_CLASS_AoutB) continue;

        struct edgeuse *existing = nmg_findeu(v1, v2, nullptr, nullptr, 0);

        struct zu_ptbl *cuts = find_loop_to_cut(g, mid_pt, rs, vlfree);
        if (cuts)
            cut_loops(rs, cuts, g, existing, vlfree);
        else
            join_loops(rs, g, existing, vlfree);
    }
    if (dbg) nmg_pr_fu_briefly(rs->fu1, "");
    return 0;
}
