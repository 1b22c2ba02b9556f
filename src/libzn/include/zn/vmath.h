#pragma once
// Inline vector, matrix and comparison macros over the shared numeric types.
// Arguments of statement macros may be evaluated more than once: pass plain lvalues.
#include <math.h>
#include <string.h>

#include <zn/defines.h>

/* Comparisons ------------------------------------------------------------------------------- */

/** True when -tol < v < tol (both bounds exclusive). */
#define NEAR_ZERO(v, tol) (((v) > -(tol)) && ((v) < (tol)))
/** True when a and b are equal within tol (a - b passes NEAR_ZERO). */
#define NEAR_EQUAL(a, b, tol) NEAR_ZERO((a) - (b), (tol))
/** True when |v| < 1e-77, the library's zero test. */
#define ZERO(v) NEAR_ZERO((v), SMALL_FASTF)
/** True when every component of 3-vector a is within tol of zero. */
#define VNEAR_ZERO(a, tol) (NEAR_ZERO((a)[0], tol) && NEAR_ZERO((a)[1], tol) && NEAR_ZERO((a)[2], tol))
/** True when every component of 3-vectors a and b is equal within tol. */
#define VNEAR_EQUAL(a, b, tol) \
    (NEAR_EQUAL((a)[0], (b)[0], tol) && NEAR_EQUAL((a)[1], (b)[1], tol) && NEAR_EQUAL((a)[2], (b)[2], tol))
/** True when every component of 3-vectors a and b passes the zero test of their difference. */
#define VEQUAL(a, b) VNEAR_EQUAL((a), (b), SMALL_FASTF)
/** True when every component of 3-vector a passes the zero test. */
#define VZERO(a) VNEAR_ZERO((a), SMALL_FASTF)
/** True when every component of 4-vectors a and b is equal within tol. */
#define HNEAR_EQUAL(a, b, tol) (VNEAR_EQUAL((a), (b), tol) && NEAR_EQUAL((a)[3], (b)[3], tol))

/* 3-vectors --------------------------------------------------------------------------------- */

/** a = (x, y, z). */
#define VSET(a, x, y, z) do { (a)[0] = (x); (a)[1] = (y); (a)[2] = (z); } while (0)
/** Every component of a set to s. */
#define VSETALL(a, s) do { (a)[0] = (a)[1] = (a)[2] = (s); } while (0)
/** o = a (copy). */
#define VMOVE(o, a) do { (o)[0] = (a)[0]; (o)[1] = (a)[1]; (o)[2] = (a)[2]; } while (0)
/** o = -a. */
#define VREVERSE(o, a) do { (o)[0] = -(a)[0]; (o)[1] = -(a)[1]; (o)[2] = -(a)[2]; } while (0)
/** o = a + b. */
#define VADD2(o, a, b) do { (o)[0] = (a)[0] + (b)[0]; (o)[1] = (a)[1] + (b)[1]; (o)[2] = (a)[2] + (b)[2]; } while (0)
/** o = a + b + c. */
#define VADD3(o, a, b, c) \
    do { (o)[0] = (a)[0] + (b)[0] + (c)[0]; (o)[1] = (a)[1] + (b)[1] + (c)[1]; (o)[2] = (a)[2] + (b)[2] + (c)[2]; } while (0)
/** o = a - b. */
#define VSUB2(o, a, b) do { (o)[0] = (a)[0] - (b)[0]; (o)[1] = (a)[1] - (b)[1]; (o)[2] = (a)[2] - (b)[2]; } while (0)
/** o = a - b - c. */
#define VSUB3(o, a, b, c) \
    do { (o)[0] = (a)[0] - (b)[0] - (c)[0]; (o)[1] = (a)[1] - (b)[1] - (c)[1]; (o)[2] = (a)[2] - (b)[2] - (c)[2]; } while (0)
/** o = a * s. */
#define VSCALE(o, a, s) do { (o)[0] = (a)[0] * (s); (o)[1] = (a)[1] * (s); (o)[2] = (a)[2] * (s); } while (0)
/** o = a + s * b. */
#define VJOIN1(o, a, s, b) \
    do { (o)[0] = (a)[0] + (s) * (b)[0]; (o)[1] = (a)[1] + (s) * (b)[1]; (o)[2] = (a)[2] + (s) * (b)[2]; } while (0)
/** o = a + s1 * b + s2 * c. */
#define VJOIN2(o, a, s1, b, s2, c) \
    do { \
        (o)[0] = (a)[0] + (s1) * (b)[0] + (s2) * (c)[0]; \
        (o)[1] = (a)[1] + (s1) * (b)[1] + (s2) * (c)[1]; \
        (o)[2] = (a)[2] + (s1) * (b)[2] + (s2) * (c)[2]; \
    } while (0)
