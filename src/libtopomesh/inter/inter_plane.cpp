// Cutting a loop where it meets a plane, whether two faces cross each other cleanly along the
// line of their planes, and the check that the faces around every edge of a shell follow each
// other in monotonic angle.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <cstddef>

#include "fcut/fcut_private.h"

using nmgfcut::eu_next_circ;
using nmgfcut::eu_prev_circ;
using nmgfcut::vpt;

namespace {

bool polysect_debug() {
    return (nmg_debug & NMG_DEBUG_POLYSECT) != 0;
}

enum class Side { on, in, out };

Side plane_side(const struct vertex *v, const plane_t pl, const struct zn_tol *tol) {
    const fastf_t d = VDOT(pl, vpt(v)) - pl[3];
    if (d > tol->dist) return Side::out;
    if (d < -tol->dist) return Side::in;
    return Side::on;
}

struct vertex *vt_at(const struct zu_ptbl *t, int64_t i) {
    return (struct vertex *)ZU_PTBL_GET(t, i);
}

// True when the two edgeuses run between the same two vertices, in either direction.
bool same_ends(const struct edgeuse *a, const struct edgeuse *b) {
    const struct vertex *a1 = a->vu_p->v_p, *a2 = a->eumate_p->vu_p->v_p;
    const struct vertex *b1 = b->vu_p->v_p, *b2 = b->eumate_p->vu_p->v_p;
    return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

// True when the crack loop turns back at v: an edgeuse from v is followed or preceded by one
// between the same vertices.
bool loop_turns_back_at(const struct loopuse *lu, const struct vertex *v) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p != v) continue;
        if (same_ends(eu, eu_next_circ(eu)) || same_ends(eu, eu_prev_circ(eu))) return true;
    }
    return false;
}

// Splits a crack loop at every listed vertex where it does not turn back.
void split_crack_loop(struct loopuse *lu, struct zu_ptbl *cut_list, const struct zn_tol *tol) {
    for (int64_t i = 0; i < cut_list->count;) {
        struct vertex *v = vt_at(cut_list, i);
        if (loop_turns_back_at(lu, v))
            (void)zu_ptbl_rm(cut_list, v);
        else
            i++;
    }
    if (cut_list->count == 0) {
        zu_log("no loops need cutting\n");
        return;
    }

    struct zu_ptbl lus;
    zu_ptbl_init(&lus, 64, " &lus");
    (void)zu_ptbl_ins(&lus, lu);
    for (int64_t i = 0; i < cut_list->count; i++) {
        struct vertex *v = vt_at(cut_list, i);
        for (int64_t k = 0; k < lus.count; k++) {
            struct loopuse *lu1 = (struct loopuse *)ZU_PTBL_GET(&lus, k);
            struct vertexuse *vu = nmg_find_vertex_in_lu(v, lu1);
            if (!vu) continue;
            if (polysect_debug()) zu_log("Splitting lu %p at vu %p\n", (void *)lu1, (void *)vu);
            struct loopuse *new_lu = nmg_split_lu_at_vu(lu1, vu);
            NMG_CK_LOOPUSE(new_lu);
            nmg_lu_reorient(lu1);
            nmg_lu_reorient(new_lu);
            nmg_loop_a(lu1->l_p, tol);
            nmg_loop_a(new_lu->l_p, tol);
            (void)zu_ptbl_ins(&lus, new_lu);
            break;
        }
    }
    zu_ptbl_free(&lus);
}

// Orders the cut list along the line through its two farthest vertices.
void sort_cut_list(struct zu_ptbl *cut_list) {
    const int64_t n = cut_list->count;
    fastf_t max_dist = 0.0;
    int64_t start = -1;
    for (int64_t i = 0; i < n; i++) {
        for (int64_t k = i; k < n; k++) {
            const fastf_t d = DIST_PNT_PNT_SQ(vpt(vt_at(cut_list, i)), vpt(vt_at(cut_list, k)));
            if (d > max_dist) {
                max_dist = d;
                start = i;
            }
        }
    }
    if (start < 0) {
        zu_log("nmg_cut_lu_into_coplanar_and_non: Cannot find endpoints\n");
        zu_bomb("nmg_cut_lu_into_coplanar_and_non: Cannot find endpoints\n");
    }

    const fastf_t *p0 = vpt(vt_at(cut_list, start));
    fastf_t *dist = (fastf_t *)zu_calloc((size_t)n, sizeof(fastf_t), "distance array");
    for (int64_t i = 0; i < n; i++) dist[i] = DIST_PNT_PNT_SQ(p0, vpt(vt_at(cut_list, i)));
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int64_t i = 0; i + 1 < n; i++) {
            if (!(dist[i] > dist[i + 1])) continue;
            void *t = cut_list->buffer[i];
            cut_list->buffer[i] = cut_list->buffer[i + 1];
            cut_list->buffer[i + 1] = t;
            const fastf_t td = dist[i];
            dist[i] = dist[i + 1];
            dist[i + 1] = td;
            swapped = true;
        }
    }
    if (polysect_debug()) {
        zu_log("After sorting:\n");
        for (int64_t i = 0; i < n; i++)
            zu_log("v=%p, dist=%g\n", (void *)vt_at(cut_list, i), dist[i]);
    }
    zu_free(dist, "distance array");
}

