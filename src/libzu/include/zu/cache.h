#pragma once
// Persistent named key/value stores under the user's cache directory, with optional transactions
// held by the caller across several calls.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct zu_cache_impl;

// An open store; released with zu_cache_close.
struct zu_cache {
    struct zu_cache_impl *i;  // private to the library
};
typedef struct zu_cache zu_cache;

// A transaction held in a caller's slot (a zu_cache_txn pointer that starts out null).
struct zu_cache_txn;
typedef struct zu_cache_txn zu_cache_txn;

// Opens the store `name` below the cache directory (creating it when `create` is non-zero) with a
// map of max_cache_size bytes (0 = 4 GiB); null on any failure.
ZU_EXPORT struct zu_cache *zu_cache_open(const char *name, int create, uint64_t max_cache_size);

// Closes the store: 0 when closed (or null); 1, leaving it open, while a write transaction is open.
ZU_EXPORT int zu_cache_close(struct zu_cache *c);

// Removes the store's directory with everything in it; the result of zu_dirclear, 0 for null.
ZU_EXPORT int zu_cache_erase(const char *name);

// Looks the key up: its value's size (0 when absent or on failure); *data gets a zu_malloc copy
// without a slot, or a pointer into the store valid until the slot's transaction ends.
ZU_EXPORT size_t zu_cache_get(void **data, const char *key, struct zu_cache *c,
                              struct zu_cache_txn **t);

// Ends the read transaction held in the slot and empties the slot.
ZU_EXPORT void zu_cache_get_done(struct zu_cache_txn **t);

// Stores dsize bytes under the key: dsize when stored (and, without a slot, read back equal),
// else 0.
ZU_EXPORT size_t zu_cache_write(const void *data, size_t dsize, const char *key, struct zu_cache *c,
                                struct zu_cache_txn **t);

// Commits the write transaction held in the slot and empties it: 0 when committed, else 1.
ZU_EXPORT int zu_cache_write_commit(struct zu_cache *c, struct zu_cache_txn **t);

// Aborts the write transaction held in the slot and empties it.
ZU_EXPORT void zu_cache_write_abort(struct zu_cache_txn **t);

// Deletes the key (in the slot's transaction when given, else at once).
ZU_EXPORT void zu_cache_clear(const char *key, struct zu_cache *c, struct zu_cache_txn **t);

// Stores a new array of the store's keys in ascending order in *keys and returns their number (0,
// leaving *keys alone, when there are none); free with zu_argv_free and the count.
ZU_EXPORT int zu_cache_keys(char ***keys, struct zu_cache *c);

ZU_EXTERN_C_END
