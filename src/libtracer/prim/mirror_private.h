#pragma once
// The reflection shared by every mirror function.

#include <string.h>
#include <zn/defines.h>
#include <zn/mat.h>
#include <zn/vmath.h>

namespace mirror {

// The reflection across the plane (N, d), N unit length: p' = p - 2 (N . p - d) N. Its
// translation is 2 d N; a translation of d N^2 per axis would move the image off the mirror
// image for every plane that misses the origin (points on the plane would not stay put).
inline void matrix(mat_t m, const plane_t plane) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) m[4 * i + j] = (i == j ? 1.0 : 0.0) - 2.0 * plane[i] * plane[j];
        m[4 * i + 3] = 2.0 * plane[W] * plane[i];
    }
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

// Reflects point p in place.
inline void point(const mat_t m, fastf_t *p) {
    point_t in;
    VMOVE(in, p);
    MAT4X3PNT(p, m, in);
}

// Reflects direction v in place: its length is kept, a vector along N is reversed and one in
// the plane is unchanged.
inline void vector(const mat_t m, fastf_t *v) {
    vect_t in;
    VMOVE(in, v);
    MAT4X3VEC(v, m, in);
}

// Reflects a local-to-model matrix in place: the reflection applied after it.
inline void local_to_model(mat_t mat, const plane_t plane) {
    mat_t m, prod;
    matrix(m, plane);
    zn_mat_mul(prod, m, mat);
    MAT_COPY(mat, prod);
}

}  // namespace mirror
