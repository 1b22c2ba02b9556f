#pragma once
// NURBS support of the NMG library: the control-point type word, the NURBS-only records, making,
// copying, freeing, checking, bounding and printing of surfaces and curves, and knot vectors.

#include <topomesh/curvature.h>
#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/* ---- Control-point type word: (coordinates << 5) | (code << 1) | rational ---- */
#define RT_NURB_PT_XY 1  /* two-dimensional points */
#define RT_NURB_PT_XYX 2 /* three-dimensional points */
#define RT_NURB_PT_UV 3  /* parameter-space points */
#define RT_NURB_PT_PROJ 5 /* two-coordinate projected surfaces for ray intersection */
#define RT_NURB_PT_RATIONAL 1
#define RT_NURB_PT_NONRAT 0
#define RT_NURB_MAKE_PT_TYPE(n, t, h) (((n) << 5) | ((t) << 1) | (h))
#define RT_NURB_EXTRACT_COORDS(pt) ((pt) >> 5)
#define RT_NURB_EXTRACT_PT_TYPE(pt) (((pt) >> 1) & 0x0f)
#define RT_NURB_IS_PT_RATIONAL(pt) ((pt) & 0x1)
#define RT_NURB_STRIDE(pt) (RT_NURB_EXTRACT_COORDS(pt) * sizeof(fastf_t))

/* ---- NURBS-only records ---- */
/** One row of an Oslo refinement matrix: one record per new control point. */
struct oslo_mat {
    struct oslo_mat *next; /* next row, NULL at the end */
    int offset;            /* first old control point that contributes */
    int osize;             /* number of contributions minus one */
    fastf_t *ovec;         /* osize + 1 weights */
};

/** A triangle cut from a flat surface. */
struct nmg_nurb_poly {
    struct nmg_nurb_poly *next;
    point_t pt[3];     /* corners */
    fastf_t uv[3][2]; /* surface parameters of each corner */
};

/** One ray hit on a surface. */
struct nmg_nurb_uv_hit {
    struct nmg_nurb_uv_hit *next;
    int clip_count; /* clipping steps that led to the hit */
    fastf_t u;
    fastf_t v;
};

/** One two-dimensional Bezier curve on a list (heads and elements carry the list-head magic). */
struct bezier_2d_list {
    struct zu_list l;
    point2d_t *ctl; /* degree + 1 control points */
};

/* ---- Making, copying and freeing ---- */
/** A new surface with zeroed knot and control arrays of the given sizes. */
NMG_EXPORT struct face_g_snurb *nmg_nurb_new_snurb(int u_order, int v_order, int n_u, int n_v, int n_rows,
                                                   int n_cols, int pt_type);
/** A new curve with zeroed knot and control arrays of the given sizes. */
NMG_EXPORT struct edge_g_cnurb *nmg_nurb_new_cnurb(int order, int n_knots, int n_pts, int pt_type);
/** A new surface equal to srf (dir 0). */
NMG_EXPORT struct face_g_snurb *nmg_nurb_scopy(const struct face_g_snurb *srf);
/** A new curve equal to crv. */
NMG_EXPORT struct edge_g_cnurb *nmg_nurb_crv_copy(const struct edge_g_cnurb *crv);
/** Frees a surface with its arrays. */
NMG_EXPORT void nmg_nurb_free_snurb(struct face_g_snurb *srf);
/** Frees a curve with its arrays. */
NMG_EXPORT void nmg_nurb_free_cnurb(struct edge_g_cnurb *crv);
/** Frees a curve's arrays but not the record; leaves order -1, c_size 0, NULL arrays, magic 0. */
NMG_EXPORT void nmg_nurb_clean_cnurb(struct edge_g_cnurb *crv);

/* ---- Checks and bounds ---- */
/** 0 when every control value is finite, else -1 with a log line. */
NMG_EXPORT int nmg_nurb_s_check(const struct face_g_snurb *srf);
/** 0 when every control value is finite, else -1 with a log line. */
NMG_EXPORT int nmg_nurb_c_check(const struct edge_g_cnurb *crv);
/** Box of the control points (rational points divided by their weight); -1 for a NULL surface. */
NMG_EXPORT int nmg_nurb_s_bound(const struct face_g_snurb *srf, point_t bmin, point_t bmax);
/** Box of a curve's control points; -1 for a NULL curve. */
NMG_EXPORT int nmg_nurb_c_bound(const struct edge_g_cnurb *crv, point_t bmin, point_t bmax);

/* ---- Knot vectors: every new array is owned by the vector that receives it ---- */
/** Open uniform vector of 2*order + num knots from lower to upper. */
NMG_EXPORT void nmg_nurb_kvknot(struct knot_vector *new_knots, int order, fastf_t lower, fastf_t upper, int num);
/** kv with `val` occurring num times; fatal when it already occurs num times or more. */
NMG_EXPORT void nmg_nurb_kvmult(struct knot_vector *new_kv, const struct knot_vector *kv, int num, fastf_t val);
/** Number of knots of kv equal to val. */
NMG_EXPORT int nmg_nurb_kvcheck(fastf_t val, const struct knot_vector *kv);
/** Sorted merge of two sorted vectors (on equal values kv2's knot first). */
NMG_EXPORT void nmg_nurb_kvmerge(struct knot_vector *new_knots, const struct knot_vector *kv1,
                                 const struct knot_vector *kv2);
/** num knots evenly inside (lower, upper). */
NMG_EXPORT void nmg_nurb_kvgen(struct knot_vector *kv, fastf_t lower, fastf_t upper, int num);
/** The knots of kv from index lower up to but not including upper. */
NMG_EXPORT void nmg_nurb_kvextract(struct knot_vector *new_kv, const struct knot_vector *kv, int lower, int upper);
/** A copy of old_kv with its own array. */
NMG_EXPORT void nmg_nurb_kvcopy(struct knot_vector *new_kv, const struct knot_vector *old_kv);
/** Divides every knot by the last one, in place (all zeros when the last is zero). */
NMG_EXPORT void nmg_nurb_kvnorm(struct knot_vector *kv);
/** Bezier vector: order copies of lower, then order copies of upper. */
NMG_EXPORT void nmg_nurb_gen_knot_vector(struct knot_vector *new_knots, int order, fastf_t lower, fastf_t upper);
/** The knot span holding k_index, or -1 when it lies outside the range by more than 1e-4. */
NMG_EXPORT int nmg_nurb_knot_index(const struct knot_vector *kv, fastf_t k_index, int order);

/* ---- Printing through zu_log ---- */
NMG_EXPORT void nmg_nurb_pr_kv(const struct knot_vector *kv);
NMG_EXPORT void nmg_nurb_print_pnt_type(int c);
NMG_EXPORT void nmg_nurb_c_print(const struct edge_g_cnurb *crv);
NMG_EXPORT void nmg_nurb_s_print(const char *c, const struct face_g_snurb *srf);
NMG_EXPORT void nmg_nurb_pr_mesh(const struct face_g_snurb *m);

ZU_EXTERN_C_END
