#pragma once
// The ARBN: a convex polyhedron bounded by any number of planes; its record, the calls that
// store, transform, describe and edit it, and its preparation, ray queries, bounds and wireframe.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct application;
struct curvature;
struct db_i;
struct hit;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zn_tol;
struct model;
struct nmgregion;
struct zg_tess_tol;
struct zu_list;
struct zview;
struct rt_parameter_set;
struct zu_external;
struct zu_vls;

// An ARBN: the inside of plane k is the set of points p with (a, b, c) . p <= d.
struct rt_arbn_internal {
    uint32_t magic;  // RT_ARBN_INTERNAL_MAGIC
    size_t neqn;     // number of planes
    plane_t *eqn;    // neqn plane equations (a, b, c, d), owned here
};

// Ends through zu_badmagic unless the pointer is an rt_arbn_internal.
#define RT_ARBN_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_ARBN_INTERNAL_MAGIC, "rt_arbn_internal")

// Reads the v4 records of `ep` into `ip`, normalising each plane and applying `mat`; 0 or -1.
RT_EXPORT int rt_arbn_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);

// Writes `ip` as v4 records, d scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_arbn_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);

// Reads a v5 body into `ip` as stored, then applies `mat` when it is not the identity; 0, the
// result of rt_arbn_mat, or -1.
RT_EXPORT int rt_arbn_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, d scaled by `local2mm`; 0 or -1.
RT_EXPORT int rt_arbn_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);

// Normalises the planes of `ip` and transforms them by `mat` into `op` (which may be `ip`);
// 0, or 1 when the plane counts differ.
RT_EXPORT int rt_arbn_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip);

// Appends the plane count and, when verbose, each plane to `str`; 0.
RT_EXPORT int rt_arbn_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);

// Frees the record of `ip` and its planes, and clears idb_ptr.
RT_EXPORT void rt_arbn_ifree(struct rt_db_internal *ip);

// Appends the whole record, or the attribute N, P or P# of it, to `logstr`; 0, or 1 with an
// error text.
RT_EXPORT int rt_arbn_get(struct zu_vls *logstr, const struct rt_db_internal *ip, const char *attr);

// Sets N, P, P# or P+ from name/value pairs; 0, or 1 with an error text.
RT_EXPORT int rt_arbn_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                             const char **argv);

// Fills `ip` with a default ARBN of one zero plane.
RT_EXPORT void rt_arbn_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                            double diameter);

// Fills no parameters; 0.
RT_EXPORT int rt_arbn_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Makes in *oip a new ARBN whose planes are those of `ip` moved outward by `factor`; 0 (also
// when the distance is negligible and nothing is made) or 1.
RT_EXPORT int rt_arbn_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                              int planar_only, fastf_t factor);

// The centroid of the solid bounded by the planes of `ip`.
RT_EXPORT void rt_arbn_centroid(point_t *cent, const struct rt_db_internal *ip);

// The solid as a region of m with one outward planar face per plane, vertices closer than the
// tolerance merged; 0, or -1 with *r null when a face has too many edges, its edges do not close
// into a loop or its plane cannot be computed.
RT_EXPORT int rt_arbn_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The B-rep of the tessellation's planar faces, added to *b (made when null).
RT_EXPORT void rt_arbn_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// The volume of the tessellation's triangle mesh; 0 when there is none.
RT_EXPORT void rt_arbn_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The surface area of the tessellation's triangle mesh; *area is left alone when there is none.
RT_EXPORT void rt_arbn_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// Preparation, ray intersection, bounds and wireframe -------------------------------------------

// Normalises the planes, finds the vertices and takes the record over from `ip` as the solid's
// prepared data; 0, 1 for a plane without a normal, -1 when a plane bounds no vertex.
RT_EXPORT int rt_arbn_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the solid to `seghead`; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_arbn_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);

// Fills the hit point and the normal of the plane crossed.
RT_EXPORT void rt_arbn_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// A principal direction in the plane and zero curvatures.
RT_EXPORT void rt_arbn_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Texture coordinates: all zero.
RT_EXPORT void rt_arbn_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp);

// Logs the prepared planes.
RT_EXPORT void rt_arbn_print(const struct soltab *stp);

// Frees the prepared record.
RT_EXPORT void rt_arbn_free(struct soltab *stp);

// The box of the vertices of the stored planes; 0, or -1 when they bound no vertex.
RT_EXPORT int rt_arbn_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol);

// Appends the edges of the solid to `vhead`; 0.
RT_EXPORT int rt_arbn_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);

// The first vertex of the solid under `mat` (any key); the key used ("V" when null), or null
// without a point or record.
RT_EXPORT const char *rt_arbn_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                       const struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END
