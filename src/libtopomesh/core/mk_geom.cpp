// Geometry of NMG topology: points of vertices, normals and parameters of vertexuses, lines and
// curves of edges, planes and surfaces of faces, and the bounding boxes of loops, faces, shells
// and regions.
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstdio>

#include "core/index_marks_private.h"
#include "measure/pnt_index_private.h"

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

// Both limits are tested on their own, with no else between them, because the first point put into
// a box from box_start must set the lower and the upper limit at once: after a start with 1e73, a
// coordinate of 3 is below 1e73 and above -1e73, so mn and mx both become 3.
void box_widen(point_t mn, point_t mx, const point_t p) {
    for (int k = 0; k < 3; k++) {
        if (p[k] < mn[k]) mn[k] = p[k];
        if (p[k] > mx[k]) mx[k] = p[k];
    }
}

// The two opposite corners are enough, since each axis is widened independently of the others.
void box_widen_box(point_t mn, point_t mx, const point_t omn, const point_t omx) {
    box_widen(mn, mx, omn);
    box_widen(mn, mx, omx);
}

// Starts an inverted box, lower limits at big and upper limits at -big, so that it holds nothing
// and the first box_widen replaces both. The value of big must exceed the size of the coordinates
// that follow.
void box_start(point_t mn, point_t mx, fastf_t big) {
    for (int k = 0; k < 3; k++) {
        mn[k] = big;
        mx[k] = -big;
    }
}

// The edge, both vertexuses, vertices and points of eu's pair must be present and valid.
void check_edge_ends(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    NMG_CK_EDGE(eu->e_p);
    const struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    NMG_CK_VERTEXUSE(eu->vu_p);
    NMG_CK_VERTEXUSE(mate->vu_p);
    NMG_CK_VERTEX(eu->vu_p->v_p);
    NMG_CK_VERTEX(mate->vu_p->v_p);
    NMG_CK_VERTEX_G(eu->vu_p->v_p->vg_p);
    NMG_CK_VERTEX_G(mate->vu_p->v_p->vg_p);
}

// Puts eu's l2 link at the end of the geometry's eu_hd2 ring and points eu at the geometry.
void attach_l2(struct edgeuse *eu, struct zu_list *hd2, uint32_t *g) {
    // A use that still hangs in another geometry's ring is taken out first, or that ring would
    // keep links into this one. Null links and a link to itself, the state make_edge_pair leaves,
    // mean there is nothing to leave.
    if (eu->l2.forw && eu->l2.back && eu->l2.forw != &eu->l2) zu_list_dequeue(&eu->l2);
    zu_list_insert(hd2, &eu->l2);
    eu->l2.magic = NMG_EDGEUSE2_MAGIC;
    // The pointer is stored as the address of the geometry's magic word, so readers can tell a
    // line from a curve by looking at *g.magic_p before choosing lseg_p or a curve.
    eu->g.magic_p = g;
}

// eu's parent loopuse must be in a faceuse whose face carries a NURBS surface.
void check_snurb_face(const struct edgeuse *eu) {
    // The parent is read as a loopuse without looking at its kind first; a wire edge, whose parent
    // is a shell, is stopped by the magic check on the next line, and a wire loop by the faceuse
    // check further down.
    const struct loopuse *lu = eu->up.lu_p;
    NMG_CK_LOOPUSE(lu);
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_SNURB(fu->f_p->g.magic_p);
}

}  // namespace

// Sets the point of v, making the vertex_g on first use and overwriting it in place later, so each
// use of the vertex sees the move. Lines and boxes hold copies of coordinates, and nothing here
// recomputes them: after moving a vertex, the caller has to refresh those that depend on it.
void nmg_vertex_gv(struct vertex *v, const point_t pt) {
    NMG_CK_VERTEX(v);
    struct vertex_g *vg = v->vg_p;
    if (vg) {
        NMG_CK_VERTEX_G(vg);
    } else {
        // The vertex has no pointer to its model, so the model is reached through the first
        // vertexuse. A vertex without a use therefore cannot be given its first point.
        struct vertexuse *vu = (struct vertexuse *)v->vu_hd.forw;
        NMG_CK_VERTEXUSE(vu);
        struct model *m = nmg_find_model(&vu->l.magic);
        NMG_GETSTRUCT(vg, vertex_g);
        vg->magic = NMG_VERTEX_G_MAGIC;
        NMG_INCR_INDEX(vg, m);
        v->vg_p = vg;
    }
    vg->coord[0] = pt[0];
    vg->coord[1] = pt[1];
    vg->coord[2] = pt[2];
    // Runs for new and moved points alike. nmg_vertex_g passes through here too, so neither way of
    // setting a point skips the note.
    nmgmisc::pnt_index_note(pt);
    if (basic_debug()) zu_log("nmg_vertex_gv(v=%p, pt=(%g %g %g))\n", (void *)v, pt[0], pt[1], pt[2]);
}

