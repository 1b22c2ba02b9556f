// Two faces in one plane: fuse their coincident vertices, split edges where they cross, give each
// face a use of every vertex of the other that lies inside it, and cut each face along the edges
// of the other whose ends it holds.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_crack.h>
#include <topomesh/nmg_fcut.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "inter/inter_private.h"

using nmg_inter::eu_next_circ;
using nmg_inter::polysect_dbg;
using nmg_inter::vertex_pt;

namespace {

constexpr fastf_t kTiny = 1.0e-77;

// Where a position along eu1 lies: before its start, at it, inside, at its end, or after it.
enum class Pos { before, zero, inside, one, after };

Pos position_of(fastf_t t) {
    if (std::fabs(t) < kTiny) return Pos::zero;
    if (std::fabs(t - 1.0) < kTiny) return Pos::one;
    if (t < -kTiny) return Pos::before;
    if (t > 1.0 + kTiny) return Pos::after;
    return Pos::inside;
}

// The edgeuse before eu in its loop, the list head skipped.
struct edgeuse *eu_prev_circ(const struct edgeuse *eu) {
    struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return reinterpret_cast<struct edgeuse *>(p);
}

// True when v is eu's start vertex, its end vertex, the start of the edgeuse before it or the
// end of the edgeuse after it: a vertex at which eu is not to be split.
bool near_ends_of(const struct vertex *v, const struct edgeuse *eu) {
    if (!v) return false;
    if (v == eu->vu_p->v_p || v == eu->eumate_p->vu_p->v_p) return true;
    if (v == eu_prev_circ(eu)->vu_p->v_p) return true;
    return v == eu_next_circ(eu)->eumate_p->vu_p->v_p;
}

// Puts the vertices of every loop of fu into verts, each once.
void gather_loop_verts(struct zu_ptbl *verts, const struct faceuse *fu) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
        if (child == NMG_VERTEXUSE_MAGIC) {
            const struct vertexuse *vu =
                reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw);
            (void)zu_ptbl_ins_unique(verts, vu->v_p);
        } else if (child == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd)(void) zu_ptbl_ins_unique(verts, eu->vu_p->v_p);
        } else {
            zu_bomb("nmg_coplanar_face_vertex_fuse(): invalid loopuse");
        }
    }
}

// Fuses the coincident vertices of both faces (both sides of each).
void nmg_coplanar_face_vertex_fuse(struct faceuse *fu1, struct faceuse *fu2, struct zu_list *vlfree,
                                   const struct zn_tol *tol) {
    struct zu_ptbl verts;
    zu_ptbl_init(&verts, 128, "&verts");
    gather_loop_verts(&verts, fu1);
    gather_loop_verts(&verts, fu1->fumate_p);
    gather_loop_verts(&verts, fu2);
    gather_loop_verts(&verts, fu2->fumate_p);
    (void)nmg_vertex_fuse(&verts.l.magic, vlfree, tol);
    zu_ptbl_free(&verts);
}

// True when some use of v lies in a loop of fu.
bool has_use_in(const struct vertex *v, const struct faceuse *fu) {
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (nmg_find_fu_of_vu(vu) == fu) return true;
    }
    return false;
}

// Splits eu's edge at v (a new vertex when v is NULL), sharing its geometry; the vertex at the
// split gets pt when it has no point yet. Returns the new edgeuse, which starts at the split.
struct edgeuse *split_at(struct edgeuse *eu, struct vertex *v, const point_t pt) {
    struct edgeuse *neu = nmg_esplit(v, eu, 1);
    struct vertex *nv = neu->vu_p->v_p;
    if (!nv->vg_p) nmg_vertex_gv(nv, pt);
    return neu;
}

