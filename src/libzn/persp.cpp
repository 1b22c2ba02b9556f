// Perspective projection matrices.
#include <math.h>
#include <stdio.h>

#include <zn/persp.h>
#include <zn/vmath.h>

extern "C" {

// fovy is the full vertical angle in degrees; 90 gives f = 1. With near1 = 1, far1 = 3 and no
// backoff, depth_a is 2 and depth_b is 3, so z = -1 maps to depth 1 and z = -3 to -1.
void persp_mat(mat_t m, fastf_t fovy, fastf_t aspect, fastf_t near1, fastf_t far1, fastf_t backoff)
{
    const fastf_t half = fovy * ZN_DEG2RAD * 0.5;
    const fastf_t f = cos(half) / sin(half);
    const fastf_t depth_a = (near1 + far1) / (far1 - near1);
    const fastf_t depth_b = 2.0 * near1 * far1 / (far1 - near1);

    MAT_ZERO(m);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = depth_a;
    // Together with m[15], this equals moving points by -backoff in z before projecting.
    m[11] = depth_b - depth_a * backoff;
    m[14] = -1.0;
    m[15] = backoff;
}

void rulo_persp_mat(mat_t m, const point_t eye)
{
    // On either error return m is left as it was.
    if (eye[Z] < SQRT_SMALL_FASTF) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "rulo_persp_mat(): ERROR, z<0, eye", eye[X], eye[Y],
                eye[Z]);
        return;
    }

    // Shear the eye onto the z axis.
    const fastf_t a = -eye[X] / eye[Z];
    const fastf_t b = -eye[Y] / eye[Z];
    point_t sheared;
    VSET(sheared, a * eye[Z] + eye[X], b * eye[Z] + eye[Y], eye[Z]);
    // The negated comparisons also catch NaN.
    if (!(fabs(sheared[X]) < 0.01) || !(fabs(sheared[Y]) < 0.01)) {
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "ERROR sheared_eye", sheared[X], sheared[Y], sheared[Z]);
        return;
    }

    const fastf_t ez = eye[Z];
    const fastf_t w = 1.0 - (1.0 - ez);
    MAT_ZERO(m);
    // Points in the plane z = 0 get w = eye[Z], so they keep their x and y.
    m[0] = ez;
    m[2] = a * ez;
    m[5] = ez;
    m[6] = b * ez;
    m[10] = 2.0;
    m[11] = (1.0 - ez) - w;
    m[14] = -1.0;
    m[15] = w;
}

void deering_persp_mat(mat_t m, const point_t l, const point_t h, const point_t eye)
{
    vect_t diff, sum;
    VSUB2(diff, h, l);
    VADD2(sum, h, l);

    MAT_ZERO(m);
    // In the plane z = 0, w is eye[Z], so l[X] lands on -1 and h[X] on 1. l and h must differ in
    // each component.
    m[0] = 2.0 * eye[Z] / diff[X];
    m[2] = (sum[X] - 2.0 * eye[X]) / diff[X];
    m[3] = -eye[Z] * sum[X] / diff[X];

    m[5] = 2.0 * eye[Z] / diff[Y];
    m[6] = (sum[Y] - 2.0 * eye[Y]) / diff[Y];
    m[7] = -eye[Z] * sum[Y] / diff[Y];

    // The depth row carries the sign for right-handed depth.
    m[10] = -(sum[Z] - 2.0 * eye[Z]) / diff[Z];
    m[11] = -(2.0 * h[Z] * eye[Z] - eye[Z]) / diff[Z];

    m[14] = -1.0;
    m[15] = eye[Z];
}

}  // extern "C"
