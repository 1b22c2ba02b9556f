// Repairs for shells whose faces were moved: faces of one shell that pass through each other are
// cut along their intersections, an outer loop and a hole that cross are split into loops that no
// longer overlap, and edges of one loop that cross each other get a vertex at the crossing.
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_crack.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_offset.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_split.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>

namespace {

constexpr fastf_t kParamEps = 1.0e-77;

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

const fastf_t *vpt(const struct vertex *v) {
    return v->vg_p->coord;
}

struct vertex *eu_start(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}

struct vertex *eu_end(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// The edgeuse after eu in its loop, wrapping round at the end.
struct edgeuse *next_in_loop(const struct edgeuse *eu) {
    const struct zu_list *hd = &eu->up.lu_p->down_hd;
    struct zu_list *n = eu->l.forw;
    if (n == hd) n = hd->forw;
    return (struct edgeuse *)n;
}

bool is_edge_loop(const struct loopuse *lu) {
    return NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}

// True when closed boxes a and b overlap.
bool boxes_overlap(const struct face *a, const struct face *b) {
    for (int k = 0; k < 3; k++) {
        if (a->min_pt[k] > b->max_pt[k] || b->min_pt[k] > a->max_pt[k]) return false;
    }
    return true;
}

// Splits eu at v (a new vertex at pt when v is null); returns the vertex split at.
struct vertex *split_at(struct edgeuse *eu, struct vertex *v, const point_t pt) {
    struct edgeuse *piece = nmg_esplit(v, eu, 1);
    if (!v) {
        v = piece->vu_p->v_p;
        nmg_vertex_gv(v, pt);
    }
    return v;
}

// Where edgeuses e and h cross, splits each one that the crossing falls strictly inside. With
// s given, a vertex of s already at a crossing point is used rather than a new one.
void break_pair(struct edgeuse *e, struct edgeuse *h, const struct shell *s,
                const struct zn_tol *tol) {
    struct vertex *es = eu_start(e), *ee = eu_end(e);
    struct vertex *hs = eu_start(h), *he = eu_end(h);
    if (es == ee || hs == he) return;
    vect_t d, dh;
    VSUB2(d, vpt(ee), vpt(es));
    VSUB2(dh, vpt(he), vpt(hs));
    if (MAGNITUDE(d) < SMALL_FASTF || MAGNITUDE(dh) < SMALL_FASTF) return;
    fastf_t dist[2];
    const int ret = zg_isect_lseg3_lseg3(dist, vpt(es), d, vpt(hs), dh, tol);
    if (ret < 0) return;

    if (ret == 0) {
        // Collinear overlap: each loop gets the other's vertices that lie strictly inside its
        // edge, so that the two runs share their vertices
        if (dist[0] > 0.0 && dist[0] < 1.0 && hs != es && hs != ee) split_at(e, hs, nullptr);
        const fastf_t u =
            VDOT(dh, dh) > 0.0 ? (VDOT(vpt(es), dh) - VDOT(vpt(hs), dh)) / VDOT(dh, dh) : -1.0;
        if (u > 0.0 && u < 1.0 && es != hs && es != he) split_at(h, es, nullptr);
        return;
    }

    const fastf_t t = dist[0], u = dist[1];
    struct vertex *v = nullptr;
    if (t > 0.0 && t < 1.0 && u >= 0.0 && u <= 1.0) {
        point_t pt;
        VJOIN1(pt, vpt(es), t, d);
        if (std::fabs(u) < kParamEps) {
            v = hs;
        } else if (std::fabs(u - 1.0) < kParamEps) {
            v = he;
        } else if (s) {
            v = nmg_find_pnt_in_shell(s, pt, tol);
        }
        // A crossing at one of e's own ends needs no split
        if (v != es && v != ee) v = split_at(e, v, pt);
    }
    if (u > 0.0 && u < 1.0 && t >= 0.0 && t <= 1.0 && std::fabs(t) >= kParamEps &&
        std::fabs(t - 1.0) >= kParamEps) {
        point_t pt;
        VJOIN1(pt, vpt(hs), u, dh);
        if (!v && s) v = nmg_find_pnt_in_shell(s, pt, tol);
        if (v != hs && v != he) split_at(h, v, pt);
    }
}

// True when some edgeuse of lu starts at v.
bool vertex_in_loop(const struct vertex *v, const struct loopuse *lu) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu_start(eu) == v) return true;
    }
    return false;
}

