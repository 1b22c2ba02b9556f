#pragma once
// The drawing-state cache: per database file, an LMDB store under the user cache directory
// holding the region id, region flag, inherit flag, colour and bounding box of each object.

#include <stddef.h>
#include <stdint.h>
#include <geocmd/export.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct MDB_env;
struct MDB_txn;

/// Version written to CACHE/.Dbi/format; stores written under another version are cleared.
#define GED_DRAW_CACHE_FORMAT 1

/// One open store (one per drawing state).
struct ged_draw_cache {
    struct MDB_env *env;       ///< the store's environment
    struct MDB_txn *txn;       ///< transaction of the access in progress, or null
    unsigned int dbi;          ///< the unnamed database, opened inside each transaction
    struct zu_vls store_name;  ///< BASE_HASH: file base name and hash of the normalised path
};
typedef struct ged_draw_cache ged_draw_cache;

/// Opens (creating when missing) the store of the database file at path; null when it cannot.
GED_EXPORT struct ged_draw_cache *draw_cache_create(const char *path);

/// Deletes the cache's store folder with everything in it; null does nothing.
GED_EXPORT void draw_cache_clear(struct ged_draw_cache *c);

/// Looks the key HASH:SUFFIX up in a new read-write transaction, which is left open in
/// c->txn for the caller to commit: the value size with *data pointing into the store, or 0
/// with *data null. A null cache, zero hash or null suffix returns 0 and begins nothing.
GED_EXPORT size_t draw_cache_get(struct ged_draw_cache *c, uint64_t hash, const char *suffix,
                                 void **data);

/// Commits the transaction left open by draw_cache_get; nothing when none is open.
GED_EXPORT void draw_cache_get_done(struct ged_draw_cache *c);

/// Stores len bytes under HASH:SUFFIX in its own transaction (same guards as draw_cache_get).
GED_EXPORT void draw_cache_write(struct ged_draw_cache *c, uint64_t hash, const char *suffix,
                                 const void *data, size_t len);

/// Deletes HASH:SUFFIX in its own transaction (same guards as draw_cache_get).
GED_EXPORT void draw_cache_del(struct ged_draw_cache *c, uint64_t hash, const char *suffix);

/// Closes the environment and frees the record; null does nothing.
GED_EXPORT void draw_cache_destroy(struct ged_draw_cache *c);

ZU_EXTERN_C_END
