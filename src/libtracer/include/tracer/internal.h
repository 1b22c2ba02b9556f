#pragma once
// Internal forms of database objects: the rt_db_internal record and the calls that read, convert,
// write and release it.

#include <stdint.h>
#include <stdio.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct db5_raw_internal;
struct db_i;
struct directory;
struct resource;
struct zu_external;

// One object in memory: its kind, the kind's row of OBJ and the kind's own record.
struct rt_db_internal {
    uint32_t magic;                           // RT_DB_INTERNAL_MAGIC
    int idb_major_type;                       // v5 major type (1 geometry, 9 binary); -1 when empty
    int idb_minor_type;                       // primitive id, the row of OBJ; -1 when empty
    const struct rt_functab *idb_functab;     // the kind's row; null when empty
    void *idb_ptr;                            // the kind's own record, owned here; null when empty
    struct zu_attribute_value_set idb_attrs;  // the object's attributes
};

// The minor type read as the primitive id.
#define idb_type idb_minor_type

// Ends through zu_badmagic unless the pointer is an rt_db_internal.
#define RT_CK_DB_INTERNAL(_p) ZU_CK_MAGIC(_p, RT_DB_INTERNAL_MAGIC, "rt_db_internal")

// Makes `ip` an empty record: magic, both types -1, no row, no record, an empty attribute set.
static inline void RT_DB_INTERNAL_INIT(struct rt_db_internal *ip) {
    ip->magic = RT_DB_INTERNAL_MAGIC;
    ip->idb_major_type = -1;
    ip->idb_minor_type = -1;
    ip->idb_functab = NULL;
    ip->idb_ptr = NULL;
    zu_avs_init_empty(&ip->idb_attrs);
}

// Reads the object of `dp` into `ip`, applying `mat` (may be null); the primitive id (>= 0) or a
// negative code.
RT_EXPORT int rt_db_get_internal(struct rt_db_internal *ip, const struct directory *dp,
                                 const struct db_i *dbip, const fastf_t *mat);

// The v5 case of rt_db_get_internal.
RT_EXPORT int rt_db_get_internal5(struct rt_db_internal *ip, const struct directory *dp,
                                  const struct db_i *dbip, const fastf_t *mat);

// Decodes the v5 object in `ep` (named `name` in messages) into `ip`; the primitive id or a
// negative code.
RT_EXPORT int rt_db_external5_to_internal5(struct rt_db_internal *ip, const struct zu_external *ep,
                                           const char *name, const struct db_i *dbip,
                                           const fastf_t *mat);

// Writes `ip` back as the object of `dp` and frees `ip`; 0 or negative.
RT_EXPORT int rt_db_put_internal(struct directory *dp, struct db_i *dbip, struct rt_db_internal *ip,
                                 struct resource *resp);

// The v5 case of rt_db_put_internal with an explicit major type.
RT_EXPORT int rt_db_put_internal5(struct directory *dp, struct db_i *dbip,
                                  struct rt_db_internal *ip, struct resource *resp, int major);

// The v5 case of rt_db_put_internal with an explicit major type, without a resource.
RT_EXPORT int rt_db_put_internal_v5(struct directory *dp, struct db_i *dbip,
                                    struct rt_db_internal *ip, int major);

// Builds the complete v5 object of `ip` under `name` into `ep`; 0 or -1.
RT_EXPORT int rt_db_cvt_to_external5(struct zu_external *ep, const char *name,
                                     const struct rt_db_internal *ip, double conv2mm,
                                     struct db_i *dbip, struct resource *resp, int major);

// rt_db_cvt_to_external5 with the arguments in another order and no resource.
RT_EXPORT int rt_db_cvt_to_ext5(struct zu_external *ep, const char *name,
                                const struct rt_db_internal *ip, struct db_i *dbip, int major,
                                double conv2mm);

// Appends `ip` as a v4 record named `name` to `fp`; 0, -2 (export) or -3 (write).
RT_EXPORT int rt_fwrite_internal(FILE *fp, const char *name, const struct rt_db_internal *ip,
                                 double conv2mm);

// Releases the kind's record and the attributes of `ip` and leaves it empty.
RT_EXPORT void rt_db_free_internal(struct rt_db_internal *ip);

// Looks `name` up and reads it into `ip`, storing its entry through `dpp`; the primitive id, or
// 0 when there is no name, no object or no internal form.
RT_EXPORT int rt_db_lookup_internal(const struct db_i *dbip, const char *name,
                                    struct directory **dpp, struct rt_db_internal *ip, int noisy);

// Reads only the attributes of the object of `dp` into `avs`; 0, -1 (read), -2 (decode) or -3
// (attributes).
RT_EXPORT int db5_get_attributes(const struct db_i *dbip, struct zu_attribute_value_set *avs,
                                 const struct directory *dp);

// Directory flags of a decoded stored object: 0x10 for non-geometry, 1 primitive, 2 combination,
// 6 region (a combination whose attributes hold "region").
RT_EXPORT int db_flags_raw_internal(const struct db5_raw_internal *raw);

// Directory flags of an internal form: 1 primitive, 2 combination, 6 region.
RT_EXPORT int db_flags_internal(const struct rt_db_internal *ip);

ZU_EXTERN_C_END