// The edgeuse of lu starting at v, or null.
struct edgeuse *eu_of_loop_at(const struct vertex *v, const struct loopuse *lu) {
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu_start(eu) == v) return eu;
    }
    return nullptr;
}

int loop_length(const struct loopuse *lu) {
    int n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) n++;
    return n;
}

// Moves the listed edgeuses into a new loop of fu, their mates into its mate; the loop is made
// OT_SAME and then oriented by its winding.
void build_loop(struct faceuse *fu, const struct zu_ptbl *tab) {
    struct loopuse *lu = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    struct loopuse *lumate = lu->lumate_p;
    nmg_kvu((struct vertexuse *)lu->down_hd.forw);
    nmg_kvu((struct vertexuse *)lumate->down_hd.forw);
    ZU_ASSERT(ZU_LIST_IS_EMPTY(&lu->down_hd));
    ZU_ASSERT(ZU_LIST_IS_EMPTY(&lumate->down_hd));
    for (int64_t i = 0; i < tab->count; i++) {
        struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(tab, i);
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *mate = eu->eumate_p;
        ZU_ASSERT(*eu->up.magic_p == NMG_LOOPUSE_MAGIC);
        ZU_ASSERT(*mate->up.magic_p == NMG_LOOPUSE_MAGIC);
        ZU_ASSERT(eu->up.lu_p->up.fu_p == fu);
        zu_list_dequeue(&eu->l);
        zu_list_insert(&lu->down_hd, &eu->l);
        eu->up.lu_p = lu;
        zu_list_dequeue(&mate->l);
        zu_list_append(&lumate->down_hd, &mate->l);
        mate->up.lu_p = lumate;
    }
    // The walk also closes loops round the parts of the hole that lay outside the outer loop;
    // they wind against the face, and calling them OT_SAME would contradict the face's normal
    nmg_lu_reorient(lu);
}

