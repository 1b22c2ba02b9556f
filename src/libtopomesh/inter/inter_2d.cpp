// Making a face's topology agree with points and edges of the other face in their common plane:
// breaking edges at vertices, merging coincident vertices, breaking two crossing edges at one new
// vertex, and cutting collinear overlapping edges at each other's ends.
#include <math.h>
#include <stdio.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include "inter/inter_private.h"

using nmg_inter::eu_next_circ;
using nmg_inter::polysect_dbg;
using nmg_inter::vertex_pt;

namespace {

// Room in the collinear routine's edgeuse list; at most six edgeuses arise.
constexpr int kMaxColinearEus = 20;

struct vertex *eu_end_v(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// The fraction counts as 0 or 1 within 1e-77.
bool is_zero(fastf_t d) {
    return ZERO(d);
}
bool is_one(fastf_t d) {
    return ZERO(d - 1.0);
}

void print_pt(const char *label, const point_t p) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

}  // namespace

struct edgeuse *nmg_break_eu_on_v(struct edgeuse *eu, struct vertex *v, struct faceuse *fu,
                                  struct nmg_inter_struct *is) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_VERTEX(v);
    NMG_CK_FACEUSE(fu);
    NMG_CK_INTER_STRUCT(is);

    struct vertex *va = eu->vu_p->v_p;
    struct vertex *vb = eu_next_circ(eu)->vu_p->v_p;
    if (v == va || v == vb) return nullptr;

    point_t a, b, p;
    nmg_get_2d_vertex(a, va, is, &fu->l.magic);
    nmg_get_2d_vertex(b, vb, is, &fu->l.magic);
    nmg_get_2d_vertex(p, v, is, &fu->l.magic);

    fastf_t t = 0.0;
    const int code = zg_isect_pnt2_lseg2(&t, a, b, p, &is->tol);
    switch (code) {
        case 3: {
            struct edgeuse *new_eu = nmg_ebreaker(v, eu, &is->tol);
            if (polysect_dbg()) {
                zu_log("nmg_break_eu_on_v() breaking eu=%p on v=%p, new_eu=%p\n", (void *)eu,
                       (void *)v, (void *)new_eu);
            }
            return new_eu;
        }
        case 1:
            nmg_jv(v, va);
            return nullptr;
        case 2:
            nmg_jv(v, vb);
            return nullptr;
        default:
            return nullptr;
    }
}

void nmg_isect_vert2p_face2p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                             struct faceuse *fu2) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_FACEUSE(fu2);

    if (polysect_dbg())
        zu_log("nmg_isect_vert2p_face2p(, vu1=%p, fu2=%p)\n", (void *)vu1, (void *)fu2);
    nmg_isect2d_prep(is, &fu2->l.magic);

    // The given vertex survives every merge, so vu1->v_p stays valid throughout
    struct vertex *v1 = vu1->v_p;
    int count = 0;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu2->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            struct vertexuse *vu2 = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
            struct vertex *v2 = vu2->v_p;
            bool match = v2 == v1;
            if (!match && zg_pnt3_pnt3_equal(vertex_pt(v1), vertex_pt(v2), &is->tol)) {
                nmg_jv(v1, v2);
                match = true;
            }
            if (match) {
                if (is->l1) nmg_enlist_vu(is, vu1, vu2, MAX_FASTF);
                count++;
            }
            continue;
        }

        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            if (eu->vu_p->v_p == v1) {
                if (is->l1) nmg_enlist_vu(is, vu1, eu->vu_p, MAX_FASTF);
                count++;
                continue;
            }
            struct edgeuse *new_eu = nmg_break_eu_on_v(eu, v1, fu2, is);
            if (new_eu) {
                if (is->l1) nmg_enlist_vu(is, vu1, new_eu->vu_p, MAX_FASTF);
                count++;
                continue;
            }
            // The vertex may have been merged into an end of this edge, whose use is then the
            // vertex's use in the face. A merge with the loop's first vertex is met only here
            // (that use is behind the walk); left uncounted, the vertex would get a spurious
            // self-loop below although it is already in the face.
            if (eu->vu_p->v_p == v1) {
                if (is->l1) nmg_enlist_vu(is, vu1, eu->vu_p, MAX_FASTF);
                count++;
            } else {
                struct edgeuse *next = eu_next_circ(eu);
                if (next->vu_p->v_p == v1) {
                    if (is->l1) nmg_enlist_vu(is, vu1, next->vu_p, MAX_FASTF);
                    count++;
                }
            }
        }
    }
    if (count) return;

    // The vertex lies on nothing of the face: give it a loop of its own there
    if (polysect_dbg()) print_pt("Making vertexloop", vertex_pt(v1));
    struct loopuse *plu = nmg_mlv(&fu2->l.magic, v1, OT_BOOLPLACE);
    nmg_loop_a(plu->l_p, &is->tol);
    if (is->l1) {
        struct vertexuse *vu2 = reinterpret_cast<struct vertexuse *>(plu->down_hd.forw);
        nmg_enlist_vu(is, vu1, vu2, MAX_FASTF);
    }
}

