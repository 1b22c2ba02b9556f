// Geometric queries on NMG topology: the model's box, the vector from an edge into its face, the
// frame and angle of faces around an edge, the sense of a loop, coincident edge lines, the edge
// nearest a projected point, and the vertex at a point.
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_visit.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>

#include "measure/measure_private.h"
#include "measure/pnt_index_private.h"

namespace {

// The faceuse whose loop holds eu, or NULL for a wire edgeuse or an edgeuse of a wire loop.
const struct faceuse *face_of_eu(const struct edgeuse *eu) {
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return nullptr;
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC) return nullptr;
    return lu->up.fu_p;
}

// The normal of a faceuse: its face's plane normal, reversed when exactly one of (the faceuse is
// not OT_SAME) and (the face is flipped) holds.
void faceuse_normal(vect_t n, const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    const struct face_g_plane *fg = f->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg);
    if ((fu->orientation != OT_SAME) != (f->flip != 0)) {
        VREVERSE(n, fg->N);
    } else {
        VMOVE(n, fg->N);
    }
}

inline const fastf_t *start_pt(const struct edgeuse *eu) {
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    NMG_CK_VERTEX_G(eu->vu_p->v_p->vg_p);
    return eu->vu_p->v_p->vg_p->coord;
}

// End point minus start point of an edgeuse; both vertices must have points.
void edge_vector(vect_t e, const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu->eumate_p);
    VSUB2(e, start_pt(eu->eumate_p), start_pt(eu));
}

inline bool same_vertex_pair(const struct edgeuse *a, const struct edgeuse *b) {
    const struct vertex *a1 = a->vu_p->v_p, *a2 = a->eumate_p->vu_p->v_p;
    const struct vertex *b1 = b->vu_p->v_p, *b2 = b->eumate_p->vu_p->v_p;
    return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

// Walks eu's loop from eu (forward or backward, stepping over the head) to the first edgeuse
// joining another pair of vertices whose unit direction is not within 60 degrees of the normal;
// NULL when the walk comes back to eu.
const struct edgeuse *find_non_parallel(const struct edgeuse *eu, const vect_t normal, bool forward,
                                        vect_t unit_dir) {
    const struct loopuse *lu = eu->up.lu_p;
    const struct zu_list *l = &eu->l;
    for (;;) {
        l = forward ? l->forw : l->back;
        if (l == &lu->down_hd) continue;
        const struct edgeuse *cand = (const struct edgeuse *)l;
        if (cand == eu) return nullptr;
        NMG_CK_EDGEUSE(cand);
        if (same_vertex_pair(cand, eu)) continue;
        edge_vector(unit_dir, cand);
        VUNITIZE(unit_dir);
        if (std::fabs(VDOT(unit_dir, normal)) < 0.5) return cand;
    }
}

}  // namespace

bool nmgmisc::eu_leftvec_of_neighbours(vect_t left, const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    const struct faceuse *fu = face_of_eu(eu);
    if (!fu) return false;
    vect_t n, u2, u3;
    faceuse_normal(n, fu);
    const struct edgeuse *eu2 = find_non_parallel(eu, n, true, u2);
    const struct edgeuse *eu3 = eu2 ? find_non_parallel(eu, n, false, u3) : nullptr;
    if (!eu2 || !eu3) return false;
    vect_t a, b;
    VCROSS(a, n, u2);
    VUNITIZE(a);
    VCROSS(b, n, u3);
    VUNITIZE(b);
    VCOMB2(left, 0.5, a, 0.5, b);
    VUNITIZE(left);
    return true;
}

int nmg_find_eu_leftvec(vect_t left, const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    const struct faceuse *fu = face_of_eu(eu);
    if (!fu) return -1;

    vect_t n, e;
    faceuse_normal(n, fu);
    edge_vector(e, eu);
    const fastf_t e_sq = MAGSQ(e);
    if (e_sq <= 0.0) {
        // A zero-length edge has no direction to turn: no left vector, but not a failure
        VSETALL(left, 0.0);
        return 0;
    }

    const fastf_t along = VDOT(e, n);
    if (std::fabs(1.0 - along * along / e_sq) < 1.0e-6) {
        // The edge runs along the normal: average the left vectors of its neighbours
        zu_log("WARNING: eu %p (%f %f %f) parallel to normal (%f %f %f)\n", (const void *)eu, e[X],
               e[Y], e[Z], n[X], n[Y], n[Z]);
        if (!nmgmisc::eu_leftvec_of_neighbours(left, eu)) {
            zu_log("Cannot find edge (starting eu =%p) that is not parallel to face normal!!!\n",
                   (const void *)eu);
            nmg_pr_fu_briefly(fu, "");
            zu_bomb("Cannot find edge that is not parallel to face normal!!!\n");
        }
        return 0;
    }

    VCROSS(left, n, e);
    if (nmg_debug & NMG_DEBUG_MESH_EU) {
        vect_t ehat, nxe;
        VMOVE(ehat, e);
        VUNITIZE(ehat);
        VCROSS(nxe, n, ehat);
        const fastf_t *p1 = start_pt(eu), *p2 = start_pt(eu->eumate_p);
        zu_log("for eu %p from fu %p v1=%p, v2=%p:\n", (const void *)eu, (const void *)fu,
               (const void *)eu->vu_p->v_p, (const void *)eu->eumate_p->vu_p->v_p);
        zu_log("\t(%.10f %.10f %.10f) <-> (%.10f %.10f %.10f)\n", p1[X], p1[Y], p1[Z], p2[X], p2[Y],
               p2[Z]);
        zu_log("\tedge dot norm = %.10f\n", VDOT(ehat, n));
        zu_log("\tnorm X edge = (%.10f %.10f %.10f)\n", nxe[X], nxe[Y], nxe[Z]);
        zu_log(
            "\tnorm=(%.10f %.10f %.10f), edgevect=(%.10f %.10f %.10f), left=(%.10f %.10f %.10f)\n",
            n[X], n[Y], n[Z], e[X], e[Y], e[Z], left[X], left[Y], left[Z]);
    }
    VUNITIZE(left);
    if (nmg_debug & NMG_DEBUG_MESH_EU)
        zu_log("\tUnitized left=(%f %f %f)\n", left[X], left[Y], left[Z]);
    return 0;
}

