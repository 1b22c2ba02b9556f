// Wire edges of one shell against everything in another, in 3D: faces (through the edge/face
// intersector), wire loops, wire edges and the lone vertex. Where the edge meets an element the
// two come to share a vertex; an edge running inside or on the other shell without a counterpart
// there gets a wire copy in that shell, radially joined with it.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_cross.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_split.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include <vector>

#include "inter/cross_private.h"

using nmgcross::end_vu;
using nmgcross::polysect;
using nmgcross::vpt;

namespace {

bool near0(fastf_t x) {
    return x > -SMALL_FASTF && x < SMALL_FASTF;
}
bool near1(fastf_t x) {
    return near0(x - 1.0);
}

// Merges vertex b into a; nothing when they are one vertex already.
void join_v(struct vertex *a, struct vertex *b) {
    if (a != b) nmg_jv(a, b);
}

// Breaks eu at v (a new vertex when NULL) and returns the two halves: *from_start running from
// eu's old start to the break, *to_end from the break to its old end. A loop edge keeps eu as
// the first half; a wire edge is left as the second, its first half being a new wire pair.
void break_edge(struct vertex *v, struct edgeuse *eu, const struct zn_tol *tol,
                struct edgeuse **from_start, struct edgeuse **to_end) {
    struct vertex *old_start = eu->vu_p->v_p;
    struct edgeuse *ret = nmg_ebreaker(v, eu, tol);
    if (ret != eu) {
        *from_start = eu;
        *to_end = ret;
        return;
    }
    *to_end = eu;
    *from_start = nullptr;
    struct vertex *at = eu->vu_p->v_p;
    struct shell *s = eu->up.s_p;
    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &at->vu_hd) {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *x = vu->up.eu_p->eumate_p;  // runs to the break
        if (*x->up.magic_p == NMG_SHELL_MAGIC && x->up.s_p == s && x->vu_p->v_p == old_start &&
            x->e_p != eu->e_p) {
            *from_start = x;
            return;
        }
    }
    zu_bomb("nmg_isect_vertex3_edge3p() lost the first half of a broken wire edge\n");
}

// Makes vu1's vertex shared with eu2 when it lies on it: joined with the end it lies at, or eu2
// broken there (the halves go to *from_start and *to_end). Returns 1 when the vertex was found on
// the edge, 2 when the edge was broken there, else 0.
int vertex_on_edge(struct nmg_inter_struct *is, struct vertexuse *vu1, struct edgeuse *eu2,
                   struct edgeuse **from_start = nullptr, struct edgeuse **to_end = nullptr) {
    NMG_CK_VERTEXUSE(vu1);
    NMG_CK_EDGEUSE(eu2);
    fastf_t t = 0.0;
    const int code = zg_isect_pnt_lseg(&t, vpt(eu2->vu_p->v_p), vpt(eu2->eumate_p->vu_p->v_p),
                                       vpt(vu1->v_p), &is->tol);
    if (code < 0) return 0;

    struct vertexuse *vu2 = nullptr;
    int ret = 1;
    switch (code) {
        case 1:
            vu2 = eu2->vu_p;
            break;
        case 2:
            vu2 = end_vu(eu2);
            break;
        case 3: {
            struct edgeuse *a = nullptr, *b = nullptr;
            break_edge(vu1->v_p, eu2, &is->tol, &a, &b);
            vu2 = b->vu_p;
            if (from_start) *from_start = a;
            if (to_end) *to_end = b;
            ret = 2;
            break;
        }
        default:
            zu_bomb("nmg_isect_vertex3_edge3p()\n");
    }
    join_v(vu1->v_p, vu2->v_p);
    if (is->l1) (void)zu_ptbl_ins_unique(is->l1, vu1);
    if (is->l2) (void)zu_ptbl_ins_unique(is->l2, vu2);
    return ret;
}

// Cuts the chain of pieces of one edge at vu's vertex, on the first piece it lies on. *last is
// the piece that runs to the edge's far end.
void cut_chain_at(struct nmg_inter_struct *is, struct vertexuse *vu,
                  std::vector<struct edgeuse *> &pieces, struct edgeuse **last) {
    for (size_t i = 0; i < pieces.size(); i++) {
        struct edgeuse *a = nullptr, *b = nullptr;
        const int r = vertex_on_edge(is, vu, pieces[i], &a, &b);
        if (r == 2) {
            if (pieces[i] == *last) *last = b;
            pieces[i] = a;
            pieces.push_back(b);
        }
        if (r) return;
    }
}