void nmg_break_eg_on_v(const struct edge_g_lseg *eg, struct vertex *v, const struct zn_tol *tol) {
    NMG_CK_EDGE_G_LSEG(eg);
    NMG_CK_VERTEX(v);
    ZN_CK_TOL(tol);

    vect_t dir;
    VMOVE(dir, eg->e_dir);
    VUNITIZE(dir);
    const fastf_t *vpt = vertex_pt(v);
    const fastf_t t = zg_dist_pnt3_along_line3(eg->e_pt, dir, vpt);

    struct zu_ptbl eus;
    nmg_edgeuse_with_eg_tabulate(&eus, &eg->l.magic);
    // Walk from the end: edgeuses made by the breaks below are not visited
    for (int64_t i = eus.count - 1; i >= 0; i--) {
        struct edgeuse *eu = static_cast<struct edgeuse *>(ZU_PTBL_GET(&eus, i));
        NMG_CK_EDGEUSE(eu);
        if (eu->g.lseg_p != eg) zu_bomb("nmg_break_eg_on_v() eu disowns eg\n");

        struct vertex *va = eu->vu_p->v_p;
        struct vertex *vb = eu_end_v(eu);
        if (va == v || vb == v) continue;
        const fastf_t *pa = vertex_pt(va);
        const fastf_t *pb = vertex_pt(vb);
        if (zg_pnt3_pnt3_equal(vpt, pa, tol)) {
            nmg_jv(v, va);
            continue;
        }
        if (zg_pnt3_pnt3_equal(vpt, pb, tol)) {
            nmg_jv(v, vb);
            continue;
        }
        const fastf_t ta = zg_dist_pnt3_along_line3(eg->e_pt, dir, pa);
        const fastf_t tb = zg_dist_pnt3_along_line3(eg->e_pt, dir, pb);
        if (NEAR_ZERO(ta - t, tol->dist) || NEAR_ZERO(tb - t, tol->dist)) continue;
        if (!zg_between(ta, t, tb, tol)) continue;
        struct edgeuse *new_eu = nmg_ebreaker(v, eu, tol);
        if (polysect_dbg()) {
            zu_log("nmg_break_eg_on_v(eg=%p, v=%p) new_eu=%p\n", (const void *)eg, (void *)v,
                   (void *)new_eu);
        }
    }
    zu_ptbl_free(&eus);
}

