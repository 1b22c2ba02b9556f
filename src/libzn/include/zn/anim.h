#pragma once
// Animation matrix conversions: Euler angles, quaternions and directions to rotation matrices
// and back, path steering, axis-convention reorderings and matrix text output.
#include <stdio.h>

#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Reorders each of rows 0-2 from (a, b, c) to (-b, c, -a): view to animation convention. */
ZN_EXPORT void anim_v_permute(mat_t m);
/** Reorders each of rows 0-2 from (a, b, c) to (-c, -a, b), the inverse of anim_v_permute. */
ZN_EXPORT void anim_v_unpermute(mat_t m);
/** Transposes m in place. */
ZN_EXPORT void anim_tran(mat_t m);
/** Angles (x, y, z) of m = Rx(x)Ry(y)Rz(z), continuous with the last call: 0 normal, 1 degenerate, 2 failure. */
ZN_EXPORT int anim_mat2zyx(const mat_t m, vect_t angle);
/** Yaw, pitch, roll of m, continuous with the last call: 0 normal, 1 degenerate, 2 failure. */
ZN_EXPORT int anim_mat2ypr(const mat_t m, vect_t angle);
/** Quaternion of the rotation m, on the side nearer to the last result; returns 1. */
ZN_EXPORT int anim_mat2quat(quat_t quat, const mat_t m);
/** Rotation matrix of (yaw, pitch, roll) in radians. */
ZN_EXPORT void anim_ypr2mat(mat_t m, const vect_t a);
/** View rotation matrix of (yaw, pitch, roll) in radians. */
ZN_EXPORT void anim_ypr2vmat(mat_t m, const vect_t a);
/** Rotation matrix of yaw, pitch, roll in radians. */
ZN_EXPORT void anim_y_p_r2mat(mat_t m, fastf_t y, fastf_t p, fastf_t r);
/** Rotation matrix of yaw, pitch, roll in degrees. */
ZN_EXPORT void anim_dy_p_r2mat(mat_t m, fastf_t y, fastf_t p, fastf_t r);
/** View rotation matrix of yaw, pitch, roll in degrees, computed in single precision. */
ZN_EXPORT void anim_dy_p_r2vmat(mat_t m, fastf_t yaw, fastf_t pch, fastf_t rll);
/** Rz(z)Ry(y)Rx(x) with angles in radians. */
ZN_EXPORT void anim_x_y_z2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z);
/** Rz(z)Ry(y)Rx(x) with angles in degrees. */
ZN_EXPORT void anim_dx_y_z2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z);
/** Rx(x)Ry(y)Rz(z) of the angles (x, y, z) in radians. */
ZN_EXPORT void anim_zyx2mat(mat_t m, const vect_t a);
/** Rx(x)Ry(y)Rz(z) with angles in radians. */
ZN_EXPORT void anim_z_y_x2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z);
/** Rx(x)Ry(y)Rz(z) with angles in degrees. */
ZN_EXPORT void anim_dz_y_x2mat(mat_t m, fastf_t x, fastf_t y, fastf_t z);
/** Rotation matrix of the normalised quaternion q (a near-zero q gives the identity). */
ZN_EXPORT void anim_quat2mat(mat_t m, const quat_t q);
/** Rotation taking the x axis to the unit direction d; d2 picks the heading when d is vertical. */
ZN_EXPORT void anim_dir2mat(mat_t m, const vect_t d, const vect_t d2);
/** Rotation taking the x axis to d (unitised); n picks the y axis when d is vertical. */
ZN_EXPORT void anim_dirn2mat(mat_t m, const vect_t dx, const vect_t n);
/** Orientation along a path for the previous point: 1 when m and point were written, else 0. */
ZN_EXPORT int anim_steer_mat(mat_t m, vect_t point, int end);
/** Adds the translation m * pre + post to the translation column of m. */
ZN_EXPORT void anim_add_trans(mat_t m, const vect_t post, const vect_t pre);
/** Turns the (x, y) part of v by angle a (radians) about the z axis. */
ZN_EXPORT void anim_rotatez(fastf_t a, vect_t v);
/** Writes m as four lines of "%.10g", the last ended with ";" when semicolon is non-zero. */
ZN_EXPORT void anim_mat_print(FILE *fp, const mat_t m, int semicolon);
/** Writes m with the caller's item format, row-end and matrix-end strings. */
ZN_EXPORT void anim_mat_printf(FILE *fp, const mat_t m, const char *formstr, const char *linestr,
                               const char *endstr);
/** Negates elements 0, 1, 4, 5, 8 and 9 of m. */
ZN_EXPORT void anim_view_rev(mat_t m);

ZU_EXTERN_C_END