bool same_ends(const struct edgeuse *a, const struct edgeuse *b) {
    const struct vertex *a1 = a->vu_p->v_p, *a2 = a->eumate_p->vu_p->v_p;
    const struct vertex *b1 = b->vu_p->v_p, *b2 = b->eumate_p->vu_p->v_p;
    return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

// Collinear overlapping edges: each is cut at the other's ends that lie on it (an end at the
// same place as an end of the other is joined with it), and pieces of the two that then run
// between the same vertices are joined radially.
void isect_collinear(struct nmg_inter_struct *is, struct edgeuse *eu1, struct edgeuse *eu2) {
    std::vector<struct edgeuse *> pieces2{eu2};
    struct edgeuse *last2 = eu2;
    cut_chain_at(is, eu1->vu_p, pieces2, &last2);
    cut_chain_at(is, end_vu(eu1), pieces2, &last2);

    std::vector<struct edgeuse *> pieces1{eu1};
    struct edgeuse *last1 = eu1;
    cut_chain_at(is, pieces2[0]->vu_p, pieces1, &last1);
    cut_chain_at(is, end_vu(last2), pieces1, &last1);

    for (struct edgeuse *p1 : pieces1) {
        for (struct edgeuse *p2 : pieces2) {
            if (p1->e_p != p2->e_p && same_ends(p1, p2)) nmg_radial_join_eu(p1, p2, &is->tol);
        }
    }
}

}  // namespace

extern "C" void nmg_isect_vertex3_edge3p(struct nmg_inter_struct *is, struct vertexuse *vu1,
                                         struct edgeuse *eu2) {
    NMG_CK_INTER_STRUCT(is);
    (void)vertex_on_edge(is, vu1, eu2);
}

extern "C" void nmg_isect_edge3p_edge3p(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                        struct edgeuse *eu2) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_EDGEUSE(eu2);
    struct vertexuse *vu1a = eu1->vu_p, *vu1b = end_vu(eu1);
    struct vertexuse *vu2a = eu2->vu_p, *vu2b = end_vu(eu2);
    struct vertex *v1a = vu1a->v_p, *v1b = vu1b->v_p;
    struct vertex *v2a = vu2a->v_p, *v2b = vu2b->v_p;
    if (polysect())
        zu_log(
            "nmg_isect_edge3p_edge3p(eu1=%p, eu2=%p)\n\tvu1a=%p vu1b=%p, vu2a=%p vu2b=%p\n\tv1a=%p "
            "v1b=%p,   v2a=%p v2b=%p\n",
            (void *)eu1, (void *)eu2, (void *)vu1a, (void *)vu1b, (void *)vu2a, (void *)vu2b,
            (void *)v1a, (void *)v1b, (void *)v2a, (void *)v2b);

    if ((v1a == v2a && v1b == v2b) || (v1a == v2b && v2a == v1b)) {
        if (polysect()) zu_log("nmg_isect_edge3p_edge3p: shared edge topology, both ends\n");
        if (eu1->e_p != eu2->e_p) nmg_radial_join_eu(eu1, eu2, &is->tol);
        return;
    }

    // An edge from a vertex to itself has no direction to intersect along
    if (v1a == v1b || v2a == v2b) return;

    const fastf_t *p1a = vpt(v1a), *p2a = vpt(v2a);
    vect_t d1, d2;
    VSUB2(d1, vpt(v1b), p1a);
    VSUB2(d2, vpt(v2b), p2a);
    if (MAGSQ(d1) < SMALL_FASTF || MAGSQ(d2) < SMALL_FASTF) return;
    fastf_t dist[2] = {0.0, 0.0};
    const int code = zg_isect_lseg3_lseg3(dist, p1a, d1, p2a, d2, &is->tol);
    if (polysect()) zu_log("\trt_isect_line3_lseg3()=%d, dist: %g, %g\n", code, dist[0], dist[1]);
    if (code < 0) return;

    if (code == 0) {
        zu_log("nmg_isect_edge3p_edge3p() collinear case.  Untested waters.\n");
        // Overlapping wire edges have no face to cut them in, so they are cut in 3D at each
        // other's ends with the vertex/edge test.
        isect_collinear(is, eu1, eu2);
        return;
    }

    const fastf_t s = dist[0], t = dist[1];
    if (near0(s)) {
        if (near0(t))
            join_v(v1a, v2a);
        else if (near1(t))
            join_v(v1a, v2b);
        else
            (void)nmg_ebreaker(v1a, eu2, &is->tol);
    } else if (near1(s)) {
        if (near0(t))
            join_v(v1b, v2a);
        else if (near1(t))
            join_v(v1b, v2b);
        else
            (void)nmg_ebreaker(v1b, eu2, &is->tol);
    } else {
        if (t < 0.0 || t > 1.0) return;
        if (near0(t)) {
            (void)nmg_ebreaker(v2a, eu1, &is->tol);
        } else if (near1(t)) {
            (void)nmg_ebreaker(v2b, eu1, &is->tol);
        } else {
            point_t hit;
            VJOIN1(hit, p2a, t, d2);
            struct vertex *v = nmg_e2break(eu1, eu2);
            nmg_vertex_gv(v, hit);
        }
    }
}

