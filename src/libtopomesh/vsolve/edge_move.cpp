// Moving an edge sideways, parallel to itself, through a point: a wire edge is translated; the
// (at most two) faces of a face edge are tilted about their other vertices, and every vertex of
// those faces is put back on the new planes by the simple vertex solver.
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_vsolve.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "core/clean_private.h"
#include "vsolve/vsolve_private.h"

using namespace nmg_clean;
using namespace nmg_vsolve;

namespace {

bool has_lseg(const struct edgeuse *eu) {
    return eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC;
}

// Brings eu's line up to date with its end points (a line is made when it has no geometry).
void refresh_line(struct edgeuse *eu) {
    if (start_of(eu) == end_of(eu)) return;
    if (has_lseg(eu)) {
        struct edge_g_lseg *eg = eu->g.lseg_p;
        VMOVE(eg->e_pt, vpt(start_of(eu)));
        VSUB2(eg->e_dir, vpt(end_of(eu)), vpt(start_of(eu)));
    } else if (!eu->g.magic_p) {
        nmg_edge_g(eu);
    }
}

// The next face use around the edge after cur's face.
struct edgeuse *next_face_eu(const struct edgeuse *cur) {
    return cur->eumate_p->radial_p;
}

// True once the walk around the edge is back at the first face.
bool back_at(const struct edgeuse *cur, const struct faceuse *first) {
    const struct faceuse *fu = nmg_find_fu_of_eu(cur);
    return fu == first || fu == first->fumate_p;
}

// Translates a wire edge (and the lines of its neighbours in a wire loop).
int move_wire_edge(struct edgeuse *mv_eu, const point_t pt, const vect_t d) {
    struct vertex *a = start_of(mv_eu);
    struct vertex *b = end_of(mv_eu);
    vect_t to_pt, off;
    VSUB2(to_pt, pt, vpt(a));
    VJOIN1(off, to_pt, -VDOT(to_pt, d), d);

    point_t np;
    VADD2(np, vpt(a), off);
    nmg_vertex_gv(a, np);
    struct vertex *last = a;
    if (b != a) {
        VADD2(np, vpt(b), off);
        nmg_vertex_gv(b, np);
        last = b;
    }
    if (has_lseg(mv_eu))
        VMOVE(mv_eu->g.lseg_p->e_pt, vpt(last));
    else if (!mv_eu->g.magic_p && a != b)
        nmg_edge_g(mv_eu);

    if (up_magic(mv_eu->up.magic_p) == NMG_LOOPUSE_MAGIC) {
        struct edgeuse *prev = pred_eu(mv_eu);
        struct edgeuse *next = succ_eu(mv_eu);
        if (prev != mv_eu && has_lseg(prev)) refresh_line(prev);
        if (next != mv_eu && has_lseg(next)) refresh_line(next);
    }
    return 0;
}

struct NewPlane {
    struct faceuse *fu;  // the OT_SAME use of the face
    plane_t pl;
};

// The tilted plane of cur's face: through the new edge line and the first vertex of the face
// off that line, on the side of the face's present outward normal. False when none is found.
bool tilted_plane(struct edgeuse *cur, const point_t pt, const vect_t d, NewPlane *out) {
    struct faceuse *fu = nmg_find_fu_of_eu(cur);
    struct faceuse *same = fu->orientation == OT_SAME ? fu : fu->fumate_p;
    plane_t n0;
    if (!fu_plane(same, n0)) VSETALL(n0, 0.0);

    for (struct edgeuse *w = succ_eu(cur); w != cur; w = succ_eu(w)) {
        vect_t to_w, n;
        VSUB2(to_w, vpt(end_of(w)), pt);
        VCROSS(n, d, to_w);
        if (MAGNITUDE(n) <= SQRT_SMALL_FASTF) continue;
        // The face keeps the side it faced: a normal turned against the old one is reversed.
        if (VDOT(n, n0) < 0.0) VREVERSE(n, n);
        VUNITIZE(n);
        out->fu = same;
        VMOVE(out->pl, n);
        out->pl[W] = VDOT(n, pt);
        return true;
    }
    return false;
}

}  // namespace