int nmg_find_eu_left_non_unit(vect_t left, const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    const struct faceuse *fu = face_of_eu(eu);
    if (!fu) return -1;
    vect_t n, e;
    faceuse_normal(n, fu);
    edge_vector(e, eu);
    VCROSS(left, n, e);
    return 0;
}

void nmg_eu_2vecs_perp(vect_t xvec, vect_t yvec, vect_t zvec, const struct edgeuse *eu,
                       const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_TOL(tol);
    if (eu->vu_p->v_p == eu->eumate_p->vu_p->v_p)
        zu_bomb("nmg_eu_2vecs_perp() start&end vertex of edge are the same!\n");
    edge_vector(zvec, eu);
    const fastf_t len = MAGNITUDE(zvec);
    if (len < tol->dist) zu_bomb("nmg_eu_2vecs_perp(): 0-length edge (geometry)\n");
    VSCALE(zvec, zvec, 1.0 / len);
    zn_vec_perp(xvec, zvec);
    VCROSS(yvec, zvec, xvec);
}

double nmg_measure_fu_angle(const struct edgeuse *eu, const vect_t xvec, const vect_t yvec) {
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return -ZN_PI;
    vect_t left;
    if (nmg_find_eu_leftvec(left, eu) < 0) return -ZN_PI;
    return zg_angle_measure(left, xvec, yvec);
}

int nmg_loop_is_ccw(const struct loopuse *lu, const plane_t norm, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    plane_t pl;
    const fastf_t area = nmg_loop_plane_area2(lu, pl, tol);
    int ret;
    if (area > -tol->dist_sq && area < tol->dist_sq) {
        if (nmg_debug & NMG_DEBUG_CLASSIFY) {
            zu_log("nmg_loop_is_ccw: Loop area (%g) is less than tol->dist_sq (%g)\n", area,
                   tol->dist_sq);
            nmg_pr_lu_briefly(lu, " ");
        }
        ret = 0;
    } else {
        // The area is measured about the loop's own normal, so the sense about `norm` is the
        // side of the plane that normal lies on.
        ret = (VDOT(pl, norm) >= -SMALL_FASTF) ? 1 : -1;
    }
    if (nmg_debug & NMG_DEBUG_BASIC)
        zu_log("nmg_loop_is_ccw(lu=%p) ret=%d\n", (const void *)lu, ret);
    return ret;
}

int nmg_2edgeuse_g_coincident(const struct edgeuse *eu1, const struct edgeuse *eu2,
                              const struct zn_tol *tol) {
    if (eu1->g.magic_p && eu1->g.magic_p == eu2->g.magic_p) return 1;
    const struct edge_g_lseg *eg = eu1->g.lseg_p;
    NMG_CK_EDGE_G_LSEG(eg);
    if (zg_distsq_line3_pnt3(eg->e_pt, eg->e_dir, start_pt(eu2)) > tol->dist_sq) return 0;
    if (zg_distsq_line3_pnt3(eg->e_pt, eg->e_dir, start_pt(eu2->eumate_p)) > tol->dist_sq) return 0;
    return 1;
}

/* ---- Nearest edge to a projected point ---- */

