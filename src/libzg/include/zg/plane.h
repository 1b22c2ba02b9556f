#pragma once
// Point, plane, line and segment tests in 3D and 2D, and relations between planes.
#include <stddef.h>

#include <zg/export.h>
#include <zn/defines.h>

/** zg_hlf_class: the box lies wholly inside the half-space N.P <= d. */
#define ZG_CLASSIFY_INSIDE 1
/** zg_hlf_class: the box straddles or touches the plane. */
#define ZG_CLASSIFY_OVERLAPPING 2
/** zg_hlf_class: the box lies wholly outside the half-space. */
#define ZG_CLASSIFY_OUTSIDE 3

ZU_EXTERN_C_BEGIN

/* Points and planes ------------------------------------------------------------------------- */

/** Distance |a - b|. */
ZG_EXPORT fastf_t zg_dist_pnt3_pnt3(const point_t a, const point_t b);
/** 1 when |a - b|^2 <= tol->dist_sq, else 0; the record is not checked. */
ZG_EXPORT int zg_pnt3_pnt3_equal(const point_t a, const point_t b, const zn_tol *tol);
/** 1 when the third point lies within tolerance of the line of the longest edge, else 0. */
ZG_EXPORT int zg_3pnts_collinear(point_t a, point_t b, point_t c, const zn_tol *tol);
/** 1 when every pair of the three points is farther apart than the tolerance, else 0. */
ZG_EXPORT int zg_3pnts_distinct(const point_t a, const point_t b, const point_t c, const zn_tol *tol);
/** 1 when every pair of the count points is farther apart than the tolerance, else 0. */
ZG_EXPORT int zg_npnts_distinct(int count, const point_t *points, const zn_tol *tol);
/** Plane through a, b, c (normal (b-a)x(c-a)); 0, or -1 for coincident or collinear points. */
ZG_EXPORT int zg_make_plane_3pnts(plane_t plane, const point_t a, const point_t b, const point_t c,
                                  const zn_tol *tol);
/** Plane through a point with a normal that is unitised in place; 0, or -1 for a null plane. */
ZG_EXPORT int zg_plane_pt_nrml(plane_t *plane, const point_t pt, vect_t normal);
/** 1 when all points lie within tol->dist of one plane, 0 when not, -1 for bad input. */
ZG_EXPORT int zg_coplanar_pts(const point_t *points, int count, const zn_tol *tol);
/** Plane in transformed by matrix; out must differ from in. */
ZG_EXPORT void zg_rotate_plane(plane_t out, const mat_t matrix, const plane_t in);
/** Coordinates (u, v) of the point's projection in the plane's own 2D frame; 0, or -1. */
ZG_EXPORT int zg_plane_closest_pt(fastf_t *u, fastf_t *v, const plane_t plane, const point_t pt);
/** The point with coordinates (u, v) in the plane's own 2D frame; 0, or -1. */
ZG_EXPORT int zg_plane_pt_at(point_t out, const plane_t plane, fastf_t u, fastf_t v);
/** Angle in [0, 2pi] of vec measured from x_dir towards y_dir. */
ZG_EXPORT fastf_t zg_angle_measure(vect_t vec, const vect_t x_dir, const vect_t y_dir);

/* Plane relations --------------------------------------------------------------------------- */

/** 0 not parallel, -1 parallel and apart, 1 coplanar with normals alike, 2 with opposite normals. */
ZG_EXPORT int zg_coplanar(const plane_t a, const plane_t b, const zn_tol *tol);
/** The point common to three planes (non-unit normals accepted); 0, or -1 when there is none. */
ZG_EXPORT int zg_make_pnt_3planes(point_t out, const plane_t p1, const plane_t p2, const plane_t p3);
/** Line of two planes crossing the box's minimum face on its dominant axis; 0, -1, -2 or -3. */
ZG_EXPORT int zg_isect_2planes(point_t pt, vect_t dir, const plane_t a, const plane_t b,
                               const vect_t rpp_min, const zn_tol *tol);
/** Least-squares point of count planes; 0, or 1 when the system is singular. */
ZG_EXPORT int zg_isect_planes(point_t out, const plane_t planes[], size_t count);
/** Side of the half-space on which the box lies: ZG_CLASSIFY_INSIDE, _OVERLAPPING or _OUTSIDE. */
ZG_EXPORT int zg_hlf_class(const plane_t half, const point_t min, const point_t max, const zn_tol *tol);

/* 3D lines ---------------------------------------------------------------------------------- */

/** Squared distance of a from the line p + t*d, clamped to 0 below 1e-77. */
ZG_EXPORT fastf_t zg_distsq_line3_pnt3(const point_t p, const vect_t d, const point_t a);
/** Distance of a from the line p + t*d. */
ZG_EXPORT fastf_t zg_dist_line3_pnt3(const point_t p, const vect_t d, const point_t a);
/** Distance of the origin from the line p + t*d. */
ZG_EXPORT fastf_t zg_dist_line_origin(const point_t p, const vect_t d);
/** (x - p).d, the distance along the line for a unit d. */
ZG_EXPORT fastf_t zg_dist_pnt3_along_line3(const point_t p, const vect_t d, const point_t x);
/** Distance and closest point of x from the line a + t*d: 0 at a, 1 on the line, 2 off it. */
ZG_EXPORT int zg_dist_pnt3_line3(fastf_t *dist, point_t pca, const point_t a, const vect_t dir,
                                 const point_t x, const zn_tol *tol);
/** Line p + t*d against a plane: 1 entering, 2 leaving, 0 in it, -1/-2 parallel below/above. */
ZG_EXPORT int zg_isect_line3_plane(fastf_t *t, const point_t p, const vect_t d, const plane_t plane,
                                   const zn_tol *tol);