void nmg_vertex_g(struct vertex *v, fastf_t x, fastf_t y, fastf_t z) {
    point_t pt = {x, y, z};
    if (basic_debug()) zu_log("nmg_vertex_g(v=%p, pt=(%g %g %g))\n", (void *)v, x, y, z);
    nmg_vertex_gv(v, pt);
}

// Stores a normal on one use of a vertex, leaving its other uses as they are. A second call
// overwrites the first normal in place; the vector is stored as given, without being scaled to
// unit length.
void nmg_vertexuse_nv(struct vertexuse *vu, const vect_t norm) {
    NMG_CK_VERTEXUSE(vu);
    // The attribute pointer holds either a normal or curve parameters, never both, so a use that
    // already has parameters is refused instead of losing them.
    if (vu->a.magic_p && *vu->a.magic_p == NMG_VERTEXUSE_A_CNURB_MAGIC)
        zu_bomb("nmg_vertexuse_nv() Illegal assignment of normal vector to edge_g_cnurb vertexuse\n");
    struct vertexuse_a_plane *vua;
    if (vu->a.magic_p) {
        vua = vu->a.plane_p;
        NMG_CK_VERTEXUSE_A_PLANE(vua);
    } else {
        struct model *m = nmg_find_model(&vu->l.magic);
        NMG_GETSTRUCT(vua, vertexuse_a_plane);
        vua->magic = NMG_VERTEXUSE_A_PLANE_MAGIC;
        NMG_INCR_INDEX(vua, m);
        vu->a.plane_p = vua;
    }
    vua->N[0] = norm[0];
    vua->N[1] = norm[1];
    vua->N[2] = norm[2];
    if (basic_debug()) zu_log("nmg_vertexuse_nv(vu=%p, norm=(%g %g %g))\n", (void *)vu, norm[0], norm[1], norm[2]);
}

// Stores the curve parameters of one edge end. It has to run on both ends before
// nmg_edge_g_cnurb_plinear, and before nmg_edge_g_cnurb when that is called without control
// points. Three values are read from uvw, whatever number of coordinates the curve will use.
// Unlike nmg_vertexuse_nv, a second call is refused, not treated as an update.
void nmg_vertexuse_a_cnurb(struct vertexuse *vu, const fastf_t *uvw) {
    NMG_CK_VERTEXUSE(vu);
    if (vu->a.magic_p) zu_bomb("nmg_vertexuse_a_cnurb() vu has attribute already\n");
    struct edgeuse *eu = vu->up.eu_p;
    NMG_CK_EDGEUSE(eu);
    // The edge may still lack geometry at this point, as parameters normally come before the
    // curve; if it has some, it must be a curve and not a line.
    if (eu->g.magic_p) NMG_CK_EDGE_G_CNURB(eu->g.magic_p);
    struct model *m = nmg_find_model(&vu->l.magic);
    struct vertexuse_a_cnurb *vua;
    NMG_GETSTRUCT(vua, vertexuse_a_cnurb);
    vua->magic = NMG_VERTEXUSE_A_CNURB_MAGIC;
    vua->param[0] = uvw[0];
    vua->param[1] = uvw[1];
    vua->param[2] = uvw[2];
    NMG_INCR_INDEX(vua, m);
    vu->a.cnurb_p = vua;
    if (basic_debug())
        zu_log("nmg_vertexuse_a_cnurb(vu=%p, param=(%g %g %g)) vua=%p\n", (void *)vu, uvw[0], uvw[1], uvw[2],
               (void *)vua);
}