// Puts every use of v in fu on the state's list with distance d.
void enlist_uses_in_fu(struct nmg_inter_struct *is, const struct vertex *v,
                       const struct faceuse *fu, fastf_t d) {
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (nmg_find_fu_of_vu(vu) == fu) nmg_enlist_one_vu(is, vu, d);
    }
}

// True when lu has an edgeuse running from va to vb.
bool lu_has_eu(const struct loopuse *lu, const struct vertex *va, const struct vertex *vb) {
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == va && eu->eumate_p->vu_p->v_p == vb) return true;
    }
    return false;
}

// Cuts the face of is->fu1 from va to vb with the face cutter, after putting on the list every
// vertex of the face on that segment (splitting the edges it crosses).
void cut_between(struct nmg_inter_struct *is, const struct model *m, struct vertex *va,
                 struct vertex *vb, struct zu_list *vlfree) {
    struct faceuse *fu1 = is->fu1;
    const fastf_t *pa = vpt(va);
    vect_t seg;
    VSUB2(seg, vpt(vb), pa);
    const fastf_t len = MAGNITUDE(seg);
    VMOVE(is->pt, pa);
    VMOVE(is->dir, seg);
    VUNITIZE(is->dir);

    zu_ptbl_reset(is->l1);
    enlist_uses_in_fu(is, va, fu1, 0.0);
    enlist_uses_in_fu(is, vb, fu1, len);

    // Every vertex of the face on the segment, and every edge crossing it, goes on the list
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (nmgfcut::is_vertex_loop(lu)) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            const fastf_t *q = vpt(eu->vu_p->v_p);
            vect_t e;
            VSUB2(e, vpt(eu->eumate_p->vu_p->v_p), q);
            fastf_t dist[2];
            const int code = zg_isect_lseg3_lseg3(dist, pa, seg, q, e, &is->tol);
            if (code == 0) {
                if (dist[0] > 0.0 && dist[0] < 1.0)
                    enlist_uses_in_fu(is, eu->vu_p->v_p, fu1, len * dist[0]);
                if (dist[1] > 0.0 && dist[1] < 1.0)
                    enlist_uses_in_fu(is, eu->eumate_p->vu_p->v_p, fu1, len * dist[1]);
            } else if (code > 0) {
                if (!(dist[0] > 0.0 && dist[0] < 1.0 && dist[1] > 0.0 && dist[1] < 1.0)) continue;
                point_t hit;
                VJOIN1(hit, pa, dist[0], seg);
                struct vertex *v = nullptr;
                const struct vertexuse *found = nmg_find_pnt_in_face(fu1, hit, &is->tol);
                if (found)
                    v = found->v_p;
                else
                    v = nmg_find_pnt_in_model(m, hit, &is->tol);
                struct edgeuse *new_eu = nmg_esplit(v, eu, 1);
                v = new_eu->vu_p->v_p;
                if (!v->vg_p) nmg_vertex_gv(v, hit);
                enlist_uses_in_fu(is, v, fu1, len * dist[0]);
            }
        }
    }

    if (polysect_debug()) zu_log("nmg_cut_lu_into_coplanar_and_non: calling face cutter\n");
    zu_ptbl_reset(is->l2);
    (void)nmg_face_cutjoin(is->l1, is->l2, is->mag1, is->mag2, fu1, is->fu2, is->pt, is->dir,
                           is->on_eg, vlfree, &is->tol);
}

