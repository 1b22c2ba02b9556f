// Re-solving a vertex after the planes of its faces have moved: the entry that gathers the faces
// at the vertex and picks a solver, the simple solver for at most three planes, and the check
// that a vertex lies on the planes of its faces.
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_vsolve.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/ptbl.h>

#include "core/clean_private.h"
#include "vsolve/vsolve_private.h"

using namespace nmg_clean;
using namespace nmg_vsolve;

namespace {

// The OT_SAME use of a face (its fu_p or that use's mate), or null when neither is OT_SAME.
const struct faceuse *ot_same_use(const struct face *f) {
    const struct faceuse *fu = f->fu_p;
    if (fu->orientation == OT_SAME) return fu;
    if (fu->fumate_p->orientation == OT_SAME) return fu->fumate_p;
    return nullptr;
}

}  // namespace

// Returns 0 when the chosen solver succeeded and 1 when it gave up. new_v must already have
// coordinates, because the solvers start from the old position. approximate and vlfree matter to
// the complex solver alone.
int nmg_in_vert(struct vertex *new_v, int approximate, struct zu_list *vlfree,
                const struct zn_tol *tol) {
    NMG_CK_VERTEX(new_v);
    NMG_CK_VERTEX_G(new_v->vg_p);
    NMG_CK_TOL(tol);
    const fastf_t *p = new_v->vg_p->coord;
    if (basic_debug())
        zu_log("nmg_in_vert(new_v=%p at (%f %f %f))\n", (void *)new_v, p[0], p[1], p[2]);

    struct zu_ptbl faces;
    zu_ptbl_init(&faces, 64, " &faces ");
    int free_edges = 0;
    size_t face_count = nmg_find_isect_faces(new_v, &faces, &free_edges, tol);
    if (basic_debug())
        zu_log("\tnmg_in_vert: found %d faces at new_v, %d free_edges\n", (int)face_count,
               free_edges);

    int failed;
    // face_count counts distinct planes, not faces: a cube corner with one side cut into two
    // coplanar triangles still counts 3 and goes to the simple solver. The same corner with an
    // open border, or with a fourth plane, goes to the complex one. A count of 0 also takes the
    // simple branch, which reports it as a failure.
    if (face_count > 3 || (face_count == 3 && free_edges > 0)) {
        failed = nmg_complex_vertex_solve(new_v, &faces, free_edges, approximate, vlfree, tol);
        if (failed) zu_log("Could not solve complex vertex\n");
    } else {
        failed = nmg_simple_vertex_solve(new_v, &faces, tol);
        if (failed) zu_log("Could not solve simple vertex\n");
    }
    zu_ptbl_free(&faces);
    return failed ? 1 : 0;
}

// Adds one face to the table for each distinct plane at new_v and returns the table's whole count.
// Entries already in the table take part in the comparison, so a caller that reuses a table has to
// reset it first. free_edges is added to rather than set, so it must start at a known value.
size_t nmg_find_isect_faces(const struct vertex *new_v, struct zu_ptbl *faces, int *free_edges,
                            const struct zn_tol *tol) {
    NMG_CK_VERTEX(new_v);
    NMG_CK_TOL(tol);
    if (basic_debug())
        zu_log("nmg_find_isect_faces(new_v=%p, faces=%p)\n", (void *)new_v, (void *)faces);

    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &new_v->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        // Uses outside faces (wire edges, wire loops, a lone vertex) have no plane to offer.
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        // A face is used from both sides; taking the OT_SAME use alone keeps its mate from being
        // looked at as well.
        if (!fu || fu->orientation != OT_SAME) continue;
        struct face *f = fu->f_p;
        NMG_CK_FACE(f);

        const fastf_t *pl = stored_plane(f);
        bool known = false;
        for (int64_t i = 0; i < faces->count && !known; i++) {
            const struct face *other = (const struct face *)ZU_PTBL_GET(faces, i);
            if (other == f || (other->g.magic_p && other->g.magic_p == f->g.magic_p)) {
                known = true;
                break;
            }
            // A face without a plane can match only by identity or shared geometry, so it gets an
            // entry of its own, and the simple solver then refuses the vertex.
            const fastf_t *opl = stored_plane(other);
            if (pl && opl && zg_coplanar(opl, pl, tol) > 0) known = true;
        }
        if (known) continue;

        zu_ptbl_ins(faces, f);
        // At this corner the face has two edges, the one leaving (eu) and the one arriving (its
        // predecessor). The face adds one to free_edges when either is free, and still one when
        // both are.
        if (up_magic(vu->up.magic_p) == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu = vu->up.eu_p;
            if (is_free_edge(eu) || is_free_edge(pred_eu(eu))) (*free_edges)++;
        }
    }
    return (size_t)faces->count;
}

