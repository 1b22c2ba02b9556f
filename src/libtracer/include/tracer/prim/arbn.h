#pragma once
// The ARBN: a convex polyhedron bounded by any number of planes; its record and the calls that
// store, transform, describe and edit it.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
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

ZU_EXTERN_C_END