/** o = s1 * a + s2 * b. */
#define VCOMB2(o, s1, a, s2, b) \
    do { \
        (o)[0] = (s1) * (a)[0] + (s2) * (b)[0]; \
        (o)[1] = (s1) * (a)[1] + (s2) * (b)[1]; \
        (o)[2] = (s1) * (a)[2] + (s2) * (b)[2]; \
    } while (0)
/** o = s1 * a + s2 * b (same as VCOMB2). */
#define VBLEND2(o, s1, a, s2, b) VCOMB2(o, s1, a, s2, b)
/** o = component-wise product of a and b. */
#define VELMUL(o, a, b) do { (o)[0] = (a)[0] * (b)[0]; (o)[1] = (a)[1] * (b)[1]; (o)[2] = (a)[2] * (b)[2]; } while (0)
/** o = a x b; o must differ from a and b. */
#define VCROSS(o, a, b) \
    do { \
        (o)[0] = (a)[1] * (b)[2] - (a)[2] * (b)[1]; \
        (o)[1] = (a)[2] * (b)[0] - (a)[0] * (b)[2]; \
        (o)[2] = (a)[0] * (b)[1] - (a)[1] * (b)[0]; \
    } while (0)
/** Dot product a . b. */
#define VDOT(a, b) ((a)[0] * (b)[0] + (a)[1] * (b)[1] + (a)[2] * (b)[2])
/** Squared length of a. */
#define MAGSQ(a) ((a)[0] * (a)[0] + (a)[1] * (a)[1] + (a)[2] * (a)[2])
/** Length of a. */
#define MAGNITUDE(a) sqrt(MAGSQ(a))
/** Squared distance between points a and b. */
#define DIST_PNT_PNT_SQ(a, b) \
    (((a)[0] - (b)[0]) * ((a)[0] - (b)[0]) + ((a)[1] - (b)[1]) * ((a)[1] - (b)[1]) + ((a)[2] - (b)[2]) * ((a)[2] - (b)[2]))
/** Distance between points a and b. */
#define DIST_PNT_PNT(a, b) sqrt(DIST_PNT_PNT_SQ(a, b))
/** o = component-wise minimum of o and a. */
#define VMIN(o, a) \
    do { \
        if ((a)[0] < (o)[0]) (o)[0] = (a)[0]; \
        if ((a)[1] < (o)[1]) (o)[1] = (a)[1]; \
        if ((a)[2] < (o)[2]) (o)[2] = (a)[2]; \
    } while (0)
/** o = component-wise maximum of o and a. */
#define VMAX(o, a) \
    do { \
        if ((a)[0] > (o)[0]) (o)[0] = (a)[0]; \
        if ((a)[1] > (o)[1]) (o)[1] = (a)[1]; \
        if ((a)[2] > (o)[2]) (o)[2] = (a)[2]; \
    } while (0)
/** Grows the box (lo, hi) to hold point p. */
#define VMINMAX(lo, hi, p) do { VMIN(lo, p); VMAX(hi, p); } while (0)

/** Unitizes 3-vector v in place: unchanged when |v.v - 1| < 2^-23, zeroed when |v| < 2^-52,
 *  otherwise multiplied by 1/|v|. */
#define ZN_UNITIZE(v) \
    do { \
        double zn_u_s_ = MAGSQ(v); \
        if (!(fabs(zn_u_s_ - 1.0) < VUNITIZE_TOL)) { \
            double zn_u_m_ = sqrt(zn_u_s_); \
            if (zn_u_m_ < VDIVIDE_TOL) { \
                VSETALL(v, 0.0); \
            } else { \
                double zn_u_inv_ = 1.0 / zn_u_m_; \
                VSCALE(v, v, zn_u_inv_); \
            } \
        } \
    } while (0)
/** Same as ZN_UNITIZE. */
#define VUNITIZE(v) ZN_UNITIZE(v)

/* 2-vectors --------------------------------------------------------------------------------- */

