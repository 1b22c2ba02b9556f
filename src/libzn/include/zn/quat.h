#pragma once
// Quaternion conversions and interpolation (x, y, z vector part, w scalar part).
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** q from the rotation part of m (inverse of quat_quat2mat for rotations). */
ZN_EXPORT void quat_mat2quat(quat_t q, const mat_t m);
/** Rotation matrix of the normalised q, in the transposed convention (rotation of conj(q)). */
ZN_EXPORT void quat_quat2mat(mat_t m, const quat_t q);
/** Euclidean distance between q1 and q2 over the four components. */
ZN_EXPORT double quat_distance(const quat_t q1, const quat_t q2);
/** qout = unitize(2(q1·q2)·q2 - q1), the spline doubling step. */
ZN_EXPORT void quat_double(quat_t qout, const quat_t q1, const quat_t q2);
/** qout = unitize(q1 + q2). */
ZN_EXPORT void quat_bisect(quat_t qout, const quat_t q1, const quat_t q2);
/** Spherical linear interpolation from q1 (t = 0) to q2 (t = 1). */
ZN_EXPORT void quat_slerp(quat_t qout, const quat_t q1, const quat_t q2, fastf_t t);
/** Spherical Bézier interpolation through control points q1, qa, qb, q2. */
ZN_EXPORT void quat_sberp(quat_t qout, const quat_t q1, const quat_t qa, const quat_t qb,
                          const quat_t q2, fastf_t t);
/** Negates q1 when -q1 is strictly nearer to q2. */
ZN_EXPORT void quat_make_nearest(quat_t q1, const quat_t q2);
/** Exponential of the pure quaternion (in.x, in.y, in.z, 0). */
ZN_EXPORT void quat_exp(quat_t out, const quat_t in);
/** Logarithm of in; out.w is 0. */
ZN_EXPORT void quat_log(quat_t out, const quat_t in);
/** Writes q, its rotation angle and axis to the standard error stream. */
ZN_EXPORT void quat_print(const char *title, const quat_t q);

ZU_EXTERN_C_END