// Works on a copy of the position and stores it at the very end, so a return of 1 leaves new_v
// where it was. The planes need unit normals, since dot products with them serve as distances and
// cosines.
int nmg_simple_vertex_solve(struct vertex *new_v, const struct zu_ptbl *faces,
                            const struct zn_tol *tol) {
    NMG_CK_VERTEX(new_v);
    NMG_CK_VERTEX_G(new_v->vg_p);
    NMG_CK_TOL(tol);
    const size_t count = (size_t)faces->count;
    fastf_t *coord = new_v->vg_p->coord;

    if (basic_debug()) {
        zu_log("nmg_simple_vertex_solve(new_v=%p, %zu faces)\n", (void *)new_v, count);
        for (size_t i = 0; i < count; i++) {
            const struct face *f = (const struct face *)ZU_PTBL_GET(faces, (int64_t)i);
            NMG_CK_FACE(f);
            const struct faceuse *fu = ot_same_use(f);
            if (!fu) {
                zu_log("\tface (%p) has no OT_SAME use\n", (void *)f);
                fu = f->fu_p;
            }
            plane_t pl;
            if (fu_plane(fu, pl)) zu_log("\t#%zu: %g %g %g %g\n", i, pl[0], pl[1], pl[2], pl[3]);
        }
    }

    // Every face must carry a plane: a face without one leaves the vertex where it is.
    plane_t pl[3];
    // Settled before the loop, so that a table of more than three faces cannot run past the end of
    // pl.
    bool ok = count >= 1 && count <= 3;
    for (size_t i = 0; ok && i < count; i++) {
        const struct face *f = (const struct face *)ZU_PTBL_GET(faces, (int64_t)i);
        NMG_CK_FACE(f);
        const fastf_t *n = stored_plane(f);
        if (!n) {
            zu_log("nmg_simple_vertex_solve: face %p has no plane\n", (void *)f);
            ok = false;
            break;
        }
        HMOVE(pl[i], n);
    }

    point_t p;
    VMOVE(p, coord);
    if (count == 0) {
        zu_log("nmg_simple_vertex_solve: vertex not in any face planes!\n");
    } else if (count > 3) {
        zu_log("nmg_simple_vertex_solve: Called for a complex vertex\n");
    } else if (ok && count == 1) {
        // One plane: drop the vertex straight onto it. For the plane z = 5 and the point (1 2 3),
        // off is -2 and the point becomes (1 2 5).
        fastf_t off = VDOT(pl[0], p) - pl[0][W];
        VJOIN1(p, p, -off, pl[0]);
    } else if (ok && count == 2) {
        fastf_t c = VDOT(pl[0], pl[1]);
        if ((c - 1.0 > -tol->perp && c - 1.0 < tol->perp) ||
            (c + 1.0 > -tol->perp && c + 1.0 < tol->perp)) {
            // Parallel planes: half way between them along the mean normal; opposite normals
            // sum to nothing and leave the vertex where it is.
            vect_t sum;
            VADD2(sum, pl[0], pl[1]);
            VUNITIZE(sum);
            // The mean of the two signed distances. For the planes z = 1 and z = 3 with equal
            // normals and a vertex at z = 0, the distances are -1 and -3, off is -2 and the vertex
            // ends at z = 2.
            fastf_t off = 0.5 * ((VDOT(pl[0], p) - pl[0][W]) + (VDOT(pl[1], p) - pl[1][W]));
            VJOIN1(p, p, -off, sum);
        } else {
            // A third plane through the vertex across the crease keeps it from sliding along.
            plane_t third;
            // For the planes x = 1 and y = 2 and a vertex at (0 0 7), the third plane is z = 7 and
            // the result (1 2 7). The raw cross product is only as long as the sine of the angle
            // between the planes, hence the scaling to unit length.
            VCROSS(third, pl[0], pl[1]);
            VUNITIZE(third);
            third[W] = VDOT(third, p);
            if (zg_make_pnt_3planes(p, pl[0], pl[1], third) != 0) {
                zu_log("nmg_simple_vertex_solve: Cannot find new coords for two planes\n");
                zu_log("\tplanes are (%f %f %f %f) and (%f %f %f %f)\n", VSOLVE_PL(pl[0]),
                       VSOLVE_PL(pl[1]));
                zu_log("\tcalculated third plane is (%f %f %f %f)\n", VSOLVE_PL(third));
                ok = false;
            }
        }
    } else if (ok && count == 3) {
        if (zg_make_pnt_3planes(p, pl[0], pl[1], pl[2]) != 0) {
            zu_log("nmg_simple_vertex_solve: failed for 3 planes:\n");
            for (int i = 0; i < 3; i++) zu_log("\t(%f %f %f %f)\n", VSOLVE_PL(pl[i]));
            ok = false;
        }
    }

    if (!ok) {
        zu_log(
            "nmg_simple_vertex_solve: Failed to determine new coordinates for vertex at (%f %f "
            "%f)\n",
            VSOLVE_PT(coord));
        return 1;
    }
    VMOVE(coord, p);
    if (basic_debug())
        zu_log("nmg_simple_vertex_solve: new coords = (%f %f %f)\n", VSOLVE_PT(coord));
    return 0;
}

// Returns 1 when v is further than tol->dist from the plane of some face that uses it, else 0;
// nothing is changed. Both uses of a face are visited, so one bad face can be logged more than
// once. Faces without a plane are passed over.
int nmg_ck_vert_on_fus(const struct vertex *v, const struct zn_tol *tol) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    NMG_CK_TOL(tol);
    const fastf_t *p = v->vg_p->coord;

    fastf_t max_dist = 0.0;
    bool off = false;
    const struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        NMG_CK_VERTEXUSE(vu);
        const struct faceuse *fu = nmg_find_fu_of_vu(vu);
        if (!fu) continue;
        plane_t pl;
        if (!fu_plane(fu, pl)) continue;
        fastf_t dist = fabs(VDOT(pl, p) - pl[W]);
        if (dist <= tol->dist) continue;
        off = true;
        zu_log("nmg_ck_vert_on_fus: v=%p vu=%p (%f %f %f) is %g from\n\tfaceuse %p f %p\n",
               (void *)v, (void *)vu, VSOLVE_PT(p), dist, (void *)fu, (void *)fu->f_p);
        if (dist > max_dist) max_dist = dist;
    }
    if (!off) return 0;
    zu_log("nmg_ck_vert_on_fus: v=%p (%f %f %f) max distance of %g from faceuses\n", (void *)v,
           VSOLVE_PT(p), max_dist);
    return 1;
}