int nmg_isect_2colinear_edge2p(struct edgeuse *eu1, struct edgeuse *eu2, struct faceuse *fu,
                               struct nmg_inter_struct *is, struct zu_ptbl *l1,
                               struct zu_ptbl *l2) {
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_FACEUSE(fu);
    NMG_CK_INTER_STRUCT(is);

    if (polysect_dbg()) {
        zu_log("nmg_isect_2colinear_edge2p(eu1=%p, eu2=%p) START\n", (void *)eu1, (void *)eu2);
    }

    struct vertexuse *vu[4] = {eu1->vu_p, eu_next_circ(eu1)->vu_p, eu2->vu_p,
                               eu_next_circ(eu2)->vu_p};
    struct edge *e1 = eu1->e_p;
    struct edge *e2 = eu2->e_p;

    struct edgeuse *eus[kMaxColinearEus] = {eu1, eu2};
    int neu = 2;

    // Cut every piece at each of the four ends; new pieces are cut in their turn
    for (int i = 0; i < neu; i++) {
        for (int j = 0; j < 4; j++) {
            struct edgeuse *new_eu = nmg_break_eu_on_v(eus[i], vu[j]->v_p, fu, is);
            if (!new_eu) continue;
            if (neu >= kMaxColinearEus) zu_bomb("nmg_isect_2colinear_edge2p() too many edgeuses\n");
            eus[neu++] = new_eu;
            nmg_enlist_vu(is, new_eu->vu_p, vu[j], MAX_FASTF);
            if (l1 && new_eu->e_p == e1) {
                zu_ptbl_ins(l1, new_eu);
            } else if (l2 && new_eu->e_p == e2) {
                zu_ptbl_ins(l2, new_eu);
            }
        }
    }

    // Pieces that now run between the same two vertices share one edge
    for (int i = 0; i < neu; i++) {
        for (int j = i + 1; j < neu; j++) {
            struct vertex *ia = eus[i]->vu_p->v_p, *ib = eu_end_v(eus[i]);
            struct vertex *ja = eus[j]->vu_p->v_p, *jb = eu_end_v(eus[j]);
            if ((ia == ja && ib == jb) || (ia == jb && ib == ja))
                nmg_radial_join_eu(eus[i], eus[j], &is->tol);
        }
    }

    // Each original end with the first other end on the same vertex as its dual
    for (int i = 0; i < 4; i++) {
        struct vertexuse *dual = nullptr;
        for (int j = 0; j < 4; j++) {
            if (j != i && vu[j]->v_p == vu[i]->v_p) {
                dual = vu[j];
                break;
            }
        }
        nmg_enlist_vu(is, vu[i], dual, MAX_FASTF);
    }

    if (polysect_dbg()) {
        zu_log("nmg_isect_2colinear_edge2p(eu1=%p, eu2=%p) ret #eu=%d\n", (void *)eu1, (void *)eu2,
               neu);
    }
    return neu;
}

namespace {

void log_result(const struct edgeuse *eu1, const struct edgeuse *eu2, int ret) {
    if (!polysect_dbg()) return;
    zu_log("nmg_isect_edge2p_edge2p(eu1=%p, eu2=%p) END, ret=%d %s%s%s\n", (const void *)eu1,
           (const void *)eu2, ret,
           ret == 0           ? "NONE"
           : (ret & SHARED_V) ? "SHARED_V|"
                              : "",
           (ret & SPLIT1) ? "SPLIT1|" : "", (ret & SPLIT2) ? "SPLIT2" : "");
}

// One end of edge 1 is the intersection point (d1 is 0 or 1): merge or break edge 2 there.
int end_of_eu1_hits(struct nmg_inter_struct *is, struct vertexuse *vu1, const char *which,
                    struct edgeuse *eu2, struct vertexuse *vu2a, struct vertexuse *vu2b,
                    fastf_t d2) {
    const bool dbg = polysect_dbg();
    if (dbg) zu_log("\tvu=%p %s is intersect point\n", (void *)vu1, which);
    if ((d2 < 0.0 && !is_zero(d2)) || (d2 > 1.0 && !is_one(d2))) {
        if (dbg) zu_log("\teu1 line intersects eu2 outside vu2a...vu2b range, ignore.\n");
        return 0;
    }
    if (is_zero(d2)) {
        if (dbg) zu_log("\tvu2a matches %s\n", which);
        nmg_jv(vu1->v_p, vu2a->v_p);
        nmg_enlist_vu(is, vu1, vu2a, MAX_FASTF);
        return SHARED_V;
    }
    if (is_one(d2)) {
        if (dbg) zu_log("\tsecond point of eu2 matches %s\n", which);
        nmg_jv(vu1->v_p, vu2b->v_p);
        nmg_enlist_vu(is, vu1, vu2b, MAX_FASTF);
        return SHARED_V;
    }
    if (dbg) zu_log("\tbreaking eu2 on %s\n", which);
    struct edgeuse *new_eu = nmg_ebreaker(vu1->v_p, eu2, &is->tol);
    nmg_enlist_vu(is, vu1, new_eu->vu_p, MAX_FASTF);
    return SPLIT2;
}

}  // namespace