// Gives each vertex of `from` that has no use in `into` and lies inside it a use there.
void make_duals(struct faceuse *from, struct faceuse *into, const char *fmt, struct zu_list *vlfree,
                const struct zn_tol *tol) {
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &from->l.magic, vlfree);
    for (int64_t i = 0; i < verts.count; i++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(&verts, i);
        NMG_CK_VERTEX(v);
        if (has_use_in(v, into)) continue;
        const int cls = nmg_class_pnt_fu_except(vertex_pt(v), into, nullptr, nullptr, nullptr,
                                                nullptr, 0, 0, vlfree, tol);
        if (cls != NMG_CLASS_AinB) continue;
        if (polysect_dbg()) zu_log(fmt, (void *)v, (void *)into);
        (void)nmg_make_dualvu(v, into, tol);
    }
    zu_ptbl_free(&verts);
}

// For every edge of `along` whose two ends both have uses in `cut`, cuts `cut` along it.
void cut_along_edges(struct nmg_inter_struct *is, struct faceuse *along, struct faceuse *cut,
                     bool cut_is_fu2, const char *msg, struct zu_list *vlfree) {
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &along->lu_hd) {
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            struct vertex *vs = eu->vu_p->v_p;
            struct vertex *ve = eu->eumate_p->vu_p->v_p;
            if (!has_use_in(vs, cut) || !has_use_in(ve, cut)) continue;
            if (polysect_dbg())
                zu_log("Making EU %p an intersect line for face cutting\n", (void *)eu);
            const struct vertexuse *vu;
            ZU_LIST_FOR(vu, vertexuse, &vs->vu_hd) {
                if (nmg_find_fu_of_vu(vu) == cut) nmg_enlist_one_vu(is, vu, 0.0);
            }
            ZU_LIST_FOR(vu, vertexuse, &ve->vu_hd) {
                if (nmg_find_fu_of_vu(vu) == cut) nmg_enlist_one_vu(is, vu, 1.0);
            }
            if (polysect_dbg()) zu_log(msg, (void *)cut);
            // Enlisting may have grown the arrays, so they are read only now. The uses go to the
            // list of their shell: the first one when both faces lie in one shell.
            const bool second = cut_is_fu2 && is->s1 != is->s2;
            struct zu_ptbl *list = second ? is->l2 : is->l1;
            fastf_t *mag = second ? is->mag2 : is->mag1;
            (void)nmg_fcut_face_2d(list, mag, cut, along, vlfree, &is->tol);
            zu_ptbl_reset(is->l1);
            zu_ptbl_reset(is->l2);
        }
    }
}

}  // namespace