namespace {

struct NearestEdgeState {
    unsigned char *visited;
    int64_t n_visited;
    fastf_t mindist;
    struct edge *ep;
    mat_t mat;
    point_t pt2;
    const struct zn_tol *tol;
};

void project_pnt(point_t out, const mat_t mat, const point_t p) {
    const hvect_t h = {p[X], p[Y], p[Z], 1.0};
    hvect_t r;
    MAT4X4PNT(r, mat, h);
    const fastf_t inv = 1.0 / r[W];
    VSCALE(out, r, inv);
}

void visit_edge(uint32_t *magic_p, void *state, int /*after*/, struct zu_list * /*vlfree*/) {
    NearestEdgeState *st = static_cast<NearestEdgeState *>(state);
    struct edge *e = (struct edge *)magic_p;
    NMG_CK_EDGE(e);
    if (e->index >= 0 && e->index < st->n_visited) {
        if (st->visited[e->index]) return;
        st->visited[e->index] = 1;
    }
    const struct edgeuse *eu = e->eu_p;
    NMG_CK_EDGEUSE(eu);
    point_t a, b;
    project_pnt(a, st->mat, start_pt(eu));
    project_pnt(b, st->mat, start_pt(eu->eumate_p));
    fastf_t dist = 0.0;
    fastf_t pca[2];
    const int code = zg_dist_pnt2_lseg2(&dist, pca, a, b, st->pt2, st->tol);
    if (code == 0) dist = 0.0;  // on the segment: the value returned is a fraction, not a distance
    if (dist < st->mindist) {
        st->mindist = dist;
        st->ep = e;
    }
}

}  // namespace

struct edge *nmg_find_e_nearest_pt2(uint32_t *magic_p, const point_t pt2, const mat_t mat,
                                    struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);

    NearestEdgeState st;
    st.n_visited = m->maxindex + 1;
    st.visited = (unsigned char *)zu_calloc((size_t)st.n_visited, 1, "visited[]");
    st.mindist = INFINITY;
    st.ep = nullptr;
    MAT_COPY(st.mat, mat);
    VMOVE(st.pt2, pt2);
    st.tol = tol;

    struct nmg_visit_table htab = {};
    htab.visit_edge = visit_edge;
    nmg_visit(magic_p, &htab, &st, vlfree);

    zu_free(st.visited, "visited[]");
    if (st.ep) NMG_CK_EDGE(st.ep);
    return st.ep;
}

/* ---- Vertices at a point ---- */

struct vertexuse *nmg_find_pnt_in_lu(const struct loopuse *lu, const point_t pt,
                                     const struct zn_tol *tol) {
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    auto matches = [&](const struct vertexuse *vu) {
        const struct vertex_g *vg = vu->v_p->vg_p;
        return vg && zg_pnt3_pnt3_equal(vg->coord, pt, tol);
    };
    if (child == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        return matches(vu) ? vu : nullptr;
    }
    if (child != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_find_pnt_in_lu() Bogus child of loop\n");
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (matches(eu->vu_p)) return eu->vu_p;
    }
    return nullptr;
}

struct vertexuse *nmg_find_pnt_in_face(const struct faceuse *fu, const point_t pt,
                                       const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        struct vertexuse *vu = nmg_find_pnt_in_lu(lu, pt, tol);
        if (vu) return vu;
    }
    return nullptr;
}

struct vertex *nmg_find_pnt_in_shell(const struct shell *s, const point_t pt,
                                     const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);

    // Faceuses; a mate following its faceuse in the ring holds the same vertices
    const struct zu_list *l = s->fu_hd.forw;
    while (l != &s->fu_hd) {
        const struct faceuse *fu = (const struct faceuse *)l;
        const struct vertexuse *vu = nmg_find_pnt_in_face(fu, pt, tol);
        if (vu) return vu->v_p;
        l = l->forw;
        if (l != &s->fu_hd && (const struct faceuse *)l == fu->fumate_p) l = l->forw;
    }

    // Wire loops, skipping a directly following mate the same way
    l = s->lu_hd.forw;
    while (l != &s->lu_hd) {
        const struct loopuse *lu = (const struct loopuse *)l;
        const struct vertexuse *vu = nmg_find_pnt_in_lu(lu, pt, tol);
        if (vu) return vu->v_p;
        l = l->forw;
        if (l != &s->lu_hd && (const struct loopuse *)l == lu->lumate_p) l = l->forw;
    }

    // Wire edges (each contributes its start vertex), then the lone vertex
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        const struct vertex_g *vg = eu->vu_p->v_p->vg_p;
        if (vg && zg_pnt3_pnt3_equal(vg->coord, pt, tol)) return eu->vu_p->v_p;
    }
    if (s->vu_p) {
        const struct vertex_g *vg = s->vu_p->v_p->vg_p;
        if (vg && zg_pnt3_pnt3_equal(vg->coord, pt, tol)) return s->vu_p->v_p;
    }
    return nullptr;
}

struct vertex *nmg_find_pnt_in_model(const struct model *m, const point_t pt,
                                     const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    // An open point index of the model can tell at once that no vertex is there.
    if (!nmgmisc::pnt_index_may_hold(m, pt, tol)) return nullptr;
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        NMG_CK_REGION(r);
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            struct vertex *v = nmg_find_pnt_in_shell(s, pt, tol);
            if (v) return v;
        }
    }
    return nullptr;
}
