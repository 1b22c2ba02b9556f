#pragma once
// Inside of the mesh level-of-detail cache shared by the cache, level and record sources.

#include <stddef.h>
#include <stdint.h>
#include <zu/cache.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/lod.h>

struct zv_mesh_lod_context_internal {
    struct zu_cache *data_cache;    // level data of every mesh of the database
    struct zu_cache_txn *read_txn;  // the one open read of data_cache, null when none
    struct zu_cache *name_cache;    // object-name hashes to mesh keys
    struct zu_vls *name;            // cache name: stem, "_", path hash
};

namespace zv_lod {

// Highest level a mesh is split into, and the grid resolution of the quantisation.
constexpr int kMaxLevel = 15;
constexpr int kLevelSlots = 17;  // levels 0 to 16 in the "vc" and "tc" values
constexpr double kGridMax = 65535.0;

// Byte sizes of the stored values.
constexpr size_t kThSize = 4;
constexpr size_t kSwSize = 8;
constexpr size_t kCountsSize = kLevelSlots * 8;
constexpr size_t kBoundsSize = 6 * 8 + 6 * 4;
constexpr size_t kPointBytes = 3 * 8;
constexpr size_t kTriBytes = 3 * 4;
constexpr size_t kTriNormalBytes = 9 * 8;

// Arrays of builds and records this large or larger live in mappings of whole huge pages
// (ZU_HUGE_PAGE bytes): a build or a level change touches tens of megabytes once, and faulting fresh
// memory in page by page can cost more than the work done on it.
constexpr size_t kPagedBytes = 256 << 10;

// A mapping of at least `bytes` (rounded up to whole huge pages), aligned to ZU_HUGE_PAGE; null when
// none can be made. Hand it back with give_pages and the same size.
void *take_pages(size_t bytes);

// Takes back a mapping from take_pages.
void give_pages(void *start, size_t bytes);

// The data-store key of a value: the mesh key in decimal, ':' and the suffix.
void value_key(char *buf, size_t size, uint64_t mesh_key, const char *suffix);

// Reads a value through the context's read slot: its size (0 when absent) and, in *data, its
// bytes, valid until read_done.
size_t read_value(zv_mesh_lod_context *ctx, uint64_t mesh_key, const char *suffix,
                  const void **data);

// Ends the read opened by read_value.
void read_done(zv_mesh_lod_context *ctx);

// Writes a value in a write of its own; true when the store confirms all of it.
bool write_value(zv_mesh_lod_context *ctx, uint64_t mesh_key, const char *suffix, const void *data,
                 size_t size);

// Deletes one value in a write of its own.
void clear_value(zv_mesh_lod_context *ctx, uint64_t mesh_key, const char *suffix);

}  // namespace zv_lod