/** a = (x, y). */
#define V2SET(a, x, y) do { (a)[0] = (x); (a)[1] = (y); } while (0)
/** Every component of a set to s. */
#define V2SETALL(a, s) do { (a)[0] = (a)[1] = (s); } while (0)
/** o = a (copy of the first two components). */
#define V2MOVE(o, a) do { (o)[0] = (a)[0]; (o)[1] = (a)[1]; } while (0)
/** o = a + b. */
#define V2ADD2(o, a, b) do { (o)[0] = (a)[0] + (b)[0]; (o)[1] = (a)[1] + (b)[1]; } while (0)
/** o = a - b. */
#define V2SUB2(o, a, b) do { (o)[0] = (a)[0] - (b)[0]; (o)[1] = (a)[1] - (b)[1]; } while (0)
/** o = a * s. */
#define V2SCALE(o, a, s) do { (o)[0] = (a)[0] * (s); (o)[1] = (a)[1] * (s); } while (0)
/** o = a + s * b. */
#define V2JOIN1(o, a, s, b) do { (o)[0] = (a)[0] + (s) * (b)[0]; (o)[1] = (a)[1] + (s) * (b)[1]; } while (0)
/** 2D dot product. */
#define V2DOT(a, b) ((a)[0] * (b)[0] + (a)[1] * (b)[1])
/** 2D cross product (z of the 3D cross product). */
#define V2CROSS(a, b) ((a)[0] * (b)[1] - (a)[1] * (b)[0])
/** Squared length of 2-vector a. */
#define MAG2SQ(a) ((a)[0] * (a)[0] + (a)[1] * (a)[1])
/** Length of 2-vector a. */
#define MAGNITUDE2(a) sqrt(MAG2SQ(a))
/** True when 2-vectors a and b are equal within tol. */
#define V2NEAR_EQUAL(a, b, tol) (NEAR_EQUAL((a)[0], (b)[0], tol) && NEAR_EQUAL((a)[1], (b)[1], tol))

/* 4-vectors and quaternions ------------------------------------------------------------------ */

/** a = (x, y, z, w). */
#define HSET(a, x, y, z, w) do { (a)[0] = (x); (a)[1] = (y); (a)[2] = (z); (a)[3] = (w); } while (0)
/** Every component of a set to s. */
#define HSETALL(a, s) do { (a)[0] = (a)[1] = (a)[2] = (a)[3] = (s); } while (0)
/** o = a (four components). */
#define HMOVE(o, a) do { (o)[0] = (a)[0]; (o)[1] = (a)[1]; (o)[2] = (a)[2]; (o)[3] = (a)[3]; } while (0)
/** 4D dot product. */
#define HDOT(a, b) ((a)[0] * (b)[0] + (a)[1] * (b)[1] + (a)[2] * (b)[2] + (a)[3] * (b)[3])
/** Quaternion a = (x, y, z, w). */
#define QSET(a, x, y, z, w) HSET(a, x, y, z, w)
/** Quaternion copy. */
#define QMOVE(o, a) HMOVE(o, a)
/** o = a + b (four components). */
#define QADD2(o, a, b) \
    do { (o)[0] = (a)[0] + (b)[0]; (o)[1] = (a)[1] + (b)[1]; (o)[2] = (a)[2] + (b)[2]; (o)[3] = (a)[3] + (b)[3]; } while (0)
/** o = a - b (four components). */
#define QSUB2(o, a, b) \
    do { (o)[0] = (a)[0] - (b)[0]; (o)[1] = (a)[1] - (b)[1]; (o)[2] = (a)[2] - (b)[2]; (o)[3] = (a)[3] - (b)[3]; } while (0)
/** o = a * s (four components). */
#define QSCALE(o, a, s) \
    do { (o)[0] = (a)[0] * (s); (o)[1] = (a)[1] * (s); (o)[2] = (a)[2] * (s); (o)[3] = (a)[3] * (s); } while (0)
/** Squared norm of quaternion a. */
#define QMAGSQ(a) HDOT(a, a)
/** Norm of quaternion a. */
#define QMAGNITUDE(a) sqrt(QMAGSQ(a))
/** Quaternion dot product. */
#define QDOT(a, b) HDOT(a, b)
/** o = conjugate of a. */
#define QCONJUGATE(o, a) do { (o)[0] = -(a)[0]; (o)[1] = -(a)[1]; (o)[2] = -(a)[2]; (o)[3] = (a)[3]; } while (0)
/** Unitizes quaternion q in place by the same rule as ZN_UNITIZE, over four components. */
#define QUNITIZE(q) \
    do { \
        double zn_q_s_ = QMAGSQ(q); \
        if (!(fabs(zn_q_s_ - 1.0) < VUNITIZE_TOL)) { \
            double zn_q_m_ = sqrt(zn_q_s_); \
            if (zn_q_m_ < VDIVIDE_TOL) { \
                HSETALL(q, 0.0); \
            } else { \
                double zn_q_inv_ = 1.0 / zn_q_m_; \
                QSCALE(q, q, zn_q_inv_); \
            } \
        } \
    } while (0)

/* Matrices ---------------------------------------------------------------------------------- */

