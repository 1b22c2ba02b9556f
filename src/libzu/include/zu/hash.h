#pragma once
// Chained hash tables keyed by byte strings, and 64- and 128-bit content digests of byte buffers.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// One stored key of a hash table and the caller's value for it.
struct zu_hash_entry {
    uint32_t magic;              ///< ZU_HASH_ENTRY_MAGIC
    uint8_t *key;                ///< the table's own copy of the key, key_len bytes, no terminator
    void *value;                 ///< the caller's value; never copied or freed by the table
    uint64_t key_len;            ///< key length in bytes, never 0
    struct zu_hash_entry *next;  ///< next entry of the same bucket, null at the chain's end
};
typedef struct zu_hash_entry zu_hash_entry;

/// A chained hash table with a fixed power-of-two number of buckets.
struct zu_hash_tbl {
    uint32_t magic;                ///< ZU_HASH_TBL_MAGIC
    int32_t semaphore;             ///< number of the shared "SEM_HASH" semaphore
    uint64_t mask;                 ///< num_lists - 1
    uint64_t num_lists;            ///< number of buckets, a power of two, at least 64
    uint64_t num_entries;          ///< number of entries stored
    struct zu_hash_entry **lists;  ///< head of each bucket's chain, null for an empty bucket
};
typedef struct zu_hash_tbl zu_hash_tbl;

/// Creates a table with at least max(64, tbl_size) buckets; null when the table cannot be
/// allocated.
ZU_EXPORT struct zu_hash_tbl *zu_hash_create(uint64_t tbl_size);

/// Frees the table, its entries and key copies (never the values).
ZU_EXPORT void zu_hash_destroy(struct zu_hash_tbl *t);

/// The value stored under the key, or null when the key is absent.
ZU_EXPORT void *zu_hash_get(const struct zu_hash_tbl *t, const void *key, size_t key_len);

/// Stores the value under the key: 1 added, 0 replaced, -1 for a null key or zero length.
ZU_EXPORT int zu_hash_set(struct zu_hash_tbl *t, const void *key, size_t key_len, void *val);

/// Removes the key's entry, if any; the value is not touched.
ZU_EXPORT void zu_hash_rm(struct zu_hash_tbl *t, const void *key, size_t key_len);

/// The entry after e in iteration order, the first entry for null, null at the end.
ZU_EXPORT struct zu_hash_entry *zu_hash_next(struct zu_hash_tbl *t, struct zu_hash_entry *e);

/// Fills the given outputs with the entry's key and length: 0, or 1 for a null entry or no outputs.
ZU_EXPORT int zu_hash_key(const struct zu_hash_entry *e, const uint8_t **key, size_t *key_len);

/// Reads the entry's value (new_val null) or stores new_val and returns it; null for a null entry.
ZU_EXPORT void *zu_hash_value(struct zu_hash_entry *e, void *new_val);

/// Incremental 64-bit data-hash handle (opaque).
struct zu_data_hash_state;
typedef struct zu_data_hash_state zu_data_hash_state;

/// Incremental 128-bit data-hash handle (opaque).
struct zu_data_hash128_state;
typedef struct zu_data_hash128_state zu_data_hash128_state;

/// A 128-bit digest: the low half first, the high half second.
struct zu_data_hash128_digest {
    uint64_t low;   ///< low 64 bits
    uint64_t high;  ///< high 64 bits
};
typedef struct zu_data_hash128_digest zu_data_hash128_digest;

/// XXH64 digest (seed 0) of len bytes; 0 for null data or zero length.
ZU_EXPORT uint64_t zu_data_hash(const void *data, size_t len);

/// New incremental 64-bit handle, reset with seed 0.
ZU_EXPORT struct zu_data_hash_state *zu_data_hash_create(void);

/// Feeds len bytes into the handle; nothing when any argument is null or zero.
ZU_EXPORT void zu_data_hash_update(struct zu_data_hash_state *s, const void *data, size_t len);

/// Digest of all bytes fed so far (the handle stays usable); 0 for a missing handle or state.
ZU_EXPORT uint64_t zu_data_hash_val(const struct zu_data_hash_state *s);

/// Frees the handle and its state; null does nothing.
ZU_EXPORT void zu_data_hash_destroy(struct zu_data_hash_state *s);

/// XXH3 128-bit digest (seed 0, default secret) of len bytes; (0, 0) for null data or zero length.
ZU_EXPORT struct zu_data_hash128_digest zu_data_hash128(const void *data, size_t len);

/// New incremental 128-bit handle, reset with seed 0 and the default secret.
ZU_EXPORT struct zu_data_hash128_state *zu_data_hash128_create(void);

/// Feeds len bytes into the handle; nothing when any argument is null or zero.
ZU_EXPORT void zu_data_hash128_update(struct zu_data_hash128_state *s, const void *data,
                                      size_t len);

/// Digest of all bytes fed so far (the handle stays usable); (0, 0) for a missing handle or state.
ZU_EXPORT struct zu_data_hash128_digest zu_data_hash128_val(const struct zu_data_hash128_state *s);

/// Frees the handle and its state; null does nothing.
ZU_EXPORT void zu_data_hash128_destroy(struct zu_data_hash128_state *s);

ZU_EXTERN_C_END