extern "C" void nmg_isect_two_face2p_jra(struct nmg_inter_struct *is, struct faceuse *fu1,
                                         struct faceuse *fu2, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACEUSE(fu2);
    const struct zn_tol *tol = &is->tol;
    if (polysect_dbg())
        zu_log("nmg_isect_two)face2p_jra: fu1=%p, fu2=%p\n", (void *)fu1, (void *)fu2);

    nmg_coplanar_face_vertex_fuse(fu1, fu2, vlfree, tol);

    struct model *m = nmg_find_model(&fu1->l.magic);
    NMG_CK_MODEL(m);
    struct zu_ptbl eus1, eus2;
    nmg_edgeuse_tabulate(&eus1, &fu1->l.magic, vlfree);
    nmg_edgeuse_tabulate(&eus2, &fu2->l.magic, vlfree);
    is->mag_len = 2 * (size_t)(eus1.count + eus2.count);
    const size_t mag_room = std::max<size_t>(is->mag_len, 1);
    is->mag1 = (fastf_t *)zu_malloc(mag_room * sizeof(fastf_t), "mag1");
    is->mag2 = (fastf_t *)zu_malloc(mag_room * sizeof(fastf_t), "mag2");
    for (size_t i = 0; i < is->mag_len; i++) is->mag1[i] = is->mag2[i] = 1.0e73;
    is->s1 = fu1->s_p;
    is->s2 = fu2->s_p;
    is->fu1 = fu1;
    is->fu2 = fu2;

    // Edge crossings. Every piece of an edge of fu1 is tested against every piece of an edge of
    // fu2: an edge crossed twice is split at the first crossing found, and the piece split off
    // (or broken off at a vertex) may hold the other crossing, so such pieces join the pass.
    std::vector<struct edgeuse *> work1;
    std::unordered_set<const struct edgeuse *> seen1, seen2;
    for (int64_t i = 0; i < eus1.count; i++) {
        work1.push_back((struct edgeuse *)ZU_PTBL_GET(&eus1, i));
        seen1.insert(work1.back());
    }
    for (int64_t j = 0; j < eus2.count; j++)
        seen2.insert((const struct edgeuse *)ZU_PTBL_GET(&eus2, j));

    // Adds to `tab` (and `seen`) the edgeuses of fu that it does not hold yet.
    auto add_new_pieces = [&](const struct faceuse *fu,
                              std::unordered_set<const struct edgeuse *> &seen, auto &&append) {
        struct zu_ptbl now;
        nmg_edgeuse_tabulate(&now, &fu->l.magic, vlfree);
        bool added = false;
        for (int64_t k = 0; k < now.count; k++) {
            struct edgeuse *e = (struct edgeuse *)ZU_PTBL_GET(&now, k);
            if (seen.insert(e).second) {
                append(e);
                added = true;
            }
        }
        zu_ptbl_free(&now);
        return added;
    };
    auto append1 = [&](struct edgeuse *e) { work1.push_back(e); };
    auto append2 = [&](struct edgeuse *e) { (void)zu_ptbl_ins(&eus2, e); };

    for (size_t i = 0;; i++) {
        if (i >= work1.size() && !add_new_pieces(fu1, seen1, append1)) break;
        struct edgeuse *eu1 = work1[i];
        NMG_CK_EDGEUSE(eu1);
        (void)add_new_pieces(fu2, seen2, append2);
        point_t p;
        vect_t u;
        VMOVE(p, vertex_pt(eu1->vu_p->v_p));
        VSUB2(u, vertex_pt(eu1->eumate_p->vu_p->v_p), p);
        // An edge whose ends have come together (an offset that folded a face) crosses nothing
        if (MAGSQ(u) < tol->dist_sq) continue;

        for (int64_t j = 0; j < eus2.count; j++) {
            struct edgeuse *eu2 = (struct edgeuse *)ZU_PTBL_GET(&eus2, j);
            NMG_CK_EDGEUSE(eu2);
            point_t q;
            vect_t w;
            VMOVE(q, vertex_pt(eu2->vu_p->v_p));
            VSUB2(w, vertex_pt(eu2->eumate_p->vu_p->v_p), q);
            if (MAGSQ(w) < tol->dist_sq) continue;
            fastf_t dist[2] = {0.0, 0.0};
            const int code = zg_isect_lseg3_lseg3(dist, p, u, q, w, tol);
            if (code < 0) continue;

            fastf_t hits[2];
            int nhits = 0;
            if (code > 0) {
                const Pos pos = position_of(dist[0]);
                if (pos == Pos::zero || pos == Pos::one) continue;
                if (pos != Pos::inside)
                    zu_bomb("nmg_isect_two_face2p_jra(): dist[0] not within 0-1\n");
                hits[nhits++] = dist[0];
            } else {
                const Pos a = position_of(dist[0]);
                const Pos b = position_of(dist[1]);
                if (a == Pos::inside) hits[nhits++] = dist[0];
                if (b == Pos::inside) hits[nhits++] = dist[1];
                if (nhits == 0) {
                    if (a != b) continue;
                    zu_log("nmg_isect_two_face2p_jra(): dist[0] = %f dist[1] = %f\n", dist[0],
                           dist[1]);
                    zu_bomb("nmg_isect_two_face2p_jra(): unexpected condition\n");
                }
                // Both ends of eu2 inside eu1: the points are taken along eu1 as it stands now
                // and the farther one is split off first, so that the nearer one still lies on
                // eu1 (which keeps its start) when its turn comes.
                if (nhits == 2 && hits[0] < hits[1]) std::swap(hits[0], hits[1]);
            }
            point_t hit_pts[2];
            for (int h = 0; h < nhits; h++) VJOIN1(hit_pts[h], p, hits[h], u);

            for (int h = 0; h < nhits; h++) {
                const fastf_t *hit_pt = hit_pts[h];
                struct vertex *v = nullptr;
                struct vertexuse *vu = nmg_find_pnt_in_face(fu2, hit_pt, tol);
                if (!vu) vu = nmg_find_pnt_in_face(fu1, hit_pt, tol);
                if (vu)
                    v = vu->v_p;
                else
                    v = nmg_find_pnt_in_model(m, hit_pt, tol);
                if (code == 0 && !v) {
                    zu_log("dist[0] = %f dist[1] = %f hit_no = %d\n", dist[0], dist[1], h);
                    zu_bomb("nmg_isect_two_face2p_jra(): Can not find vertexuse");
                }
                if (polysect_dbg()) {
                    zu_log("eus %p and %p intersect #%d at (%f %f %f)\n", (void *)eu1, (void *)eu2,
                           h, hit_pt[0], hit_pt[1], hit_pt[2]);
                    if (v) zu_log("Found vertex (%p) at hit_pt\n", (void *)v);
                }

                if (!near_ends_of(v, eu1)) {
                    if (polysect_dbg()) zu_log("Splitting eu1 %p\n", (void *)eu1);
                    struct edgeuse *neu = split_at(eu1, v, hit_pt);
                    v = neu->vu_p->v_p;
                    VSUB2(u, vertex_pt(eu1->eumate_p->vu_p->v_p), p);
                }

                if (code > 0 && !near_ends_of(v, eu2)) {
                    if (polysect_dbg()) {
                        zu_log("Splitting eu2 %p\n", (void *)eu2);
                        zu_log("Distance to hit_pt = %g from vu1, %g from vu2\n",
                               DIST_PNT_PNT(hit_pt, vertex_pt(eu2->vu_p->v_p)),
                               DIST_PNT_PNT(hit_pt, vertex_pt(eu2->eumate_p->vu_p->v_p)));
                    }
                    struct edgeuse *neu = split_at(eu2, v, hit_pt);
                    v = neu->vu_p->v_p;
                    (void)zu_ptbl_ins(&eus2, neu);
                    seen2.insert(neu);
                }

                (void)nmg_break_all_es_on_v(&fu1->l.magic, v, vlfree, tol);
                (void)nmg_break_all_es_on_v(&fu2->l.magic, v, vlfree, tol);
            }
            // eu2's own extent may have changed; a later eu2 is read afresh.
        }
    }
    zu_ptbl_free(&eus1);
    zu_ptbl_free(&eus2);

    // Dual vertexuses of the vertices lying inside the other face.
    make_duals(fu1, fu2, "Making dualvu of vertex %p in fu2 %p\n", vlfree, tol);
    make_duals(fu2, fu1, "Making dualvu of vertex %p in fu1 %p\n", vlfree, tol);

    // Cutting each face along the edges of the other whose ends it holds.
    struct zu_ptbl vert_list1, vert_list2;
    zu_ptbl_init(&vert_list1, 64, " &vert_list1");
    zu_ptbl_init(&vert_list2, 64, " &vert_list2");
    is->l1 = &vert_list1;
    is->l2 = &vert_list2;
    cut_along_edges(is, fu1, fu2, true, "Calling face cutter for fu2 %p\n", vlfree);
    cut_along_edges(is, fu2, fu1, false, "Calling face cutter for fu1 %p\n", vlfree);

    zu_free(is->mag1, "nmg_isect_two_face2p_jra: mag1");
    zu_free(is->mag2, "nmg_isect_two_face2p_jra: mag2");
    is->mag1 = nullptr;
    is->mag2 = nullptr;
    is->mag_len = 0;
    zu_ptbl_free(&vert_list1);
    zu_ptbl_free(&vert_list2);
    is->l1 = nullptr;
    is->l2 = nullptr;
}