// Gives eu and its mate a straight line. A line already held by another use of the same edge is
// joined; otherwise one is made from the two end points and also handed to the edge's other uses
// that have no geometry. Both ends need points beforehand.
void nmg_edge_g(struct edgeuse *eu) {
    check_edge_ends(eu);
    struct edgeuse *mate = eu->eumate_p;
    struct vertex *v1 = eu->vu_p->v_p;
    struct vertex *v2 = mate->vu_p->v_p;
    if (v1 == v2) zu_bomb("nmg_edge_g(): Warning - edge runs from+to same vertex, 0 len!\n");
    // A line and a curve are both refused, the line with its own message and the curve by the
    // magic check, so only a use without geometry goes on.
    if (eu->g.magic_p) {
        if (*eu->g.magic_p == NMG_EDGE_G_LSEG_MAGIC) zu_bomb("nmg_edge_g() geometry already assigned\n");
        NMG_CK_EDGE_G_LSEG(eu->g.magic_p);
    }

    // Look around the edge for a use that already has a line.
    struct edge_g_lseg *eg = nullptr;
    // Each step crosses to the mate and then to its radial neighbour, so one use of each other
    // pair is looked at. For a lone pair from make_edge_pair, mate->radial_p is eu itself and the
    // loop body never runs. With one more pair b and b2 around the edge, the walk sees b, and
    // b2->radial_p leads back to eu.
    for (struct edgeuse *e2 = mate->radial_p; e2 != eu; e2 = e2->eumate_p->radial_p) {
        NMG_CK_EDGEUSE(e2);
        if (e2->g.magic_p && *e2->g.magic_p == NMG_EDGE_G_LSEG_MAGIC) {
            eg = e2->g.lseg_p;
            break;
        }
        if (e2->eumate_p == eu) break;
    }

    const bool is_new = (eg == nullptr);
    if (is_new) {
        struct model *m = nmg_find_model(&eu->l.magic);
        NMG_GETSTRUCT(eg, edge_g_lseg);
        eg->l.magic = NMG_EDGE_G_LSEG_MAGIC;
        ZU_LIST_INIT(&eg->eu_hd2);
        NMG_INCR_INDEX(eg, m);
        const fastf_t *p1 = v1->vg_p->coord;
        const fastf_t *p2 = v2->vg_p->coord;
        for (int k = 0; k < 3; k++) {
            eg->e_pt[k] = p1[k];
            // The direction runs from the far end back to the start and keeps the edge's length.
            // For an edge from (0,0,0) to (2,0,0), e_pt is (0,0,0) and e_dir is (-2,0,0), so the
            // far end is e_pt - e_dir.
            eg->e_dir[k] = p1[k] - p2[k];
        }
        // Two different vertices on the same point pass the v1 == v2 test above and are caught
        // here, as no direction can be taken from them.
        if (std::fabs(eg->e_dir[0]) < 1e-77 && std::fabs(eg->e_dir[1]) < 1e-77 && std::fabs(eg->e_dir[2]) < 1e-77) {
            std::fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "nmg_edge_g(): e_dir too small", eg->e_dir[0],
                         eg->e_dir[1], eg->e_dir[2]);
            zu_log("nmg_edge_g(): (%g %g %g) -> (%g %g %g)", p2[0], p2[1], p2[2], p1[0], p1[1], p1[2]);
            std::fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "nmg_edge_g(): Forcing e_dir to", 1.0, 0.0, 0.0);
            // The line is attached to nothing yet: a caller that recovers from the bomb keeps no
            // reference to it.
            NMG_FREESTRUCT(eg, edge_g_lseg);
            zu_bomb("nmg_edge_g():  0 length edge\n");
        }
    }

    attach_l2(eu, &eg->eu_hd2, &eg->l.magic);
    attach_l2(mate, &eg->eu_hd2, &eg->l.magic);

    if (is_new) {
        // Every other use of the edge without geometry shares the new line; uses that carry a
        // curve keep it.
        for (struct edgeuse *e2 = mate->radial_p; e2 != eu && e2 != mate; e2 = e2->eumate_p->radial_p) {
            NMG_CK_EDGEUSE(e2);
            if (!e2->g.magic_p) {
                attach_l2(e2, &eg->eu_hd2, &eg->l.magic);
                attach_l2(e2->eumate_p, &eg->eu_hd2, &eg->l.magic);
            }
            if (e2->eumate_p == eu) break;
        }
    }
    if (basic_debug()) zu_log("nmg_edge_g(eu=%p) eg=%p\n", (void *)eu, (void *)eg);
}

