// Chained hash tables keyed by byte strings, all guarded by the one "SEM_HASH" semaphore.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/hash.h>
#include <zu/magic.h>
#include <zu/semaphore.h>

namespace {

constexpr uint64_t kMinBuckets = 64;
constexpr uint64_t kMaxBuckets = UINT64_C(1) << 63;

// DJB2 over the key bytes; a null key or zero length leaves the seed.
uint64_t key_hash(const uint8_t *key, size_t len) {
    uint64_t h = 5381;
    if (!key) return h;
    for (size_t i = 0; i < len; i++) h = h + (h << 5) + key[i];
    return h;
}

bool key_equal(const struct zu_hash_entry *e, const uint8_t *key, size_t len) {
    return e->key_len == len && memcmp(e->key, key, len) == 0;
}

// The entry holding the key, or null; takes no lock.
struct zu_hash_entry *find_entry(const struct zu_hash_tbl *t, const uint8_t *key, size_t len) {
    uint64_t idx = key_hash(key, len) & t->mask;
    if (idx >= t->num_lists) {
        fprintf(stderr, "hash function returned too large value (%ld), only have %ld lists\n",
                (long)idx, (long)t->num_lists);
        return NULL;
    }
    if (!key || len == 0) return NULL;
    for (struct zu_hash_entry *e = t->lists[idx]; e; e = e->next)
        if (key_equal(e, key, len)) return e;
    return NULL;
}

// Head of the first non-empty bucket at or after index `from`, or null.
struct zu_hash_entry *first_from(const struct zu_hash_tbl *t, uint64_t from) {
    for (uint64_t i = from; i < t->num_lists; i++)
        if (t->lists[i]) return t->lists[i];
    return NULL;
}

}  // namespace

struct zu_hash_tbl *zu_hash_create(uint64_t tbl_size) {
    struct zu_hash_tbl *t = (struct zu_hash_tbl *)calloc(1, sizeof(struct zu_hash_tbl));
    if (!t) {
        fprintf(stderr, "Failed to allocate hash table\n");
        return NULL;
    }

    uint64_t n = kMinBuckets;
    while (n < tbl_size && n < kMaxBuckets) n <<= 1;
    t->num_lists = n;
    t->mask = n - 1;

    // A bucket array the C library cannot supply fails the creation like the table record does.
    t->lists = (struct zu_hash_entry **)calloc(n, sizeof(struct zu_hash_entry *));
    if (!t->lists) {
        fprintf(stderr, "Failed to allocate hash table\n");
        free(t);
        return NULL;
    }

    t->semaphore = zu_semaphore_register("SEM_HASH");
    t->num_entries = 0;
    t->magic = ZU_HASH_TBL_MAGIC;
    return t;
}

void zu_hash_destroy(struct zu_hash_tbl *t) {
    ZU_CK_MAGIC(t, ZU_HASH_TBL_MAGIC, "zu_hash_tbl");
    for (uint64_t i = 0; i < t->num_lists; i++) {
        struct zu_hash_entry *e = t->lists[i];
        while (e) {
            ZU_CK_MAGIC(e, ZU_HASH_ENTRY_MAGIC, "zu_hash_entry");
            struct zu_hash_entry *next = e->next;
            free(e->key);
            free(e);
            e = next;
        }
    }
    free(t->lists);
    free(t);
}

void *zu_hash_get(const struct zu_hash_tbl *t, const void *key, size_t key_len) {
    ZU_CK_MAGIC(t, ZU_HASH_TBL_MAGIC, "zu_hash_tbl");
    struct zu_hash_entry *e = find_entry(t, (const uint8_t *)key, key_len);
    return e ? e->value : NULL;
}

int zu_hash_set(struct zu_hash_tbl *t, const void *key, size_t key_len, void *val) {
    ZU_CK_MAGIC(t, ZU_HASH_TBL_MAGIC, "zu_hash_tbl");
    if (!key || key_len == 0) return -1;
    const uint8_t *k = (const uint8_t *)key;

    zu_semaphore_acquire(t->semaphore);
    uint64_t idx = key_hash(k, key_len) & t->mask;
    struct zu_hash_entry *prev = NULL;
    for (struct zu_hash_entry *e = t->lists[idx]; e; e = e->next) {
        if (key_equal(e, k, key_len)) {
            e->value = val;
            zu_semaphore_release(t->semaphore);
            return 0;
        }
        prev = e;
    }

    // An entry or key copy the C library cannot supply leaves the table as it was.
    struct zu_hash_entry *e = (struct zu_hash_entry *)calloc(1, sizeof(struct zu_hash_entry));
    uint8_t *copy = e ? (uint8_t *)malloc(key_len) : NULL;
    if (!copy) {
        free(e);
        zu_semaphore_release(t->semaphore);
        fprintf(stderr, "Failed to allocate hash table entry\n");
        return -1;
    }
    memcpy(copy, k, key_len);
    e->magic = ZU_HASH_ENTRY_MAGIC;
    e->key = copy;
    e->key_len = key_len;
    e->value = val;
    if (prev)
        prev->next = e;
    else
        t->lists[idx] = e;
    t->num_entries++;
    zu_semaphore_release(t->semaphore);
    return 1;
}

void zu_hash_rm(struct zu_hash_tbl *t, const void *key, size_t key_len) {
    ZU_CK_MAGIC(t, ZU_HASH_TBL_MAGIC, "zu_hash_tbl");
    zu_semaphore_acquire(t->semaphore);
    if (key && key_len) {
        const uint8_t *k = (const uint8_t *)key;
        uint64_t idx = key_hash(k, key_len) & t->mask;
        struct zu_hash_entry *prev = NULL;
        for (struct zu_hash_entry *e = t->lists[idx]; e; prev = e, e = e->next) {
            if (!key_equal(e, k, key_len)) continue;
            if (prev)
                prev->next = e->next;
            else
                t->lists[idx] = e->next;
            free(e->key);
            free(e);
            if (t->num_entries) t->num_entries--;
            break;
        }
    }
    zu_semaphore_release(t->semaphore);
}

struct zu_hash_entry *zu_hash_next(struct zu_hash_tbl *t, struct zu_hash_entry *e) {
    ZU_CK_MAGIC(t, ZU_HASH_TBL_MAGIC, "zu_hash_tbl");
    zu_semaphore_acquire(t->semaphore);
    struct zu_hash_entry *result = NULL;
    if (t->num_entries == 0) {
        result = NULL;
    } else if (!e) {
        result = first_from(t, 0);
    } else if (e->next) {
        // An entry whose key is gone from the table restarts the walk from the first entry.
        if (find_entry(t, e->key, e->key_len))
            result = e->next;
        else
            result = first_from(t, 0);
    } else {
        uint64_t idx = key_hash(e->key, e->key_len) & t->mask;
        result = first_from(t, idx + 1);
    }
    zu_semaphore_release(t->semaphore);
    return result;
}

int zu_hash_key(const struct zu_hash_entry *e, const uint8_t **key, size_t *key_len) {
    if (!e || (!key && !key_len)) return 1;
    if (key) *key = e->key;
    if (key_len) *key_len = e->key_len;
    return 0;
}

void *zu_hash_value(struct zu_hash_entry *e, void *new_val) {
    if (!e) return NULL;
    if (new_val) e->value = new_val;
    return e->value;
}