/** m = identity. */
#define MAT_IDN(m) memcpy((m), zn_mat_identity, sizeof(mat_t))
/** m = all zeros. */
#define MAT_ZERO(m) memset((m), 0, sizeof(mat_t))
/** o = m (copy of 16 elements). */
#define MAT_COPY(o, m) memcpy((o), (m), sizeof(mat_t))
/** Sets the translation elements 3, 7, 11 of m. */
#define MAT_DELTAS(m, x, y, z) do { (m)[3] = (x); (m)[7] = (y); (m)[11] = (z); } while (0)
/** Sets the translation of m from a vector. */
#define MAT_DELTAS_VEC(m, v) MAT_DELTAS(m, (v)[0], (v)[1], (v)[2])
/** Reads the translation of m into a vector. */
#define MAT_DELTAS_GET(v, m) do { (v)[0] = (m)[3]; (v)[1] = (m)[7]; (v)[2] = (m)[11]; } while (0)
/** Sets a uniform scale of m through element 15 (points scale by 1/s). */
#define MAT_SCALE_ALL(m, s) ((m)[15] = (s))

/** o = point i transformed by m, with the perspective division; o must differ from i. */
#define MAT4X3PNT(o, m, i) \
    do { \
        double zn_w_ = 1.0 / ((m)[12] * (i)[0] + (m)[13] * (i)[1] + (m)[14] * (i)[2] + (m)[15]); \
        (o)[0] = ((m)[0] * (i)[0] + (m)[1] * (i)[1] + (m)[2] * (i)[2] + (m)[3]) * zn_w_; \
        (o)[1] = ((m)[4] * (i)[0] + (m)[5] * (i)[1] + (m)[6] * (i)[2] + (m)[7]) * zn_w_; \
        (o)[2] = ((m)[8] * (i)[0] + (m)[9] * (i)[1] + (m)[10] * (i)[2] + (m)[11]) * zn_w_; \
    } while (0)
/** o = vector i transformed by the 3x3 part of m, scaled by 1/m[15]; o must differ from i. */
#define MAT4X3VEC(o, m, i) \
    do { \
        double zn_f_ = 1.0 / (m)[15]; \
        (o)[0] = ((m)[0] * (i)[0] + (m)[1] * (i)[1] + (m)[2] * (i)[2]) * zn_f_; \
        (o)[1] = ((m)[4] * (i)[0] + (m)[5] * (i)[1] + (m)[6] * (i)[2]) * zn_f_; \
        (o)[2] = ((m)[8] * (i)[0] + (m)[9] * (i)[1] + (m)[10] * (i)[2]) * zn_f_; \
    } while (0)
/** o = i transformed by the 3x3 part of m only; o must differ from i. */
#define MAT3X3VEC(o, m, i) \
    do { \
        (o)[0] = (m)[0] * (i)[0] + (m)[1] * (i)[1] + (m)[2] * (i)[2]; \
        (o)[1] = (m)[4] * (i)[0] + (m)[5] * (i)[1] + (m)[6] * (i)[2]; \
        (o)[2] = (m)[8] * (i)[0] + (m)[9] * (i)[1] + (m)[10] * (i)[2]; \
    } while (0)
/** o = homogeneous 4-vector i multiplied by m (full 4x4 product); o must differ from i. */
#define MAT4X4PNT(o, m, i) \
    do { \
        (o)[0] = (m)[0] * (i)[0] + (m)[1] * (i)[1] + (m)[2] * (i)[2] + (m)[3] * (i)[3]; \
        (o)[1] = (m)[4] * (i)[0] + (m)[5] * (i)[1] + (m)[6] * (i)[2] + (m)[7] * (i)[3]; \
        (o)[2] = (m)[8] * (i)[0] + (m)[9] * (i)[1] + (m)[10] * (i)[2] + (m)[11] * (i)[3]; \
        (o)[3] = (m)[12] * (i)[0] + (m)[13] * (i)[1] + (m)[14] * (i)[2] + (m)[15] * (i)[3]; \
    } while (0)
/** 2D point i (z = 0) transformed by m into 2D point o, with the perspective division. */
#define MAT4X2PNT(o, m, i) \
    do { \
        double zn_w2_ = 1.0 / ((m)[12] * (i)[0] + (m)[13] * (i)[1] + (m)[15]); \
        (o)[0] = ((m)[0] * (i)[0] + (m)[1] * (i)[1] + (m)[3]) * zn_w2_; \
        (o)[1] = ((m)[4] * (i)[0] + (m)[5] * (i)[1] + (m)[7]) * zn_w2_; \
    } while (0)
