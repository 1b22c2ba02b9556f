#pragma once
// Mirroring objects across a plane: the dispatcher that reflects any supported object in place,
// and the mirror functions of the primitives and of combinations that it calls.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;

// Reflects `ip` in place across the plane through `mirror_pt` with normal `mirror_dir`; returns
// `ip`, or null (with a message, `ip` unchanged) for a direction whose length is not 1 within
// 2.5e-7 or an unsupported type. A direction close to unit length is normalised in the
// caller's vector.
RT_EXPORT struct rt_db_internal *rt_mirror(struct db_i *dbip, struct rt_db_internal *ip,
                                           const point_t mirror_pt, vect_t mirror_dir);

// The mirror functions below reflect their object in place across `plane` (unit normal N and
// distance d = N . p of its points p); each returns 0.

// ARB8: every point.
RT_EXPORT int rt_arb_mirror(struct rt_db_internal *ip, const plane_t plane);
// ARS: every point; each curve's points reversed so that the curves keep their sense.
RT_EXPORT int rt_ars_mirror(struct rt_db_internal *ip, const plane_t plane);
// ARBN: every plane equation.
RT_EXPORT int rt_arbn_mirror(struct rt_db_internal *ip, const plane_t plane);
// BoT: vertices and normals; each face's first and third corners exchanged.
RT_EXPORT int rt_bot_mirror(struct rt_db_internal *ip, const plane_t plane);
// Particle: V and H.
RT_EXPORT int rt_part_mirror(struct rt_db_internal *ip, const plane_t plane);
// Elliptical paraboloid: V, H and A.
RT_EXPORT int rt_epa_mirror(struct rt_db_internal *ip, const plane_t plane);
// Hyperboloid of one sheet: V, H and A.
RT_EXPORT int rt_hyp_mirror(struct rt_db_internal *ip, const plane_t plane);
// Combination: the reflection is put in front of every member's matrix.
RT_EXPORT int rt_comb_mirror(struct rt_db_internal *ip, const plane_t plane);
// The torus: its in-plane axes are derived again from the reflected normal.
RT_EXPORT int rt_tor_mirror(struct rt_db_internal *ip, const plane_t plane);
// The elliptical torus.
RT_EXPORT int rt_eto_mirror(struct rt_db_internal *ip, const plane_t plane);
// Polysolid: every corner and its normal; each polygon's corners reversed to keep its winding.
RT_EXPORT int rt_pg_mirror(struct rt_db_internal *ip, const plane_t plane);
// NMG model: every vertex, every shell inverted, every face plane computed again; 1 when a face
// is not planar, 2 when a face has no OT_SAME use, 3 when a plane cannot be computed (the model
// is then partly changed).
RT_EXPORT int rt_nmg_mirror(struct rt_db_internal *ip, const plane_t plane);

ZU_EXTERN_C_END