// Counts, on each side of the line of intersection, the vertices of fu above, below and on the
// other face's plane; true when each side lies wholly above or wholly below it.
bool crosses_cleanly(const struct nmg_inter_struct *bs, const struct faceuse *fu,
                     const plane_t other, const vect_t left, struct zu_list *vlfree,
                     const struct zn_tol *tol) {
    enum { kAbove, kBelow, kOn };
    size_t counts[2][3] = {{0, 0, 0}, {0, 0, 0}};
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &fu->l.magic, vlfree);
    for (int64_t i = 0; i < verts.count; i++) {
        const fastf_t *p = vpt(vt_at(&verts, i));
        fastf_t dist;
        point_t foot;
        if (zg_dist_pnt3_line3(&dist, foot, bs->pt, bs->dir, p, tol) < 2) continue;
        const fastf_t s = VDOT(other, p) - other[3];
        vect_t off;
        VSUB2(off, p, foot);
        const int side = VDOT(off, left) > 0.0 ? 0 : 1;
        if (s > tol->dist)
            counts[side][kAbove]++;
        else if (s < -tol->dist)
            counts[side][kBelow]++;
        else
            counts[side][kOn]++;
    }
    zu_ptbl_free(&verts);
    for (int side = 0; side < 2; side++) {
        if (counts[side][kAbove] && counts[side][kBelow]) return false;
        if (counts[side][kOn]) return false;
    }
    return true;
}

}  // namespace

void nmg_cut_lu_into_coplanar_and_non(struct loopuse *lu, plane_t pl, struct nmg_inter_struct *is,
                                      struct zu_list *vlfree) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(is->fu1);
    if (polysect_debug())
        zu_log("nmg_cut_lu_into_coplanar_and_non(lu=%p, pl=%g %g %g %g)\n", (void *)lu, pl[0],
               pl[1], pl[2], pl[3]);
    const struct model *m = nmg_find_model(&is->fu1->l.magic);
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return;
    const struct zn_tol *tol = &is->tol;

    // Classify the loop against the plane, pairing the vertices where it goes on or off it
    struct zu_ptbl cut_list;
    zu_ptbl_init(&cut_list, 64, " &cut_list");
    size_t n_on = 0, n_in = 0, n_out = 0;
    auto count = [&](Side s) {
        if (s == Side::on)
            n_on++;
        else if (s == Side::in)
            n_in++;
        else
            n_out++;
    };
    const struct edgeuse *first = (const struct edgeuse *)lu->down_hd.forw;
    Side prev = plane_side(first->vu_p->v_p, pl, tol);
    count(prev);
    struct vertex *held = nullptr;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        struct vertex *end_v = eu->eumate_p->vu_p->v_p;
        const Side cur = plane_side(end_v, pl, tol);
        count(cur);
        struct vertex *boundary = nullptr;
        if (prev != Side::on && cur == Side::on)
            boundary = end_v;
        else if (prev == Side::on && cur != Side::on)
            boundary = eu->vu_p->v_p;
        prev = cur;
        if (!boundary) continue;
        if (!held) {
            held = boundary;
        } else if (boundary != held) {
            (void)zu_ptbl_ins(&cut_list, held);
            (void)zu_ptbl_ins(&cut_list, boundary);
            held = nullptr;
        }
    }

    if (polysect_debug()) {
        zu_log("\t pl=(%g %g %g %g)\n", pl[0], pl[1], pl[2], pl[3]);
        zu_log("\tcut_lists=%zu, on=%zu, in=%zu, out=%zu\n", (size_t)cut_list.count, n_on, n_in,
               n_out);
        if (cut_list.count) {
            zu_log("\tcut_lists:\n");
            for (int64_t i = 0; i < cut_list.count; i++)
                zu_log("\t\t%zu, %p\n", (size_t)(i + 1), (void *)vt_at(&cut_list, i));
        }
    }

    if (n_on == 0) {
        zu_ptbl_free(&cut_list);
        return;
    }
    if (cut_list.count < 2) {
        zu_ptbl_free(&cut_list);
        if (polysect_debug()) zu_log("No loops need cutting\n");
        return;
    }

    if (nmg_loop_is_a_crack(lu)) {
        if (polysect_debug()) zu_log("Loop is a crack\n");
        split_crack_loop(lu, &cut_list, tol);
        zu_ptbl_free(&cut_list);
        return;
    }

    if (cut_list.count % 2) {
        zu_log("Uneven number (%zu) of vertices on cut list\n", (size_t)cut_list.count);
        zu_bomb("Uneven number of vertices on cut list");
    }

    if (cut_list.count > 2) sort_cut_list(&cut_list);

    for (int64_t i = 0; i + 1 < cut_list.count; i += 2) {
        struct vertex *va = vt_at(&cut_list, i);
        struct vertex *vb = vt_at(&cut_list, i + 1);
        if (va == vb) continue;
        if (lu_has_eu(lu, va, vb)) continue;
        if (DIST_PNT_PNT(vpt(va), vpt(vb)) <= tol->dist) continue;
        cut_between(is, m, va, vb, vlfree);
    }
    zu_ptbl_free(&cut_list);
}

