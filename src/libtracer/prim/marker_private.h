#pragma once
// Helpers shared by the cline, half-space, submodel, point-cloud and marker primitives: printed
// values, segment hand-out, and the usual record checks.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>

namespace special {

// A value within 2^-23 of a whole number prints as that number.
inline double snap(double v) {
    const double r = rint(v);
    if (fabs(v - r) < VUNITIZE_TOL) return r + 0.0;  // + 0.0: never print "-0"
    return v;
}

inline const char *solid_name(const soltab *stp) {
    return (stp && stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// The records every storage slot is handed.
inline void check_io(const rt_db_internal *ip, const zu_external *ep, const db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);
}

// Points `ip` at a new zero-filled record of primitive `id` carrying `magic`.
template <typename T>
T *new_record(rt_db_internal *ip, int id, uint32_t magic, const char *label) {
    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = id;
    ip->idb_functab = &OBJ[id];
    auto *rec = static_cast<T *>(zu_calloc(1, sizeof(T), label));
    *reinterpret_cast<uint32_t *>(rec) = magic;
    ip->idb_ptr = rec;
    return rec;
}

// A segment of `stp` from the application's resource, appended to `seghead`.
inline seg *append_seg(soltab *stp, application *ap, seg *seghead, double in, double out,
                       int in_surf, int out_surf) {
    resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    seg *segp;
    RT_GET_SEG(segp, resp);
    segp->seg_stp = stp;
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = in;
    segp->seg_in.hit_surfno = in_surf;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_dist = out;
    segp->seg_out.hit_surfno = out_surf;
    zu_list_insert(&seghead->l, &segp->l);
    return segp;
}

// Frees the prepared record of a solid (its first word cleared first).
inline void free_specific(soltab *stp, const char *label) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (!stp->st_specific) return;
    *static_cast<uint32_t *>(stp->st_specific) = 0;
    zu_free(stp->st_specific, label);
    stp->st_specific = nullptr;
}

}  // namespace special

namespace special {

// A single-precision float of a v4 record, in the writer's byte order (swapped for a database
// of the other order).
inline float read_v4_float(const unsigned char *p, bool swap) {
    unsigned char b[4];
    for (int i = 0; i < 4; i++) b[i] = swap ? p[3 - i] : p[i];
    float f;
    memcpy(&f, b, 4);
    return f;
}

inline void write_v4_float(unsigned char *p, double v) {
    const float f = (float)v;
    memcpy(p, &f, 4);
}

// Whether a v4 database was written in the other byte order.
inline bool v4_swapped(const db_i *dbip) {
    return dbip && dbip->i && dbip->i->dbi_version < 0;
}

// Big-endian 32-bit integers of stored bodies.
inline uint32_t get_u32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void put_u32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (24 - 8 * i));
}

// Appends the vector line "title (x, y, z)" to the standard error stream.
inline void pr_vector(const char *title, const fastf_t *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", title, v[X], v[Y], v[Z]);
}

}  // namespace special
