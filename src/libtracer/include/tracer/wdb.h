#pragma once
// Writer handles: a database bound to one write mode (disk or memory, replacing or append-only).

#include <tracer/db.h>
#include <zn/defines.h>

struct rt_db_internal;

ZU_EXTERN_C_BEGIN

/// Fills a caller-allocated handle for the database and mode.
RT_EXPORT void wdb_init(struct rt_wdb *wdbp, struct db_i *dbip, int mode);
/// The database's own handle for a mode (0 and 1 pick disk or memory); null for an unknown mode.
RT_EXPORT struct rt_wdb *wdb_dbopen(struct db_i *dbip, int mode);
/// Creates a new v5 database file and returns its mode-2 handle; null on failure.
RT_EXPORT struct rt_wdb *wdb_fopen(const char *filename);
/// Creates a new database file of the given version and returns its mode-2 handle.
RT_EXPORT struct rt_wdb *wdb_fopen_v(const char *filename, int version);
/// Closes the handle's database.
RT_EXPORT void wdb_close(struct rt_wdb *wdbp);
/// Stores an object already in external form under a name; 0 or a negative code.
RT_EXPORT int wdb_export_external(struct rt_wdb *wdbp, struct zu_external *ep, const char *name,
                                  int flags, unsigned char minor_type);

/// Reads the object `name` into `internp`, applying `mat` (may be null); -4 when there is no such
/// object, else the result of rt_db_get_internal.
RT_EXPORT int wdb_import(struct rt_wdb *wdbp, struct rt_db_internal *internp, const char *name,
                         const mat_t mat);
/// Exports an internal form and stores it under `name`; always frees `ip`. 0 or a negative code.
RT_EXPORT int wdb_put_internal(struct rt_wdb *wdbp, const char *name, struct rt_db_internal *ip,
                               double local2mm);
/// Stores a kind's internal record `gp` of primitive `id` under `name`; the record is released
/// through the kind's free slot (for an unknown id, -1, the block alone is freed). 0 or a
/// negative code.
RT_EXPORT int wdb_export(struct rt_wdb *wdbp, const char *name, void *gp, int id, double local2mm);

ZU_EXTERN_C_END