// Repairs the first two loops of fu when they are an outer loop and a hole that cross.
void fix_face_loops(struct faceuse *fu, struct zu_ptbl *loops, struct zu_list *vlfree,
                    const struct zn_tol *tol) {
    struct loopuse *lu1 = (struct loopuse *)fu->lu_hd.forw;
    struct loopuse *lu2 = (struct loopuse *)lu1->l.forw;
    if (!is_edge_loop(lu1) || !is_edge_loop(lu2)) return;
    if (lu1->orientation == lu2->orientation) {
        zu_log("nmg_fix_overlapping_loops: Cannot handle loops of same orientation\n");
        nmg_pr_fu_briefly(fu, "");
        return;
    }
    struct loopuse *outer, *hole;
    if (lu1->orientation == OT_SAME && lu2->orientation == OT_OPPOSITE) {
        outer = lu1;
        hole = lu2;
    } else if (lu1->orientation == OT_OPPOSITE && lu2->orientation == OT_SAME) {
        outer = lu2;
        hole = lu1;
    } else {
        zu_log("nmg_fix_overlapping_loops: bad loop orientations %s and %s\n",
               nmg_orientation(lu1->orientation), nmg_orientation(lu2->orientation));
        return;
    }

    // Loops cross only when the hole has vertices both inside and outside the outer loop
    bool in = false, out = false;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &hole->down_hd) {
        if (vertex_in_loop(eu_start(eu), outer)) continue;
        const int cls = nmg_classify_pnt_loop(vpt(eu_start(eu)), outer, vlfree, tol);
        in = in || cls == NMG_CLASS_AinB;
        out = out || cls == NMG_CLASS_AoutB;
    }
    if (!in || !out) return;

    // Split both loops where their edges cross
    struct edgeuse *e;
    ZU_LIST_FOR(e, edgeuse, &outer->down_hd) {
        struct edgeuse *h;
        ZU_LIST_FOR(h, edgeuse, &hole->down_hd) break_pair(e, h, nullptr, tol);
    }

    // Start from an outer edge leaving a shared vertex outside the hole
    struct edgeuse *start = nullptr;
    ZU_LIST_FOR(e, edgeuse, &outer->down_hd) {
        if (!vertex_in_loop(eu_start(e), hole)) continue;
        point_t mid;
        for (int k = 0; k < 3; k++) mid[k] = 0.5 * (vpt(eu_start(e))[k] + vpt(eu_end(e))[k]);
        if (nmg_classify_pnt_loop(mid, hole, vlfree, tol) == NMG_CLASS_AoutB) {
            start = e;
            break;
        }
    }
    if (!start) {
        zu_log("nmg_fix_overlapping_loops: cannot find start point for new loops\n");
        zu_log("lu1=%p, lu2=%p\n", (void *)lu1, (void *)lu2);
        nmg_pr_fu_briefly(fu, "");
        return;
    }

    for (int64_t i = 0; i < loops->count; i++) {
        struct zu_ptbl *tab = (struct zu_ptbl *)ZU_PTBL_GET(loops, i);
        zu_ptbl_free(tab);
        zu_free(tab, "nmg_fix_overlapping_loops: loop_tab");
    }
    zu_ptbl_reset(loops);
    nmg_trace_overlap_loop(start, outer, hole, loops);

    for (int64_t i = 0; i < loops->count; i++) {
        struct zu_ptbl *tab = (struct zu_ptbl *)ZU_PTBL_GET(loops, i);
        if (tab->count) build_loop(fu, tab);
        zu_ptbl_free(tab);
        zu_free(tab, "nmg_fix_overlapping_loops: loop_tab");
    }
    zu_ptbl_reset(loops);

    // Kill the loops emptied by the moves
    for (struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw; (void *)lu != (void *)&fu->lu_hd;) {
        struct loopuse *next = (struct loopuse *)lu->l.forw;
        if (ZU_LIST_IS_EMPTY(&lu->down_hd) && nmg_klu(lu))
            zu_bomb("nmg_fix_overlapping_loops: Emptied faceuse!!\n");
        lu = next;
    }
}

}  // namespace

void nmg_isect_shell_self(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    struct model *m = nmg_find_model(&s->l.magic);
    nmg_vregion(&m->r_hd, m);

    struct shell *s_tmp = nmg_msv(s->r_p);
    struct zu_ptbl fus;
    zu_ptbl_init(&fus, 64, " &fus ");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation == OT_SAME) zu_ptbl_ins(&fus, fu);
    }

    // Each face is set apart in the temporary shell while the faces after it are cut against it
    for (int64_t i = 0; i < fus.count; i++) {
        struct faceuse *fu1 = (struct faceuse *)ZU_PTBL_GET(&fus, i);
        NMG_CK_FACEUSE(fu1);
        nmg_mv_fu_between_shells(s_tmp, fu1->s_p, fu1);
        for (int64_t j = i + 1; j < fus.count; j++) {
            struct faceuse *fu2 = (struct faceuse *)ZU_PTBL_GET(&fus, j);
            NMG_CK_FACEUSE(fu2);
            if (basic_debug())
                zu_log("nmg_extrude_cleanup: fu=%p, fu2=%p\n", (void *)fu1, (void *)fu2);
            if (fu2->orientation != OT_SAME) continue;
            if (nmg_faces_are_radial(fu1, fu2)) continue;
            if (!boxes_overlap(fu1->f_p, fu2->f_p)) continue;
            if (basic_debug())
                zu_log("nmg_extrude_cleanup: calling nmg_isect_two_generic_faces(fu=%p, fu2=%p)\n",
                       (void *)fu1, (void *)fu2);
            nmg_isect_two_generic_faces(fu1, fu2, vlfree, tol);
        }
        while (!ZU_LIST_IS_EMPTY(&s_tmp->fu_hd)) {
            struct faceuse *back = (struct faceuse *)s_tmp->fu_hd.forw;
            if (basic_debug()) zu_log("nmg_extrude_cleanup: moving fu %p back\n", (void *)back);
            nmg_mv_fu_between_shells(s, s_tmp, back);
        }
    }

    nmg_ks(s_tmp);
    zu_ptbl_free(&fus);
}