// Puts a NURBS curve on an edge that lies in a face with a NURBS surface. Arrays passed as kv and
// points are kept, not copied, so they belong to the curve afterwards and the caller must not free
// or reuse them. Without them, an even knot vector is generated and the control points are started
// from the parameters at the two ends.
void nmg_edge_g_cnurb(struct edgeuse *eu, int order, int n_knots, fastf_t *kv, int n_pts, int pt_type,
                      fastf_t *points) {
    check_edge_ends(eu);
    if (eu->g.magic_p) zu_bomb("nmg_edge_g_cnurb() geometry already assigned\n");
    check_snurb_face(eu);
    struct edgeuse *mate = eu->eumate_p;
    struct model *m = nmg_find_model(&eu->l.magic);

    struct edge_g_cnurb *eg;
    NMG_GETSTRUCT(eg, edge_g_cnurb);
    ZU_LIST_INIT(&eg->eu_hd2);
    NMG_INCR_INDEX(eg, m);
    eg->order = order;
    // The knot vector carries its magic, as the knot vectors of a surface do.
    eg->k.magic = NMG_KNOT_VECTOR_MAGIC;
    if (n_knots >= 1 && kv) {
        eg->k.k_size = n_knots;
        eg->k.knots = kv;
    } else {
        // An array handed over with no knots to hold is still ours to release.
        if (kv) zu_free(kv, "nmg_edge_g_cnurb: unused knots");
        eg->k.k_size = n_knots;
        if (n_knots > 0) {
            eg->k.knots = (fastf_t *)zu_malloc((size_t)n_knots * sizeof(fastf_t), "nmg_nurb_kvknot: new knots values");
            int i = 0;
            // Builds a clamped, evenly spaced vector: order zeros, even steps, then ones. With
            // order 3 and 8 knots, step is 1 / (8 - 6 + 1) = 1/3 and the result is 0, 0, 0, 1/3,
            // 2/3, 1, 1, 1. With exactly twice the order, such as order 2 and 4 knots, the middle
            // loop does nothing and the result is 0, 0, 1, 1.
            for (; i < order && i < n_knots; i++) eg->k.knots[i] = 0.0;
            const fastf_t step = 1.0 / (n_knots - 2 * order + 1);
            // For order 0 the loop above fills nothing, so i can be 0 here; the test keeps the
            // read from going to index -1.
            for (; i <= n_knots - order - 1; i++) eg->k.knots[i] = (i > 0 ? eg->k.knots[i - 1] : 0.0) + step;
            for (; i < n_knots; i++) eg->k.knots[i] = 1.0;
        }
    }

    // The first and last control points are the curve's two ends and need separate slots.
    if (n_pts < 2) zu_bomb("nmg_edge_g_cnurb() n_pts < 2\n");
    eg->c_size = n_pts;
    eg->pt_type = pt_type;
    if (points) {
        eg->ctl_points = points;
    } else {
        const int ncoord = RT_NURB_EXTRACT_COORDS(pt_type);
        if (ncoord < 2 || ncoord > 4) zu_bomb("nmg_edge_g_cnurb() bad ncoord?\n");
        struct vertexuse *vu1 = eu->vu_p;
        struct vertexuse *vu2 = mate->vu_p;
        // The end points come from these attributes, so nmg_vertexuse_a_cnurb must have run on
        // both vertexuses.
        NMG_CK_VERTEXUSE_A_CNURB(vu1->a.magic_p);
        NMG_CK_VERTEXUSE_A_CNURB(vu2->a.magic_p);
        // Only the first and last points are filled below; those between stay zero for the caller
        // to set. With 4 points of 3 coordinates, 12 values are allocated and the last point
        // starts at offset 9.
        eg->ctl_points = (fastf_t *)zu_calloc((size_t)n_pts * ncoord, sizeof(fastf_t), "cnurb ctl_points[]");
        fastf_t *first = eg->ctl_points;
        fastf_t *last = eg->ctl_points + (size_t)(n_pts - 1) * ncoord;
        const fastf_t *p1 = vu1->a.cnurb_p->param;
        const fastf_t *p2 = vu2->a.cnurb_p->param;
        for (int k = 0; k < ncoord && k < 3; k++) {
            first[k] = p1[k];
            last[k] = p2[k];
        }
        // The parameters have just three values, so a fourth coordinate is set separately; a zero
        // there would leave a homogeneous point that cannot be divided through.
        if (ncoord == 4) {
            first[3] = 1.0;
            last[3] = 1.0;
        }
    }

    // The pair joins the curve after the size and parameter checks, so a call stopped by one of
    // them leaves eu without geometry.
    attach_l2(eu, &eg->eu_hd2, &eg->l.magic);
    attach_l2(mate, &eg->eu_hd2, &eg->l.magic);
    eg->l.magic = NMG_EDGE_G_CNURB_MAGIC;
    if (basic_debug())
        zu_log("nmg_edge_g_cnurb(eu=%p, order=%d, n_knots=%d, kv=%p, n_pts=%d, pt_type=%x, points=%p) eg=%p\n",
               (void *)eu, order, n_knots, (void *)eg->k.knots, n_pts, pt_type, (void *)eg->ctl_points, (void *)eg);
}

