#pragma once
// Text forms of angles, vectors, homogeneous vectors, quaternions and matrices.
#include <zn/defines.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/** Reads an angle ("90", "1 rad", "45deg") into degrees; returns the scan count (2 with a unit, 0 for an unknown unit, -1 for no number). */
ZN_EXPORT int zn_decode_angle(double *out, const char *text);
/** Reads 16 numbers (or "I" for the identity) into out; returns the number converted. */
ZN_EXPORT int zn_decode_mat(mat_t out, const char *text);
/** Reads up to 4 numbers into a quaternion; returns the number converted. */
ZN_EXPORT int zn_decode_quat(quat_t out, const char *text);
/** Reads up to 3 numbers into a vector; returns the number converted. */
ZN_EXPORT int zn_decode_vect(vect_t out, const char *text);
/** Reads up to 4 numbers into a homogeneous vector; returns the number converted. */
ZN_EXPORT int zn_decode_hvect(hvect_t out, const char *text);
/** Appends m as 16 numbers (or "I" for null), snapped and short when clamp is set. */
ZN_EXPORT void zn_encode_mat(struct zu_vls *out, const mat_t m, int clamp);
/** Appends q as 4 numbers, snapped and short when clamp is set. */
ZN_EXPORT void zn_encode_quat(struct zu_vls *out, const quat_t q, int clamp);
/** Appends v as 3 numbers, snapped and short when clamp is set. */
ZN_EXPORT void zn_encode_vect(struct zu_vls *out, const vect_t v, int clamp);
/** Appends h as 4 numbers, snapped and short when clamp is set. */
ZN_EXPORT void zn_encode_hvect(struct zu_vls *out, const hvect_t h, int clamp);

ZU_EXTERN_C_END
