#pragma once
// Tests on NURBS trim curves and surfaces (straight curve, planar surface) and evaluation of trim
// curves into point lists fine enough for a distance tolerance.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/** One sample of a trim curve, zero-filled, on a zu_list. */
struct pt_list {
    struct zu_list l;
    point_t xyz; /* 3D position, or the parameter-space position without a surface */
    fastf_t t;   /* curve parameter */
};

/** 1 when the trim curve is a straight segment. */
NMG_EXPORT int nmg_cnurb_is_linear(const struct edge_g_cnurb *cnrb);
/** 1 when the surface is planar within tol->dist. */
NMG_EXPORT int nmg_snurb_is_planar(const struct face_g_snurb *srf, const struct zn_tol *tol);
/** The trim curve at t, mapped through the surface when srf is not NULL. */
NMG_EXPORT void nmg_eval_trim_curve(const struct edge_g_cnurb *crv, const struct face_g_snurb *srf, fastf_t t,
                                    point_t pt);
/** The surface at (uvw[0], uvw[1]), or uvw itself when srf is NULL. */
NMG_EXPORT void nmg_eval_linear_trim_curve(const struct face_g_snurb *snrb, const fastf_t uvw[3], point_t xyz);
/** Inserts a sample at t before pt1 and subdivides both halves until neighbours lie within tol. */
NMG_EXPORT void nmg_split_trim(const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb, fastf_t t,
                               struct pt_list *pt0, struct pt_list *pt1, const struct zn_tol *tol);
/** Appends samples of the curve from t0 to t1 to head, neighbours within tol. */
NMG_EXPORT void nmg_eval_trim_to_tol(const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb, fastf_t t0,
                                     fastf_t t1, struct zu_list *head, const struct zn_tol *tol);
/** Appends samples of the straight parameter-space trim from uvw1 to uvw2 (parameters 0 to 1). */
NMG_EXPORT void nmg_eval_linear_trim_to_tol(const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb,
                                            const fastf_t uvw1[3], const fastf_t uvw2[3], struct zu_list *head,
                                            const struct zn_tol *tol);

ZU_EXTERN_C_END

ZU_EXTERN_C_BEGIN

/** 1 when eu1's trim curve cnrb lies within tol of the segment pt1-pt2 at 20 interior samples. */
NMG_EXPORT int nmg_cnurb_lseg_coincident(const struct edgeuse *eu1, const struct edge_g_cnurb *cnrb,
                                         const struct face_g_snurb *snrb, const point_t pt1, const point_t pt2,
                                         const struct zn_tol *tol);
/** 1 when every one of 20 interior samples of eu's trim curve lies within tol of a sample on head. */
NMG_EXPORT int nmg_cnurb_is_on_crv(const struct edgeuse *eu, const struct edge_g_cnurb *cnrb,
                                   const struct face_g_snurb *snrb, const struct zu_list *head,
                                   const struct zn_tol *tol);

ZU_EXTERN_C_END