// Attaches a curve record of order 0, for which no knots or control points are set. The parameters
// at the two ends are then the sole description of where the curve runs, which is why both
// vertexuses must already carry them.
void nmg_edge_g_cnurb_plinear(struct edgeuse *eu) {
    check_edge_ends(eu);
    check_snurb_face(eu);
    struct edgeuse *mate = eu->eumate_p;
    NMG_CK_VERTEXUSE_A_CNURB(eu->vu_p->a.magic_p);
    NMG_CK_VERTEXUSE_A_CNURB(mate->vu_p->a.magic_p);
    if (eu->g.magic_p) zu_bomb("nmg_edge_g_cnurb_plinear() geometry already assigned\n");
    struct model *m = nmg_find_model(&eu->l.magic);
    struct edge_g_cnurb *eg;
    NMG_GETSTRUCT(eg, edge_g_cnurb);
    eg->l.magic = NMG_EDGE_G_CNURB_MAGIC;
    ZU_LIST_INIT(&eg->eu_hd2);
    NMG_INCR_INDEX(eg, m);
    eg->order = 0;
    attach_l2(eu, &eg->eu_hd2, &eg->l.magic);
    attach_l2(mate, &eg->eu_hd2, &eg->l.magic);
    if (basic_debug()) zu_log("nmg_edge_g_cnurb_plinear(eu=%p) order=0, eg=%p\n", (void *)eu, (void *)eg);
}

// Moves eu and its mate onto the line eg, leaving other uses of the edge where they are. Works for
// lines only; a curve is refused both as the new geometry and as the old. Returns the sum of what
// nmg_keg reported for the geometry left behind, and 0 when eg is null, in which case nothing
// changes.
int nmg_use_edge_g(struct edgeuse *eu, uint32_t *eg) {
    if (!eg) return 0;
    NMG_CK_EDGE_G_LSEG(eg);
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    if (eu == mate) zu_bomb("nmg_use_edge_g() eu == eumate_p!\n");
    struct edge_g_lseg *lseg = (struct edge_g_lseg *)eg;
    uint32_t *old = eu->g.magic_p;
    int ndead = 0;

    struct edgeuse *pair[2] = {eu, mate};
    for (struct edgeuse *u : pair) {
        // Without this test, a use already on eg would be taken off its ring and handed to nmg_keg
        // just before being attached to that same line.
        if (u->g.magic_p == eg) continue;
        if (u->g.magic_p) {
            NMG_CK_EDGE_G_LSEG(u->g.magic_p);
            // The order matters: the use leaves the ring first, so that nmg_keg no longer finds it
            // there, and u->g is cleared last, because u is all that nmg_keg is given to reach the
            // old line. Resetting l2 in between keeps attach_l2 from dequeuing it a second time.
            zu_list_dequeue(&u->l2);
            zu_list_init_magic(&u->l2, NMG_EDGEUSE2_MAGIC);
            ndead += nmg_keg(u);
            u->g.magic_p = nullptr;
        }
        attach_l2(u, &lseg->eu_hd2, eg);
    }
    if (eu->g.magic_p != mate->g.magic_p) zu_bomb("nmg_use_edge_g() eu and mate not using same geometry?\n");
    if (basic_debug())
        zu_log("nmg_use_edge_g(eu=%p, magic_p=%p) old_eg=%p, ret=%d\n", (void *)eu, (void *)eg, (void *)old, ndead);
    return ndead;
}

// Gives the face the plane p as seen from fu, which becomes the OT_SAME side, with its mate
// OT_OPPOSITE. An existing plane is rewritten in place, so the other faces on its f_hd ring change
// with it; nmg_face_new_g is the way to change one face alone.
void nmg_face_g(struct faceuse *fu, const plane_t p) {
    NMG_CK_FACEUSE(fu);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;

    // The pointer is read as a plane before its kind is known; a face that carries a NURBS surface
    // is stopped by the magic check in the else branch.
    struct face_g_plane *fg = f->g.plane_p;
    if (!fg) {
        struct model *m = nmg_find_model(&fu->l.magic);
        NMG_GETSTRUCT(fg, face_g_plane);
        fg->magic = NMG_FACE_G_PLANE_MAGIC;
        ZU_LIST_INIT(&fg->f_hd);
        NMG_INCR_INDEX(fg, m);
        f->flip = 0;
        if (f->l.forw && f->l.back && f->l.forw != &f->l) zu_list_dequeue(&f->l);
        zu_list_insert(&fg->f_hd, &f->l);
        f->l.magic = NMG_FACE_MAGIC;
        f->g.plane_p = fg;
    } else {
        NMG_CK_FACE_G_PLANE(fg);
    }
    // The stored plane is negated for a flipped face, so that applying flip on reading gives p
    // back: p = (0,0,1,5) with flip set is stored as (0,0,-1,-5).
    for (int k = 0; k < 4; k++) fg->N[k] = f->flip ? -p[k] : p[k];
    if (basic_debug()) zu_log("nmg_face_g(fu=%p, p=(%g %g %g %g))\n", (void *)fu, p[0], p[1], p[2], p[3]);
}

