#pragma once
// Plane helpers shared by the ARBN sources.

#include <math.h>
#include <tracer/prim/arbn.h>
#include <zn/vmath.h>

namespace arbn {

// Divides a, b, c and d by |(a, b, c)|; a plane without a normal is left as it is.
inline void normalize_plane(plane_t out, const plane_t in) {
    fastf_t mag = MAGNITUDE(in);
    if (mag < SMALL_FASTF) {
        HMOVE(out, in);
        return;
    }
    fastf_t inv = 1.0 / mag;
    HSET(out, in[0] * inv, in[1] * inv, in[2] * inv, in[3] * inv);
}

// Moves the (normalised) plane `in` by `mat` into `out`: the normal through the 3x3 part made
// unit length, d from the moved foot point d * N.
inline void transform_plane(plane_t out, const mat_t mat, const plane_t in) {
    vect_t norm;
    point_t foot, moved;
    MAT4X3VEC(norm, mat, in);
    VUNITIZE(norm);
    VSCALE(foot, in, in[3]);
    MAT4X3PNT(moved, mat, foot);
    VMOVE(out, norm);
    out[3] = VDOT(moved, norm);
}

// A new zero-filled record with its magic, attached to `ip` as an ARBN.
rt_arbn_internal *attach_record(rt_db_internal *ip);

}  // namespace arbn