extern "C" void nmg_isect_edge3p_shell(struct nmg_inter_struct *is, struct edgeuse *eu1,
                                       struct shell *s2, struct zu_list *vlfree) {
    NMG_CK_INTER_STRUCT(is);
    NMG_CK_EDGEUSE(eu1);
    NMG_CK_SHELL(s2);
    if (polysect())
        zu_log("nmg_isect_edge3p_shell(, eu1=%p, s2=%p) START\n", (void *)eu1, (void *)s2);

    // A counterpart edge in s2 only needs joining
    struct edgeuse *match = nmg_find_matching_eu_in_s(eu1, s2);
    if (match) {
        nmg_radial_join_eu(eu1, match, &is->tol);
        return;
    }

    VMOVE(is->pt, vpt(eu1->vu_p->v_p));
    VSUB2(is->dir, vpt(eu1->eumate_p->vu_p->v_p), is->pt);
    VUNITIZE(is->dir);

    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s2->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        is->fu2 = fu;
        (void)nmg_isect_wireedge3p_face3p(is, eu1, fu, vlfree);
    }
    is->fu2 = nullptr;

    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s2->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
            struct vertexuse *vu = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
            nmg_isect_vertex3_edge3p(is, vu, eu1);
            continue;
        }
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            nmg_isect_edge3p_edge3p(is, eu1, eu);
        }
    }

    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s2->eu_hd) {
        nmg_isect_edge3p_edge3p(is, eu1, eu);
    }

    if (s2->vu_p) nmg_isect_vertex3_edge3p(is, s2->vu_p, eu1);

    // An edge inside or on s2 without a counterpart there gets a wire copy in s2
    if (!nmg_find_matching_eu_in_s(eu1, s2)) {
        point_t mid;
        VADD2(mid, vpt(eu1->vu_p->v_p), vpt(eu1->eumate_p->vu_p->v_p));
        VSCALE(mid, mid, 0.5);
        const int cls = nmg_class_pnt_s(mid, s2, 0, vlfree, &is->tol);
        if (cls != NMG_CLASS_AoutB) {
            struct loopuse *wlu = nmg_mlv(&s2->l.magic, eu1->vu_p->v_p, OT_UNSPEC);
            struct vertexuse *wvu = reinterpret_cast<struct vertexuse *>(wlu->down_hd.forw);
            struct edgeuse *first = nmg_meonvu(wvu);
            struct edgeuse *second = nmg_eusplit(eu1->eumate_p->vu_p->v_p, first, 0);
            if (eu1->g.magic_p) {
                (void)nmg_use_edge_g(first, eu1->g.magic_p);
                (void)nmg_use_edge_g(second, eu1->g.magic_p);
            }
            nmg_radial_join_eu(eu1, second, &is->tol);
            nmg_radial_join_eu(eu1, first, &is->tol);
            nmg_loop_a(wlu->l_p, &is->tol);
            if (polysect())
                zu_log("nmg_isect_edge3p_shell(, eu1=%p, s2=%p) Added wire lu=%p\n", (void *)eu1,
                       (void *)s2, (void *)wlu);
        }
    }

    if (polysect())
        zu_log("nmg_isect_edge3p_shell(, eu1=%p, s2=%p) END\n", (void *)eu1, (void *)s2);
}