// Changes the plane of this face without touching faces that share the old one. If three faces
// share a plane, this one gets a new record and the other two stay on the old.
void nmg_face_new_g(struct faceuse *fu, const plane_t pl) {
    NMG_CK_FACEUSE(fu);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    struct face_g_plane *fg = f->g.plane_p;
    if (!fg) {
        nmg_face_g(fu, pl);
        return;
    }
    NMG_CK_FACE_G_PLANE(fg);
    // The ring counts the face itself, so a length of 1 means nobody else uses the plane and it
    // can be rewritten in place.
    if (zu_list_len(&fg->f_hd) <= 1) {
        nmg_face_g(fu, pl);
        return;
    }
    if (basic_debug()) zu_log("nmg_face_new_g(fu=%p, pl=(%g %g %g %g))\n", (void *)fu, pl[0], pl[1], pl[2], pl[3]);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    zu_list_dequeue(&f->l);
    struct model *m = nmg_find_model(&fu->l.magic);
    NMG_GETSTRUCT(fg, face_g_plane);
    fg->magic = NMG_FACE_G_PLANE_MAGIC;
    ZU_LIST_INIT(&fg->f_hd);
    NMG_INCR_INDEX(fg, m);
    zu_list_insert(&fg->f_hd, &f->l);
    f->l.magic = NMG_FACE_MAGIC;
    f->g.plane_p = fg;
    // The new plane is stored exactly as given, so a flip left over from the shared plane has to
    // be cleared or the face would read as reversed.
    f->flip = 0;
    for (int k = 0; k < 4; k++) fg->N[k] = pl[k];
}

// Puts a NURBS surface on a face that has no geometry yet. Arrays passed as ukv, vkv and mesh are
// kept, not copied. For a null one, a zeroed array of the stated size is allocated, which the
// caller fills in through the face.
void nmg_face_g_snurb(struct faceuse *fu, int u_order, int v_order, int n_u_knots, int n_v_knots, fastf_t *ukv,
                      fastf_t *vkv, int n_rows, int n_cols, int pt_type, fastf_t *mesh) {
    NMG_CK_FACEUSE(fu);
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    if (f->g.magic_p) zu_bomb("nmg_face_g_snurb() face already has geometry\n");

    struct model *m = nmg_find_model(&fu->l.magic);
    struct face_g_snurb *fg;
    NMG_GETSTRUCT(fg, face_g_snurb);
    NMG_INCR_INDEX(fg, m);
    f->g.snurb_p = fg;
    fg->order[0] = u_order;
    fg->order[1] = v_order;
    fg->u.magic = NMG_KNOT_VECTOR_MAGIC;
    fg->v.magic = NMG_KNOT_VECTOR_MAGIC;
    fg->u.k_size = n_u_knots;
    fg->v.k_size = n_v_knots;
    if (ukv)
        fg->u.knots = ukv;
    else if (n_u_knots > 0)
        fg->u.knots = (fastf_t *)zu_calloc((size_t)n_u_knots, sizeof(fastf_t), "u.knots[]");
    if (vkv)
        fg->v.knots = vkv;
    else if (n_v_knots > 0)
        fg->v.knots = (fastf_t *)zu_calloc((size_t)n_v_knots, sizeof(fastf_t), "v.knots[]");
    fg->s_size[0] = n_rows;
    fg->s_size[1] = n_cols;
    fg->pt_type = pt_type;
    const long ncoord = RT_NURB_EXTRACT_COORDS(pt_type);
    // The control points lie in one block of rows * columns * coordinates: a 4 by 4 mesh of 3
    // coordinates takes 48 values. The cast on the first factor makes the whole product a size_t,
    // not an int.
    if (mesh)
        fg->ctl_points = mesh;
    else if (n_rows > 0 && n_cols > 0 && ncoord > 0)
        fg->ctl_points = (fastf_t *)zu_calloc((size_t)n_rows * n_cols * ncoord, sizeof(fastf_t), "snurb ctl_points[]");

    f->flip = 0;
    ZU_LIST_INIT(&fg->f_hd);
    if (f->l.forw && f->l.back && f->l.forw != &f->l) zu_list_dequeue(&f->l);
    zu_list_insert(&fg->f_hd, &f->l);
    f->l.magic = NMG_FACE_MAGIC;
    fg->l.magic = NMG_FACE_G_SNURB_MAGIC;
    if (basic_debug())
        zu_log("nmg_face_g_snurb(fu=%p, u_order=%d, v_order=%d, n_u_knots=%d, n_v_knots=%d, ukv=%p, vkv=%p, "
               "n_rows=%d, n_cols=%d, pt_type=%x, mesh=%p) fg=%p\n",
               (void *)fu, u_order, v_order, n_u_knots, n_v_knots, (void *)fg->u.knots, (void *)fg->v.knots, n_rows,
               n_cols, pt_type, (void *)fg->ctl_points, (void *)fg);
}

