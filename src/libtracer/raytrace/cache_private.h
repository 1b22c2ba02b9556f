#pragma once
// The preparation cache: a directory of v5 objects holding the prepared form of primitives,
// one per (geometry, placement) pair, opened around each tree load of a v5 database.

#include <stddef.h>
#include <zu/external.h>

struct rt_db_internal;
struct rt_i;
struct soltab;
struct zu_hash_tbl;
struct zu_mapped_file;

// Longest cache directory path kept; longer values of LIBTRACER_CACHE are cut.
#define RT_CACHE_MAX_PATH 1024

// One open preparation cache. No trace function is kept: the cache reports only its warnings.
struct rt_cache {
    char dir[RT_CACHE_MAX_PATH + 1];    // the cache directory
    int read_only;                      // 1: entries are loaded, nothing is stored
    int semaphore;                      // "SEM_CACHE": guards `entries`
    int (*log)(const char *fmt, ...);   // where the "  CACHE  " warnings go
    struct zu_hash_tbl *entries;        // key text -> rt_cache_entry, entries mapped so far
    int dir_fd;                         // the cache directory, opened without following links
    int objects_fd;                     // its "objects" directory, likewise
};

// One cache object file, mapped, and a view of its bytes.
struct rt_cache_entry {
    struct zu_mapped_file *mapped;
    struct zu_external bytes;  // over the mapping; never freed through this record
};

// Opens the cache that LIBTRACER_CACHE selects, or null when caching is off or impossible.
struct rt_cache *rt_cache_open(void);

// Prepares a new solid, from its cache entry when a usable one exists, else with rt_obj_prep
// followed by a store. 0 when the solid is prepared, else rt_obj_prep's failure.
int rt_cache_prep(struct rt_cache *cache, struct soltab *stp, struct rt_db_internal *ip,
                  struct rt_i *rtip);

// Releases the entries, the descriptors and the record; null does nothing.
void rt_cache_close(struct rt_cache *cache);
