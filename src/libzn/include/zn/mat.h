#pragma once
// 4x4 matrix algebra, rotation builders and view-angle conversions.
#include <zn/defines.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/* Matrix algebra ---------------------------------------------------------------------------- */

/** o = a·b; o must differ from a and b. */
ZN_EXPORT void zn_mat_mul(mat_t o, const mat_t a, const mat_t b);
/** o = i·o, pre-multiplying o in place. */
ZN_EXPORT void zn_mat_mul2(const mat_t i, mat_t o);
/** o = a·(b·c). */
ZN_EXPORT void zn_mat_mul3(mat_t o, const mat_t a, const mat_t b, const mat_t c);
/** o = (a·b)·(c·d). */
ZN_EXPORT void zn_mat_mul4(mat_t o, const mat_t a, const mat_t b, const mat_t c, const mat_t d);
/** ov = m·iv for a homogeneous 4-vector; ov must differ from iv. */
ZN_EXPORT void zn_matXvec(hvect_t ov, const mat_t m, const hvect_t iv);
/** out = inverse of in; a singular matrix ends the process. */
ZN_EXPORT void zn_mat_inv(mat_t out, const mat_t in);
/** out = inverse of in; returns 1, or 0 when singular; out may be the same array as in. */
ZN_EXPORT int zn_mat_inverse(mat_t out, const mat_t in);
/** h = (v, 1). */
ZN_EXPORT void zn_vtoh_move(hvect_t h, const vect_t v);
/** v = (h.x, h.y, h.z) / h.w; a zero w is logged and leaves v unchanged. */
ZN_EXPORT void zn_htov_move(vect_t v, const hvect_t h);
/** om = transpose of im; om must differ from im. */
ZN_EXPORT void zn_mat_trn(mat_t om, const mat_t im);
/** 1 when a and b are equal within tol (translation against dist, the rest against perp), else 0. */
ZN_EXPORT int zn_mat_is_equal(const mat_t a, const mat_t b, const zn_tol *tol);
/** 1 when m is byte for byte zn_mat_identity, else 0. */
ZN_EXPORT int zn_mat_is_identity(const mat_t m);
/** A new zu_calloc copy of in, released by the caller with zu_free. */
ZN_EXPORT matp_t zn_mat_dup(const mat_t in);
/** 0 when m (or null) keeps the axes perpendicular and has a usable scale, else -1 (or fatal under debug bits). */
ZN_EXPORT int zn_mat_ck(const char *title, const mat_t m);
/** Determinant of the upper-left 3x3 part of m. */
ZN_EXPORT fastf_t zn_mat_det3(const mat_t m);
/** Determinant of the whole 4x4 matrix m. */
ZN_EXPORT fastf_t zn_mat_determinant(const mat_t m);
/** 0 for a uniform scale, 1 for a non-uniform scale, 2 when a perspective row is present. */
ZN_EXPORT int zn_mat_is_non_unif(const mat_t m);
/** Writes the matrix text into buf, never more than buflen bytes including the terminator. */
ZN_EXPORT void zn_mat_print_guts(const char *title, const mat_t m, char *buf, int buflen);
/** Logs the matrix text followed by a newline. */
ZN_EXPORT void zn_mat_print(const char *title, const mat_t m);
/** Appends the matrix text and a newline to vls. */
ZN_EXPORT void zn_mat_print_vls(const char *title, const mat_t m, struct zu_vls *vls);

/* Rotations and view angles ----------------------------------------------------------------- */

/** Arc tangent of y/x in radians, with x and y below 1e-20 treated as zero. */
ZN_EXPORT fastf_t zn_atan2(fastf_t y, fastf_t x);
/** Rotation matrix from azimuth and elevation in degrees. */
ZN_EXPORT void zn_mat_ae(mat_t m, fastf_t azimuth, fastf_t elev);
/** Azimuth in [0, 360) and elevation of direction v, in degrees. */
ZN_EXPORT void zn_ae_vec(fastf_t *azp, fastf_t *elp, const vect_t v);
/** Azimuth, elevation and twist in degrees of a view along v_ae with up hint v_twist. */
ZN_EXPORT void zn_aet_vec(fastf_t *az, fastf_t *el, fastf_t *twist, const vect_t v_ae,
                          const vect_t v_twist, fastf_t accuracy);
/** Unit direction from azimuth and elevation in radians. */
ZN_EXPORT void zn_vec_ae(vect_t v, fastf_t az, fastf_t el);
/** Point at distance d along the direction of azimuth and elevation in radians. */
ZN_EXPORT void zn_vec_aed(vect_t v, fastf_t az, fastf_t el, fastf_t d);
/** Rotation Rx(alpha)·Ry(beta)·Rz(gamma), angles in degrees. */
ZN_EXPORT void zn_mat_angles(mat_t m, fastf_t alpha, fastf_t beta, fastf_t ggamma);
/** Rotation Rx(x)·Ry(y)·Rz(z), angles in radians. */
ZN_EXPORT void zn_mat_angles_rad(mat_t m, fastf_t x, fastf_t y, fastf_t z);
/** Eigenvalues (smaller magnitude first) and unit eigenvectors of [[a, b], [b, c]]. */
ZN_EXPORT void zn_eigen2x2(fastf_t *val1, fastf_t *val2, vect_t vec1, vect_t vec2, fastf_t a,
                           fastf_t b, fastf_t c);
/** A vector perpendicular to in, not unitized; (0, 0, 1) for a zero input. */
ZN_EXPORT void zn_vec_perp(vect_t out, const vect_t in);
/** A unit vector perpendicular to in; zero (and logged) for a degenerate input. */
ZN_EXPORT void zn_vec_ortho(vect_t out, const vect_t in);
/** Rotation that turns direction from into direction to. */
ZN_EXPORT void zn_mat_fromto(mat_t m, const vect_t from, const vect_t to, const zn_tol *tol);
/** Rotation about x from its sine and cosine. */
ZN_EXPORT void zn_mat_xrot(mat_t m, fastf_t sinx, fastf_t cosx);
/** Rotation about y from a sine and cosine (by -angle for s = sin, c = cos of angle). */
ZN_EXPORT void zn_mat_yrot(mat_t m, fastf_t siny, fastf_t cosy);
/** Rotation about z from its sine and cosine. */
ZN_EXPORT void zn_mat_zrot(mat_t m, fastf_t sinz, fastf_t cosz);
/** View rotation that turns unit direction dir onto -Z. */
ZN_EXPORT void zn_mat_lookat(mat_t rot, const vect_t dir, int yflip);
/** Scale by s about point p; returns 0, or -1 with an all-zero m when s is zero. */
ZN_EXPORT int zn_mat_scale_about_pnt(mat_t m, const point_t p, fastf_t scale);
/** m = T(p)·xform·T(-p). */
ZN_EXPORT void zn_mat_xform_about_pnt(mat_t m, const mat_t xform, const point_t p);
/** Right-handed rotation by ang radians about the line through p along unit dir. */
ZN_EXPORT void zn_mat_arb_rot(mat_t m, const point_t p, const vect_t dir, fastf_t ang);
/** out = change applied to in within the frame at p whose z axis is dir. */
ZN_EXPORT void zn_wrt_point_direc(mat_t out, const mat_t change, const mat_t in, const point_t p,
                                  const vect_t dir, const zn_tol *tol);

ZU_EXTERN_C_END
