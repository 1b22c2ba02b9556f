#pragma once
// NURBS interpolation of points by curves and surfaces, the dense linear solver behind it,
// triangles of flat surfaces, control-net plotting and small raw-value printers.

#include <stdio.h>
#include <topomesh/nurb.h>

ZU_EXTERN_C_BEGIN

/* ---- Interpolation: non-rational three-coordinate results on [0, 1] ---- */
/** Makes crv (magic and links are the caller's) interpolate the n points of data (three values
 * each). 0 on success; -1 on bad arguments or a singular system, with crv's arrays left NULL. */
NMG_EXPORT int nmg_nurb_cinterp(struct edge_g_cnurb *crv, int order, const fastf_t *data, int n);
/** Fills srf to interpolate the xmax x ymax grid of data (point (x, y) at y*xmax + x): mesh row x,
 * column y. 0 on success; -1 on bad arguments or a singular system, with srf's arrays left NULL. */
NMG_EXPORT int nmg_nurb_sinterp(struct face_g_snurb *srf, int order, const fastf_t *data, int ymax,
                                int xmax);

/* ---- Dense linear systems (row-major; right-hand sides and solutions: n rows of coords) ---- */
/** Solves mat . X = rhs; mat and rhs are overwritten. 0, or -1 (logged) on a singular matrix with
 * solution untouched. */
NMG_EXPORT int nmg_nurb_solve(fastf_t *mat, fastf_t *rhs, fastf_t *solution, int n, int coords);
/** LU decomposition in place with row pivoting (row swaps applied to rhs too). 0, or -1 (logged)
 * on a singular matrix. */
NMG_EXPORT int nmg_nurb_doolittle(fastf_t *mat, fastf_t *rhs, int n, int coords);
/** Solves L.y = b, L the unit lower triangle of lu. */
NMG_EXPORT void nmg_nurb_forw_solve(const fastf_t *lu, const fastf_t *b, fastf_t *y, int n);
/** Solves U.x = y, U the upper triangle of lu. */
NMG_EXPORT void nmg_nurb_back_solve(const fastf_t *lu, const fastf_t *y, fastf_t *x, int n);
/** Writes n values as "%f\n" to stderr, then a newline. */
NMG_EXPORT void nmg_nurb_p_mat(const fastf_t *mat, int n);
/** Writes n points of coords values to stderr (3 or 4 coordinates; others print a newline only). */
NMG_EXPORT void nmg_nurb_pr_crv(const fastf_t *c, int n, int coords);

/* ---- Triangles ---- */
/** A new triangle (zu_free) with next NULL. */
NMG_EXPORT struct nmg_nurb_poly *nmg_nurb_mk_poly(const fastf_t *v1, const fastf_t *v2,
                                                  const fastf_t *v3, const fastf_t uv1[2],
                                                  const fastf_t uv2[2], const fastf_t uv3[2]);
/** Two triangles over the corner control points of a flat surface: (P11, P01, P00) whose next is
 * (P00, P10, P11). */
NMG_EXPORT struct nmg_nurb_poly *nmg_nurb_to_poly(const struct face_g_snurb *srf);

/* ---- Plotting control nets to UNIX-plot streams ---- */
/** Every row, then every column of the control net. */
NMG_EXPORT void nmg_nurb_plot_snurb(FILE *fp, const struct face_g_snurb *srf);
/** nmg_nurb_plot_snurb to stdout. */
NMG_EXPORT void nmg_nurb_s_plot(const struct face_g_snurb *srf);
/** The control polygon. */
NMG_EXPORT void nmg_nurb_plot_cnurb(FILE *fp, const struct edge_g_cnurb *crv);

ZU_EXTERN_C_END
