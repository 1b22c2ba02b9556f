#pragma once
// Perspective projection matrices and the option converter that reads a 4x4 matrix.
#include <stddef.h>

#include <zn/defines.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/** Symmetric perspective matrix from a vertical field of view in degrees, pushed back by backoff. */
ZN_EXPORT void persp_mat(mat_t m, fastf_t fovy, fastf_t aspect, fastf_t near1, fastf_t far1,
                         fastf_t backoff);
/** Perspective matrix for an eye off-centre in front of the screen plane z = 0; m is left alone on error. */
ZN_EXPORT void rulo_persp_mat(mat_t m, const point_t eye);
/** Off-axis perspective matrix from the lower-left and upper-right screen corners and the eye. */
ZN_EXPORT void deering_persp_mat(mat_t m, const point_t l, const point_t h, const point_t eye);
/** Option converter for a matrix: 16 numbers in one or sixteen arguments, or "IDN"; returns the
 *  arguments consumed, 0 when too few remain, -1 on error (with a message in msgs when given). */
ZN_EXPORT int zn_opt_mat(struct zu_vls *msgs, size_t argc, const char **argv, void *set_var);

ZU_EXTERN_C_END