/** 1 when the two lines are the same line over the given range, else 0. */
ZG_EXPORT int zg_2line3_colinear(const point_t p1, const vect_t d1, const point_t p2, const vect_t d2,
                                 fastf_t range, const zn_tol *tol);
/** Closest approach of two lines with unit directions: -2 parallel, -1 collinear, 0 meet, 1 skew. */
ZG_EXPORT int zg_dist_line3_line3(fastf_t dist[2], const point_t p, const vect_t d, const point_t q,
                                  const vect_t e, const zn_tol *tol);
/** Closest approach of a line (unit d) and the segment a-b; result -2..3. */
ZG_EXPORT int zg_dist_line3_lseg3(fastf_t dist[2], const point_t p, const vect_t d, const point_t a,
                                  const point_t b, const zn_tol *tol);
/** Crossing of two lines as distances along d and e: 1 crossing, 0 collinear, -1 miss, -2 parallel. */
ZG_EXPORT int zg_isect_line3_line3(fastf_t *t, fastf_t *u, const point_t p, const vect_t d,
                                   const point_t q, const vect_t e, const zn_tol *tol);
/** 1 when the segments p0-p1 and q0-q1 are parallel (either way), else 0. */
ZG_EXPORT int zg_lseg3_lseg3_parallel(const point_t p0, const point_t p1, const point_t q0,
                                      const point_t q1, const zn_tol *tol);
/** Parameters, squared gap and closest points of two lines; 0, or 1 when parallel. */
ZG_EXPORT int zg_distsq_line3_line3(fastf_t dist[3], const point_t p, const vect_t d, const point_t q,
                                    const vect_t e, point_t pt1, point_t pt2);

/* 2D lines and segments (only x and y are read) --------------------------------------------- */

/** Crossing of two lines p + t*d and a + u*c: 1 crossing, 0 collinear, -1 parallel and apart. */
ZG_EXPORT int zg_isect_line2_line2(fastf_t dist[2], const point_t p, const vect_t d, const point_t a,
                                   const vect_t c, const zn_tol *tol);
/** Line p + t*d against the segment a to a + c; result -4..3. */
ZG_EXPORT int zg_isect_line2_lseg2(fastf_t dist[2], const point_t p, const vect_t d, const point_t a,
                                   const vect_t c, const zn_tol *tol);
/** Point against the segment a-b: 1 at a, 2 at b, 3 between, -2 on the line outside, -1 off it. */
ZG_EXPORT int zg_isect_pnt2_lseg2(fastf_t *t, const point_t a, const point_t b, const point_t x,
                                  const zn_tol *tol);
/** Segments p to p + d and q to q + e: 1 crossing, 0 collinear and overlapping, -1 none. */
ZG_EXPORT int zg_isect_lseg2_lseg2(fastf_t dist[2], const point_t p, const vect_t d, const point_t q,
                                   const vect_t e, const zn_tol *tol);
/** Position code 0..5 of x against the segment a-b, with squared distance and closest point. */
ZG_EXPORT int zg_dist_pnt2_lseg2(fastf_t *dist_sq, fastf_t pca[2], const point_t a, const point_t b,
                                 const point_t x, const zn_tol *tol);
/** Squared distance of x from the line p + t*d. */
ZG_EXPORT fastf_t zg_distsq_line2_point2(const point_t p, const vect_t d, const point_t x);
/** (x - p).d in x and y. */
ZG_EXPORT fastf_t zg_dist_pnt2_along_line2(const point_t p, const vect_t d, const point_t x);
/** 1 when value lies between left and right (widened a little for a tiny interval), else 0. */
ZG_EXPORT int zg_between(fastf_t left, fastf_t value, fastf_t right, const zn_tol *tol);

/* 3D segments ------------------------------------------------------------------------------- */

/** Position code 0..5 of x against the segment a-b, with distance (or fraction) and closest point. */
ZG_EXPORT int zg_dist_pnt3_lseg3(fastf_t *dist, point_t pca, const point_t a, const point_t b,
                                 const point_t x, const zn_tol *tol);
/** Position code 0..5 of x against the segment a-b, with the squared distance. */
ZG_EXPORT int zg_distsq_pnt3_lseg3_v2(fastf_t *distsq, const point_t a, const point_t b,
                                      const point_t x, const zn_tol *tol);
/** Point against the segment a-b: 1 at a, 2 at b, 3 between, -2 on the line outside, -1 off it. */
ZG_EXPORT int zg_isect_pnt_lseg(fastf_t *t, const point_t a, const point_t b, const point_t x,
                                const zn_tol *tol);
/** Segments p to p + d and q to q + e: 1 crossing, 0 collinear overlapping, -1, -2 or -3 missing. */
ZG_EXPORT int zg_isect_lseg3_lseg3(fastf_t dist[2], const point_t p, const vect_t d, const point_t q,
                                   const vect_t e, const zn_tol *tol);
/** Ray p + t*d against the segment a-b, t a distance along d; result -4..3. */
ZG_EXPORT int zg_isect_line_lseg(fastf_t *t, const point_t p, const vect_t d, const point_t a,
                                 const point_t b, const zn_tol *tol);
/** Squared distance of x from the segment a-b; the closest point is written when c is not null. */
ZG_EXPORT fastf_t zg_distsq_lseg3_pt(point_t c, const point_t a, const point_t b, const point_t x);
/** Squared distance between the segments p0-p1 and q0-q1, with their closest points when asked. */
ZG_EXPORT fastf_t zg_distsq_lseg3_lseg3(point_t c1, point_t c2, const point_t p0, const point_t p1,
                                        const point_t q0, const point_t q1);

ZU_EXTERN_C_END