int nmg_move_edge_thru_pnt(struct edgeuse *mv_eu, const point_t pt, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(mv_eu);
    NMG_CK_TOL(tol);
    if (basic_debug())
        zu_log("nmg_move_edge_thru_pnt(mv_eu=%p, pt=(%f %f %f))\n", (void *)mv_eu, VSOLVE_PT(pt));

    struct vertex *v1 = start_of(mv_eu);
    struct vertex *v2 = end_of(mv_eu);
    NMG_CK_VERTEX_G(v1->vg_p);
    NMG_CK_VERTEX_G(v2->vg_p);

    // Direction of the edge.
    vect_t d = {0.0, 0.0, 0.0};
    if (v1 != v2) {
        if (!mv_eu->g.magic_p) nmg_edge_g(mv_eu);
        if (has_lseg(mv_eu)) {
            VMOVE(d, mv_eu->g.lseg_p->e_dir);
            if (mv_eu->orientation == OT_OPPOSITE) VREVERSE(d, d);
        } else {
            VSUB2(d, vpt(v2), vpt(v1));
        }
        VUNITIZE(d);
    }

    struct faceuse *fu0 = nmg_find_fu_of_eu(mv_eu);
    if (!fu0) return move_wire_edge(mv_eu, pt, d);

    // One face (the edge is its own radial's mate) or two.
    if (mv_eu->radial_p != mv_eu->eumate_p &&
        mv_eu->radial_p->eumate_p != mv_eu->eumate_p->radial_p) {
        zu_log("Cannot handle edges with more than two radial faces\n");
        return 1;
    }

    struct zu_ptbl tmp_faces[2];
    zu_ptbl_init(&tmp_faces[0], 64, " &tmp_faces[0] ");
    zu_ptbl_init(&tmp_faces[1], 64, " &tmp_faces[1] ");
    int free_edges = 0;
    size_t n1 = nmg_find_isect_faces(v1, &tmp_faces[0], &free_edges, tol);
    size_t n2 = nmg_find_isect_faces(v2, &tmp_faces[1], &free_edges, tol);
    zu_ptbl_free(&tmp_faces[0]);
    zu_ptbl_free(&tmp_faces[1]);
    if (n1 > 3 || n2 > 3) {
        zu_log("nmg_move_edge_thru_pnt: cannot handle complex vertices yet\n");
        return 1;
    }

    // Every new plane is found before anything changes, so that a face with no vertex off the
    // edge line refuses the move with the model as it was.
    NewPlane planes[2];
    int n_planes = 0;
    struct edgeuse *cur = mv_eu;
    do {
        if (n_planes == 2 || !tilted_plane(cur, pt, d, &planes[n_planes])) {
            zu_log("nmg_move_edge_thru_pnt: cannot calculate new plane eqn\n");
            return 1;
        }
        n_planes++;
        cur = next_face_eu(cur);
    } while (!back_at(cur, fu0));

    if (has_lseg(mv_eu)) VMOVE(mv_eu->g.lseg_p->e_pt, pt);
    for (int i = 0; i < n_planes; i++) nmg_face_g(planes[i].fu, planes[i].pl);

    // Re-solve every vertex of the tilted faces once.
    struct model *m = nmg_find_model(&mv_eu->l.magic);
    char *flags = (char *)zu_calloc((size_t)m->maxindex + 1, 1, "nmg_move_edge_thru_pnt: flags");
    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 64, " &faces ");
    int failed = 0;

    auto solve = [&](struct vertex *v, bool on_line_if_alone) -> bool {
        flags[v->index] = 1;
        zu_ptbl_reset(&faces);
        int fe = 0;
        size_t count = nmg_find_isect_faces(v, &faces, &fe, tol);
        if (count > 3) {
            zu_log("mg_move_edge_thru_pt: Cannot handle complex vertices\n");
            return false;
        }
        if (count == 1 && on_line_if_alone && (v == v1 || v == v2)) {
            // An end with no other face goes straight onto the new edge line.
            vect_t to_v;
            VSUB2(to_v, pt, vpt(v));
            point_t np;
            VJOIN1(np, pt, -VDOT(to_v, d), d);
            VMOVE(vpt(v), np);
            return true;
        }
        if (nmg_simple_vertex_solve(v, &faces, tol)) {
            zu_log("nmg_move_edge_thru_pnt: Could not solve simple vertex\n");
            return false;
        }
        return true;
    };

    cur = mv_eu;
    do {
        struct faceuse *fu = nmg_find_fu_of_eu(cur);
        struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (ZU_LIST_IS_EMPTY(&lu->down_hd)) continue;
            if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
                struct vertex *v = ((struct vertexuse *)lu->down_hd.forw)->v_p;
                if (!flags[v->index] && !solve(v, false)) failed = 1;
            } else {
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    struct vertex *v = start_of(eu);
                    if (!flags[v->index] && !solve(v, true)) failed = 1;
                    if (failed) break;
                }
            }
            if (failed) break;
        }
        if (failed) break;
        cur = next_face_eu(cur);
    } while (!back_at(cur, fu0));

    // The lines of the faces' other edges follow their end points once all ends have moved, and
    // so do the lines of other faces' edges that meet a moved vertex.
    if (!failed) {
        cur = mv_eu;
        do {
            struct faceuse *fu = nmg_find_fu_of_eu(cur);
            struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                if (!is_edge_loop(lu)) continue;
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    struct vertexuse *vu;
                    ZU_LIST_FOR(vu, vertexuse, &start_of(eu)->vu_hd) {
                        if (up_magic(vu->up.magic_p) != NMG_EDGEUSE_MAGIC) continue;
                        struct edgeuse *other = vu->up.eu_p;
                        if (other->e_p != mv_eu->e_p && has_lseg(other)) refresh_line(other);
                    }
                }
            }
            cur = next_face_eu(cur);
        } while (!back_at(cur, fu0));
        cur = mv_eu;
        do {
            struct faceuse *fu = nmg_find_fu_of_eu(cur);
            struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                if (!is_edge_loop(lu)) continue;
                struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    if (eu->e_p != mv_eu->e_p) refresh_line(eu);
                }
            }
            cur = next_face_eu(cur);
        } while (!back_at(cur, fu0));
    }

    zu_free(flags, "mg_move_edge_thru_pt: flags");
    zu_ptbl_free(&faces);
    return failed;
}
