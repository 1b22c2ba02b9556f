// Mirroring a polysolid: corners through the reflection, corner normals turned through the
// plane, and every polygon's corner order reversed so that it keeps facing outwards.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/poly.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <algorithm>

#include "../mirror_private.h"

namespace {

// A vector within 2^-23 of unit length as it is, one shorter than 2^-52 as zero, any other
// divided by its length.
void unitize(vect_t v) {
    const double f = MAGSQ(v);
    if (fabs(f - 1.0) <= 1.1920928955078125e-7) return;
    if (f < 2.220446049250313e-16 * 2.220446049250313e-16) {
        VSETALL(v, 0.0);
        return;
    }
    VSCALE(v, v, 1.0 / sqrt(f));
}

// The normal n turned to its reflection across the plane of unit normal pn: rotated about
// pn x n through twice its angle to the plane. A normal along pn has no axis; the rotation then
// reverses it, as the reflection does.
void reflect_normal(fastf_t *n, const plane_t pn) {
    vect_t u;
    VMOVE(u, n);
    unitize(u);
    vect_t axis;
    VCROSS(axis, pn, n);
    unitize(axis);
    double c = VDOT(u, pn);
    c = std::clamp(c, -1.0, 1.0);
    const double ang = 2.0 * (M_PI / 2.0 - acos(c));
    mat_t rot;
    const point_t origin = {0.0, 0.0, 0.0};
    zn_mat_arb_rot(rot, origin, axis, ang);
    MAT4X3VEC(n, rot, u);
}

}  // namespace

extern "C" int rt_pg_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *pgp = static_cast<rt_pg_internal *>(ip->idb_ptr);
    RT_PG_CK_MAGIC(pgp);
    mat_t m;
    mirror::matrix(m, plane);
    for (size_t p = 0; p < pgp->npoly; p++) {
        rt_pg_face_internal &f = pgp->polys[p];
        for (size_t j = 0; j < f.npts; j++) {
            mirror::point(m, &f.verts[3 * j]);
            reflect_normal(&f.norms[3 * j], plane);
        }
        for (size_t a = 0, b = f.npts; f.npts && a + 1 < b; a++) {
            b--;
            for (int k = 0; k < 3; k++) {
                std::swap(f.verts[3 * a + k], f.verts[3 * b + k]);
                std::swap(f.norms[3 * a + k], f.norms[3 * b + k]);
            }
        }
    }
    return 0;
}