int nmg_isect_edge2p_edge2p(struct nmg_inter_struct *is, struct edgeuse *eu1, struct edgeuse *eu2,
                            struct faceuse *fu1, struct faceuse *fu2) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    NMG_CK_FACEUSE(fu2);
    const bool dbg = polysect_dbg();

    struct vertexuse *vu1a = eu1->vu_p;
    struct vertexuse *vu1b = eu_next_circ(eu1)->vu_p;
    struct vertexuse *vu2a = eu2->vu_p;
    struct vertexuse *vu2b = eu_next_circ(eu2)->vu_p;
    struct vertex *v1a = vu1a->v_p, *v1b = vu1b->v_p;
    struct vertex *v2a = vu2a->v_p, *v2b = vu2b->v_p;

    if (dbg) {
        zu_log(
            "nmg_isect_edge2p_edge2p(eu1=%p, eu2=%p) START\n\tfu1=%p, fu2=%p\n\tvu1a=%p "
            "vu1b=%p, vu2a=%p vu2b=%p\n\tv1a=%p v1b=%p,   v2a=%p v2b=%p\n",
            (void *)eu1, (void *)eu2, (void *)fu1, (void *)fu2, (void *)vu1a, (void *)vu1b,
            (void *)vu2a, (void *)vu2b, (void *)v1a, (void *)v1b, (void *)v2a, (void *)v2b);
    }

    int ret = 0;

    // Topology alone settles edges that already share both ends
    if (v1a == v2a && v1b == v2b) {
        if (dbg) zu_log("nmg_isect_edge2p_edge2p: shared edge topology, both ends\n");
        nmg_radial_join_eu(eu1, eu2, &is->tol);
        nmg_enlist_vu(is, vu1a, vu2a, MAX_FASTF);
        nmg_enlist_vu(is, vu1b, vu2b, MAX_FASTF);
        ret = SHARED_V;
        log_result(eu1, eu2, ret);
        return ret;
    }
    if (v1a == v2b && v1b == v2a) {
        if (dbg) zu_log("nmg_isect_edge2p_edge2p: shared edge topology, both ends, reversed.\n");
        nmg_radial_join_eu(eu1, eu2, &is->tol);
        nmg_enlist_vu(is, vu1a, vu2b, MAX_FASTF);
        nmg_enlist_vu(is, vu1b, vu2a, MAX_FASTF);
        ret = SHARED_V;
        log_result(eu1, eu2, ret);
        return ret;
    }

    // Intersect edge 1's line with edge 2's segment in fu2's frame
    point_t p1a, p1b, p2a, p2b;
    nmg_get_2d_vertex(p1a, v1a, is, &fu2->l.magic);
    nmg_get_2d_vertex(p1b, v1b, is, &fu2->l.magic);
    nmg_get_2d_vertex(p2a, v2a, is, &fu2->l.magic);
    nmg_get_2d_vertex(p2b, v2b, is, &fu2->l.magic);
    vect_t dir1, dir2;
    VSUB2(dir1, p1b, p1a);
    VSUB2(dir2, p2b, p2a);
    fastf_t dist[2] = {0.0, 0.0};
    const int status = zg_isect_line2_lseg2(dist, p1a, dir1, p2a, dir2, &is->tol);
    if (dbg) zu_log("\tzg_isect_line2_lseg2()=%d, dist: %g, %g\n", status, dist[0], dist[1]);

    if (status == 0) {
        const int neu = nmg_isect_2colinear_edge2p(eu1, eu2, fu2, is, nullptr, nullptr);
        ret = neu < 3 ? 0 : (SPLIT1 | SPLIT2);
        log_result(eu1, eu2, ret);
        return ret;
    }

    if (v1a == v2a || v1a == v2b || v1b == v2a || v1b == v2b) {
        if (dbg) zu_log("edge2p_edge2p: non-colinear edges share one vertex (topology)\n");
        if (v1a == v2a) {
            nmg_enlist_vu(is, vu1a, vu2a, MAX_FASTF);
        } else if (v1a == v2b) {
            nmg_enlist_vu(is, vu1a, vu2b, MAX_FASTF);
        }
        if (v1b == v2a) {
            nmg_enlist_vu(is, vu1b, vu2a, MAX_FASTF);
        } else if (v1b == v2b) {
            nmg_enlist_vu(is, vu1b, vu2b, MAX_FASTF);
        }
        ret = SHARED_V;
        log_result(eu1, eu2, ret);
        return ret;
    }

    if (status > 0) {
        const fastf_t d1 = dist[0], d2 = dist[1];
        const fastf_t *q1a = vertex_pt(v1a), *q1b = vertex_pt(v1b);
        point_t hit;
        vect_t d3;
        VSUB2(d3, q1b, q1a);
        VJOIN1(hit, q1a, d1, d3);
        const bool d2_inside = d2 > 0.0 && d2 < 1.0 && !is_zero(d2) && !is_one(d2);

        if (is_zero(d1)) {
            ret = end_of_eu1_hits(is, vu1a, "vu1a", eu2, vu2a, vu2b, d2);
        } else if (is_one(d1)) {
            ret = end_of_eu1_hits(is, vu1b, "vu1b", eu2, vu2a, vu2b, d2);
        } else if (d1 < 0.0 || d1 > 1.0) {
            if (dbg)
                zu_log("\tIntersect point on eu2 is outside vu1a...vu1b.  Break eu2 anyway.\n");
            if (is_zero(d2)) {
                nmg_enlist_vu(is, vu2a, nullptr, MAX_FASTF);
                ret = SHARED_V;
            } else if (is_one(d2)) {
                nmg_enlist_vu(is, vu2b, nullptr, MAX_FASTF);
                ret = SHARED_V;
            } else if (d2_inside) {
                if (dbg) print_pt("\t\tBreaking eu2 at intersect point", hit);
                struct vertex *hv =
                    nmg_find_pnt_in_model(nmg_find_model(&eu2->l.magic), hit, &is->tol);
                struct edgeuse *new_eu = nmg_ebreaker(hv, eu2, &is->tol);
                if (!hv) nmg_vertex_gv(new_eu->vu_p->v_p, hit);
                nmg_enlist_vu(is, new_eu->vu_p, nullptr, MAX_FASTF);
                ret = SPLIT2;
            }
        } else {
            if (dbg) zu_log("\tintersect is in middle of eu1, breaking it\n");
            if (is_zero(d2)) {
                if (dbg) zu_log("\t\tintersect point is vu2a\n");
                struct edgeuse *new_eu = nmg_ebreaker(v2a, eu1, &is->tol);
                nmg_enlist_vu(is, vu2a, new_eu->vu_p, MAX_FASTF);
                ret = SPLIT1;
            } else if (is_one(d2)) {
                if (dbg) zu_log("\t\tintersect point is vu2b\n");
                struct edgeuse *new_eu = nmg_ebreaker(v2b, eu1, &is->tol);
                nmg_enlist_vu(is, vu2b, new_eu->vu_p, MAX_FASTF);
                ret = SPLIT1;
            } else if (d2_inside) {
                if (dbg) print_pt("\t\tBreaking both edges at intersect point", hit);
                struct vertex *new_v = nmg_e2break(eu1, eu2);
                nmg_vertex_gv(new_v, hit);
                if (eu_end_v(eu1) != new_v) zu_bomb("new_v 1\n");
                if (eu_end_v(eu2) != new_v) zu_bomb("new_v 2\n");
                nmg_enlist_vu(is, eu_next_circ(eu1)->vu_p, eu_next_circ(eu2)->vu_p, MAX_FASTF);
                ret = SPLIT1 | SPLIT2;
            }
        }
    }

    // Both ends of edge 1 go on the lists, their duals found or made in the other face
    nmg_enlist_vu(is, vu1a, nullptr, MAX_FASTF);
    nmg_enlist_vu(is, vu1b, nullptr, MAX_FASTF);

    log_result(eu1, eu2, ret);
    return ret;
}