int nmg_faces_can_be_intersected(struct nmg_inter_struct *bs, const struct faceuse *fu1,
                                 const struct faceuse *fu2, struct zu_list *vlfree,
                                 const struct zn_tol *tol) {
    NMG_CK_INTER_STRUCT(bs);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    NMG_CK_TOL(tol);

    plane_t pl1, pl2;
    nmgfcut::fu_plane(pl1, fu1);
    nmgfcut::fu_plane(pl2, fu2);
    VCROSS(bs->dir, pl1, pl2);
    if (MAGSQ(bs->dir) <= nmgfcut::kSmall) return 0;
    VUNITIZE(bs->dir);

    // The line of the two planes, anchored where a plane through the faces' low corner meets it
    const struct face *f1 = fu1->f_p;
    const struct face *f2 = fu2->f_p;
    point_t c;
    VMOVE(c, f1->min_pt);
    VMIN(c, f2->min_pt);
    plane_t pl3;
    VMOVE(pl3, bs->dir);
    pl3[3] = VDOT(bs->dir, c);
    if (zg_make_pnt_3planes(bs->pt, pl3, pl1, pl2) < 0) return 0;

    // Each face's vertices are sided by that face's own left vector: measured with fu1's, the
    // vertices of a face standing perpendicular to fu1 would all fall on one side.
    vect_t left1, left2;
    VCROSS(left1, pl1, bs->dir);
    VCROSS(left2, pl2, bs->dir);
    if (!crosses_cleanly(bs, fu1, pl2, left1, vlfree, tol)) return 0;
    return crosses_cleanly(bs, fu2, pl1, left2, vlfree, tol) ? 1 : 0;
}

void nmg_check_radial_angles(const char *str, struct shell *s, struct zu_list *vlfree,
                             const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    constexpr size_t kMaxFaces = 200;

    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &s->l.magic, vlfree);
    for (int64_t i = 0; i < edges.count; i++) {
        struct edge *e = (struct edge *)ZU_PTBL_GET(&edges, i);
        NMG_CK_EDGE(e);
        struct edgeuse *eu = e->eu_p;
        NMG_CK_EDGEUSE(eu);
        if (!nmg_find_fu_of_eu(eu)) continue;

        // The frame about the edge: x its face's left vector, y completing it about the edge
        vect_t xvec, yvec, ev;
        if (nmg_find_eu_leftvec(xvec, eu))
            zu_bomb("nmg_check_radial_angles() eu not part of a face!!");
        VSUB2(ev, vpt(eu->eumate_p->vu_p->v_p), vpt(eu->vu_p->v_p));
        VUNITIZE(ev);
        VCROSS(yvec, ev, xvec);

        const struct faceuse *fus[kMaxFaces];
        fastf_t angles[kMaxFaces];
        size_t n = 0;
        struct edgeuse *eu1 = eu;
        do {
            const struct faceuse *fu = nmg_find_fu_of_eu(eu1);
            if (fu) {
                if (n >= kMaxFaces) {
                    zu_log("Too many faces in nmg_check_radial_angles (%zu)\n", n + 1);
                    zu_bomb("Too many faces in nmg_check_radial_angles\n");
                }
                vect_t left;
                fus[n] = fu;
                angles[n] =
                    nmg_find_eu_leftvec(left, eu1) ? -M_PI : zg_angle_measure(left, xvec, yvec);
                n++;
            }
            eu1 = eu1->eumate_p->radial_p;
        } while (eu1 != eu);

        if (n < 2) continue;

        // From the third angle on, the first distinct angle sets the direction and no later one
        // may go against it
        bool violation = false;
        int start = -1;
        bool increasing = false;
        for (size_t k = 2; k < n; k++) {
            const fastf_t a = angles[k];
            if (std::fabs(a) < nmgfcut::kSmall || std::fabs(a - 2 * M_PI) < nmgfcut::kSmall)
                continue;
            if (std::fabs(a - angles[k - 1]) < nmgfcut::kSmall) continue;
            if (start < 0) {
                start = (int)k;
                increasing = a > angles[k - 1];
                continue;
            }
            if (increasing ? a < angles[k - 1] : a > angles[k - 1]) {
                violation = true;
                break;
            }
        }
        if (!violation) continue;

        zu_log("%s", str);
        zu_log("nmg_check_radial_angles(): angles not monotonically increasing or decreasing\n");
        zu_log("start=%d, increasing = %d\n", start, increasing ? 1 : 0);
        zu_log("\tfaces around eu %p\n", (void *)eu);
        for (size_t k = 0; k < n; k++)
            zu_log("\t\tfu=%p, angle=%g\n", (const void *)fus[k], angles[k] * 57.29577951308232);
        zu_bomb("nmg_check_radial_angles(): angles not monotonically increasing or decreasing\n");
    }
    zu_ptbl_free(&edges);
}