// Computes the loop's box from its vertices, creating the loop_a when it is missing. It also
// changes topology data: edges of the loop without geometry are given lines on the way.
void nmg_loop_a(struct loop *l, const struct zn_tol *tol) {
    NMG_CK_LOOP(l);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_loop_a(l=%p, tol=%p)\n", (void *)l, (const void *)tol);
    struct loopuse *lu = l->lu_p;
    NMG_CK_LOOPUSE(lu);
    struct loop_a *lg = l->lg_p;
    if (lg) {
        NMG_CK_LOOP_A(lg);
    } else {
        // The model is looked up through the loopuse's parent, so the loop must already be linked
        // into a shell or a faceuse.
        struct model *m = nmg_find_model(lu->up.magic_p);
        NMG_GETSTRUCT(lg, loop_a);
        lg->magic = NMG_LOOP_A_MAGIC;
        NMG_INCR_INDEX(lg, m);
        l->lg_p = lg;
    }
    // The box restarts on each call, so the padding added at the end does not pile up when a loop
    // is visited again.
    box_start(lg->min_pt, lg->max_pt, INFINITY);

    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
        NMG_CK_VERTEX(vu->v_p);
        NMG_CK_VERTEX_G(vu->v_p->vg_p);
        for (int k = 0; k < 3; k++) lg->min_pt[k] = lg->max_pt[k] = vu->v_p->vg_p->coord[k];
    } else if (child == NMG_EDGEUSE_MAGIC) {
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            struct vertex *v = eu->vu_p->v_p;
            NMG_CK_VERTEX(v);
            NMG_CK_VERTEX_G(v->vg_p);
            // Each use adds just its starting vertex; in a closed loop the end of one edge is the
            // start of the next, so no corner is missed.
            box_widen(lg->min_pt, lg->max_pt, v->vg_p->coord);
            // An edge that returns to its own vertex, such as nmg_meonvu makes, is left without a
            // line, because nmg_edge_g stops on it.
            if (!eu->g.magic_p && v != eu->eumate_p->vu_p->v_p) nmg_edge_g(eu);
        }
    } else {
        zu_log("nmg_loop_a() loopuse down is %s (%x)\n", zu_identify_magic(child), child);
        zu_bomb("nmg_loop_a() loopuse has bad child\n");
    }

    // Gives thickness to an axis on which the loop is flatter than the tolerance. With dist 0.005,
    // a loop lying in z = 2 gets the z range 1.9975 to 2.0025.
    for (int k = 0; k < 3; k++) {
        const fastf_t ext = lg->max_pt[k] - lg->min_pt[k];
        if (ext > -tol->dist && ext < tol->dist) {
            lg->min_pt[k] -= tol->dist / 2.0;
            lg->max_pt[k] += tol->dist / 2.0;
        }
    }
}

void nmg_face_bb(struct face *f, const struct zn_tol *tol) {
    NMG_CK_FACE(f);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_face_bb(f=%p, tol=%p)\n", (void *)f, (const void *)tol);
    struct faceuse *fu = f->fu_p;
    NMG_CK_FACEUSE(fu);
    box_start(f->min_pt, f->max_pt, 1e73);
    struct loopuse *lu;
    // One side of the face is enough, since the mate faceuse holds the other uses of the same
    // loops.
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        nmg_loop_a(lu->l_p, tol);
        // An OT_BOOLPLACE loop has its own box refreshed above but does not count towards the
        // face's box.
        if (lu->orientation != OT_BOOLPLACE)
            box_widen_box(f->min_pt, f->max_pt, lu->l_p->lg_p->min_pt, lu->l_p->lg_p->max_pt);
    }
    // A curved surface can bulge beyond the vertices of its loops, so the surface's own bounds are
    // added.
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        struct face_g_snurb *fg = f->g.snurb_p;
        (void)nmg_nurb_s_bound(fg, fg->min_pt, fg->max_pt);
        box_widen_box(f->min_pt, f->max_pt, fg->min_pt, fg->max_pt);
    }
}

