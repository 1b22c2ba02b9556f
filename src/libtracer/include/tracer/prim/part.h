#pragma once
// The particle: the convex hull of two spheres, one at the vertex V and one at V + H. Storage,
// transformation, description, measures, editing aids, and preparation for ray tracing and ray
// queries.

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
struct rt_parameter_set;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct zn_tol;
struct zu_external;
struct zu_structparse;
struct zu_vls;
struct zu_list;
struct zview;
struct zg_tess_tol;
struct model;
struct nmgregion;

// Kinds of particle, derived from the dimensions whenever a matrix is applied.
#define RT_PARTICLE_TYPE_SPHERE 1    // one sphere: H is zero, both radii equal
#define RT_PARTICLE_TYPE_CYLINDER 2  // a lozenge: a cylinder with hemispherical ends
#define RT_PARTICLE_TYPE_CONE 3      // a cone with spherical ends

// A particle: the sphere of radius part_vrad at part_V, the sphere of radius part_hrad at
// part_V + part_H, and the body that joins them. Lengths in millimetres.
struct rt_part_internal {
    uint32_t part_magic;  // RT_PART_INTERNAL_MAGIC
    point_t part_V;
    vect_t part_H;
    fastf_t part_vrad;
    fastf_t part_hrad;
    int part_type;  // RT_PARTICLE_TYPE_*, never stored
};

// Ends through zu_badmagic unless the pointer is an rt_part_internal.
#define RT_PART_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_PART_INTERNAL_MAGIC, "rt_part_internal")

// Parse table of the record: V, H (three "%f" values each), r_v and r_h (one each).
RT_EXPORT extern const struct zu_structparse rt_part_parse[];

// Storage, transformation and description ------------------------------------------------------

// Reads a 128-byte v4 record into `ip` and applies `mat`; 0, -1 for a defective record, or -2,
// -3, -4 for a negative V, H or largest radius (nothing is kept then).
RT_EXPORT int rt_part_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v4 record, lengths scaled by `local2mm`; 0, or -1 for another type or for
// scaled radii that the import refuses (logged as the import logs them).
RT_EXPORT int rt_part_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);

// Reads a 64-byte v5 body into `ip`; the result of rt_part_mat applied in place, -1 for a body of
// another size, or -2, -3, -4 for a negative V, H or largest radius (nothing is kept then).
RT_EXPORT int rt_part_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                              const mat_t mat, const struct db_i *dbip);

// Writes `ip` as a v5 body, lengths scaled by `local2mm`; 0, or -1 for another type or for
// scaled radii that the import refuses (logged as the import logs them).
RT_EXPORT int rt_part_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                              double local2mm, const struct db_i *dbip);

// Applies `mat` to `ip` into `op` (which may be `ip`) and derives the type; 0, or 1 when the
// matrix would make a radius negative (the output is then unchanged).
RT_EXPORT int rt_part_mat(struct rt_db_internal *op, const mat_t mat,
                          const struct rt_db_internal *ip);

// Frees the record of `ip` and clears idb_ptr.
RT_EXPORT void rt_part_ifree(struct rt_db_internal *ip);

// Appends the kind of particle and, when verbose, its dimensions to `str`; 0, or -1 for an
// unknown type.
RT_EXPORT int rt_part_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                               double mm2local);

// No parameter report: 0.
RT_EXPORT int rt_part_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Measures and editing aids -------------------------------------------------------------------

// The box of the two end spheres (of the V-end sphere alone for a sphere); 0.
RT_EXPORT int rt_part_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                           const struct zn_tol *tol);

// The volume: two hemispheres and the frustum between the end circles.
RT_EXPORT void rt_part_volume(fastf_t *vol, const struct rt_db_internal *ip);

// The surface area: two hemispheres and the frustum's side.
RT_EXPORT void rt_part_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// The plain mean of the centroids of the frustum and the two hemispheres.
RT_EXPORT void rt_part_centroid(point_t *cent, const struct rt_db_internal *ip);

// Labels "V", "H", "v", "h" under `mat`; 4, or 0 without room or record.
RT_EXPORT int rt_part_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                             const struct rt_db_internal *ip, const struct zn_tol *tol);

// The point of key "V" (also for a null key) or "H" under `mat`; the key, or null for any other.
RT_EXPORT const char *rt_part_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                       const struct rt_db_internal *ip, const struct zn_tol *tol);

// Makes in *oip a new particle lengthened by `factor` at both ends and, unless `planar_only`,
// with both radii grown by it; 0 (also when the factor is negligible and nothing is made) or 1
// for a missing argument.
RT_EXPORT int rt_part_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                              int planar_only, fastf_t factor);

// Preparation and ray queries -----------------------------------------------------------------

// Prepares the solid; 0, or 1 for a non-spherical particle without height (it is dropped).
RT_EXPORT int rt_part_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the solid to `seghead`; 2 on a hit, 0 on a miss.
RT_EXPORT int rt_part_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);

// Fills the hit point and the unit outward normal of the surface hit.
RT_EXPORT void rt_part_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// The principal direction and curvatures at the hit (after rt_part_norm).
RT_EXPORT void rt_part_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Texture coordinates of the hit: around the axis and along it.
RT_EXPORT void rt_part_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                          struct uv_coords *uvp);

// Writes the prepared record, its type and its matrices.
RT_EXPORT void rt_part_print(const struct soltab *stp);

// Frees the prepared data.
RT_EXPORT void rt_part_free(struct soltab *stp);

// Wireframe and tessellation ----------------------------------------------------------------

// Appends the wireframe to `vhead`: three 16-point circles for a sphere (51 commands); for a
// lozenge or cone the end circles, half-circles over both poles and four side lines (44
// commands). The tolerances and the view are not used; 0.
RT_EXPORT int rt_part_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                           const struct zview *view);

// Builds a closed shell of two hemispherical caps of triangles and a band of quadrilaterals,
// with vertex normals, in a new region of `m` (stored in *r); 0, or -1 for a sphere, an axis no
// longer than the distance tolerance, or a face that cannot be built.
RT_EXPORT int rt_part_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol);

// Adds to *b (made when null) the body and the two end caps as faces of revolution, not joined
// to each other; a sphere adds nothing.
RT_EXPORT void rt_part_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

ZU_EXTERN_C_END