void nmg_fix_overlapping_loops(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_fix_overlapping_loops: s = %p\n", (void *)s);
    nmg_split_loops_into_faces(&s->l.magic, vlfree, tol);

    struct zu_ptbl loops;
    zu_ptbl_init(&loops, 64, " &loops ");
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        if (ZU_LIST_IS_EMPTY(&fu->lu_hd) || fu->lu_hd.forw->forw == &fu->lu_hd) continue;
        fix_face_loops(fu, &loops, vlfree, tol);
    }
    zu_ptbl_free(&loops);
    if (basic_debug()) zu_log("nmg_fix_overlapping_loops: done\n");
}

void nmg_trace_overlap_loop(struct edgeuse *start_eu, struct loopuse *lu1, struct loopuse *lu2,
                            struct zu_ptbl *loops) {
    NMG_CK_EDGEUSE(start_eu);
    NMG_CK_LOOPUSE(lu1);
    NMG_CK_LOOPUSE(lu2);
    struct zu_ptbl *tab =
        (struct zu_ptbl *)zu_malloc(sizeof(struct zu_ptbl), "nmg_fix_overlapping_loops: loop_tab");
    zu_ptbl_init(tab, 64, " new_lu_tab ");
    zu_ptbl_ins(loops, tab);
    zu_ptbl_ins(tab, start_eu);

    const struct vertex *start_v = eu_start(start_eu);
    struct loopuse *walk = lu1, *other = lu2;
    // Each edgeuse is listed at most once, so a walk longer than both loops has lost its way
    const int limit = loop_length(lu1) + loop_length(lu2) + 1;
    struct edgeuse *eu = next_in_loop(start_eu);
    for (int steps = 0; steps < limit; steps++) {
        struct vertex *v = eu_start(eu);
        if (v == start_v) return;
        if (!vertex_in_loop(v, other)) {
            zu_ptbl_ins(tab, eu);
            eu = next_in_loop(eu);
            continue;
        }
        bool begun = false;
        for (int64_t i = 0; i < loops->count && !begun; i++) {
            const struct zu_ptbl *t = (const struct zu_ptbl *)ZU_PTBL_GET(loops, i);
            begun = t->count > 0 && ZU_PTBL_GET(t, 0) == eu;
        }
        if (!begun) nmg_trace_overlap_loop(eu, walk, other, loops);
        struct edgeuse *cross = eu_of_loop_at(v, other);
        zu_ptbl_ins(tab, cross);
        eu = next_in_loop(cross);
        struct loopuse *tmp = walk;
        walk = other;
        other = tmp;
    }
    zu_log("nmg_trace_overlap_loop: loop from %p does not close\n", (void *)start_eu);
}

void nmg_break_crossed_loops(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (!is_edge_loop(lu)) continue;
            struct edgeuse *e;
            ZU_LIST_FOR(e, edgeuse, &lu->down_hd) {
                for (struct edgeuse *h = (struct edgeuse *)e->l.forw;
                     (void *)h != (void *)&lu->down_hd; h = (struct edgeuse *)h->l.forw) {
                    break_pair(e, h, s, tol);
                }
            }
        }
    }
}