// Computes the shell's box from its faces, wire loops, wire edges and lone vertex, refreshing the
// boxes of the faces and loops on the way, so they need not be up to date beforehand.
void nmg_shell_a(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_shell_a(s=%p, tol=%p)\n", (void *)s, (const void *)tol);
    struct shell_a *sa = s->sa_p;
    if (sa) {
        NMG_CK_SHELL_A(sa);
    } else {
        struct model *m = nmg_find_model(&s->l.magic);
        NMG_GETSTRUCT(sa, shell_a);
        sa->magic = NMG_SHELL_A_MAGIC;
        NMG_INCR_INDEX(sa, m);
        s->sa_p = sa;
    }
    box_start(sa->min_pt, sa->max_pt, 1e73);

    // Both uses of a face lie in the shell: the face's box is found at its first use and the
    // second use, which would find the same box again, only widens the shell's by it.
    const struct model *m = nmg_find_model(&s->l.magic);
    // The marks are sized before the walk. nmg_face_bb can raise maxindex by adding loop boxes and
    // lines, but the faces were numbered earlier, so their indices still fit.
    nmgcore::IndexMarks boxed(m->maxindex);
    struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        // The range tests come first, so test_and_set is not called with an index outside the
        // marks; a face with such an index simply has its box computed at each use.
        if (f->index < 0 || f->index >= boxed.size() || !boxed.test_and_set(f->index))
            nmg_face_bb(f, tol);
        box_widen_box(sa->min_pt, sa->max_pt, f->min_pt, f->max_pt);
    }
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        nmg_loop_a(lu->l_p, tol);
        box_widen_box(sa->min_pt, sa->max_pt, lu->l_p->lg_p->min_pt, lu->l_p->lg_p->max_pt);
    }
    struct edgeuse *eu;
    // Both uses of a wire edge are in this ring, so adding the start of each one covers both ends.
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        NMG_CK_EDGEUSE(eu);
        struct vertex *v = eu->vu_p->v_p;
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        box_widen(sa->min_pt, sa->max_pt, v->vg_p->coord);
    }
    if (s->vu_p) {
        NMG_CK_VERTEXUSE(s->vu_p);
        struct vertex *v = s->vu_p->v_p;
        NMG_CK_VERTEX(v);
        // nmg_msv starts a shell on a vertex that has no point yet, so a missing point is passed
        // over here, whereas for wire edges it is refused.
        if (v->vg_p) {
            NMG_CK_VERTEX_G(v->vg_p);
            box_widen(sa->min_pt, sa->max_pt, v->vg_p->coord);
        }
    }
    if (ZU_LIST_IS_EMPTY(&s->fu_hd) && ZU_LIST_IS_EMPTY(&s->lu_hd) && ZU_LIST_IS_EMPTY(&s->eu_hd) && !s->vu_p) {
        zu_log("nmg_shell_a() at %d in %s. Shell has no children\n", __LINE__, __FILE__);
        zu_bomb("nmg_shell_a\n");
    }
}

// Refreshes the whole chain in one call: nmg_shell_a goes on to faces and loops, and creates
// s->sa_p where it is missing, which is why its box can be read straight after. A region without
// shells keeps the inverted box of box_start, with 1e73 as minimum and -1e73 as maximum.
void nmg_region_a(struct nmgregion *r, const struct zn_tol *tol) {
    NMG_CK_REGION(r);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_region_a(r=%p, tol=%p)\n", (void *)r, (const void *)tol);
    struct region_a *ra = r->ra_p;
    if (ra) {
        NMG_CK_REGION_A(ra);
    } else {
        NMG_GETSTRUCT(ra, region_a);
        ra->magic = NMG_REGION_A_MAGIC;
        NMG_INCR_INDEX(ra, r->m_p);
        r->ra_p = ra;
    }
    box_start(ra->min_pt, ra->max_pt, 1e73);
    struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        nmg_shell_a(s, tol);
        box_widen_box(ra->min_pt, ra->max_pt, s->sa_p->min_pt, s->sa_p->max_pt);
    }
}
