// The name index of a directory: an open-addressing table of entry pointers keyed by a mixed
// hash of the name. The hash chains stay the directory's visible structure (callers walk them
// bucket by bucket); the index only answers "which entry has this name" without walking a
// chain, since the chain hash crowds similar names such as "obj1.s", "obj2.s" into few buckets.
//
// Each slot keeps a 32-bit tag of the name's hash (0 marks an empty slot) beside the entry
// pointer, so a probe that finds its name touches one slot's memory, then the entry.
//
// Several entries can carry one name (a rename does not check for clashes). A chain walk finds
// the one nearest the head of its chain; when the index holds more than one entry of a name the
// chain decides.

#include <stdint.h>
#include <string.h>

#include <tracer/db.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include "dir_private.h"

struct rt_dir_name_slot {
    uint32_t tag;             // 0: empty slot
    struct directory *dp;     // the entry of a used slot
};

struct rt_dir_name_index {
    struct rt_dir_name_slot *slots;
    size_t mask;               // table size - 1 (a power of two)
    size_t count;              // entries recorded
};

namespace {

const char kIndexLabel[] = "directory name index";
const char kSlotsLabel[] = "directory name index slots";
constexpr size_t kInitialSlots = 1024;

uint32_t name_tag(const char *name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char *s = (const unsigned char *)name; *s; s++) {
        h ^= *s;
        h *= 0x100000001b3ull;
    }
    // Final mix so that the low bits used for the table position depend on every byte.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    const uint32_t tag = (uint32_t)h;
    return tag ? tag : 1;
}

void alloc_slots(rt_dir_name_index *ix, size_t n) {
    ix->slots = (rt_dir_name_slot *)zu_calloc(n, sizeof(rt_dir_name_slot), kSlotsLabel);
    ix->mask = n - 1;
}

void place(rt_dir_name_index *ix, uint32_t tag, struct directory *dp) {
    size_t i = tag & ix->mask;
    while (ix->slots[i].tag) i = (i + 1) & ix->mask;
    ix->slots[i].tag = tag;
    ix->slots[i].dp = dp;
}

void grow(rt_dir_name_index *ix) {
    const size_t old_n = ix->mask + 1;
    rt_dir_name_slot *old = ix->slots;
    alloc_slots(ix, old_n * 2);
    for (size_t k = 0; k < old_n; k++)
        if (old[k].tag) place(ix, old[k].tag, old[k].dp);
    zu_free(old, kSlotsLabel);
}

struct directory *chain_first(const struct db_i *dbip, const char *name) {
    for (struct directory *dp = dbip->i->dbi_hash[db_dirhash(name)]; dp; dp = dp->d_next)
        if (dp->d_namep && strcmp(dp->d_namep, name) == 0) return dp;
    return nullptr;
}

}  // namespace

void rt_dir_index_insert(struct db_i *dbip, struct directory *dp) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix) {
        ix = (rt_dir_name_index *)zu_calloc(1, sizeof(rt_dir_name_index), kIndexLabel);
        alloc_slots(ix, kInitialSlots);
        dbip->i->dbi_name_index = ix;
    }
    // Kept at most half full, so probe runs stay short.
    if ((ix->count + 1) * 2 > ix->mask + 1) grow(ix);
    place(ix, name_tag(dp->d_namep), dp);
    ix->count++;
}

void rt_dir_index_remove(struct db_i *dbip, struct directory *dp) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix || !dp->d_namep) return;
    size_t i = name_tag(dp->d_namep) & ix->mask;
    while (ix->slots[i].tag && ix->slots[i].dp != dp) i = (i + 1) & ix->mask;
    if (!ix->slots[i].tag) return;

    // Backward-shift deletion: move later members of the run into the hole when their home
    // position allows it, so no tombstones are needed.
    size_t j = i;
    for (;;) {
        j = (j + 1) & ix->mask;
        if (!ix->slots[j].tag) break;
        const size_t home = ix->slots[j].tag & ix->mask;
        const bool movable = (i <= j) ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            ix->slots[i] = ix->slots[j];
            i = j;
        }
    }
    ix->slots[i].tag = 0;
    ix->slots[i].dp = nullptr;
    ix->count--;
}

struct directory *rt_dir_index_find(const struct db_i *dbip, const char *name) {
    const rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix) return nullptr;
    const uint32_t tag = name_tag(name);
    struct directory *found = nullptr;
    for (size_t i = tag & ix->mask; ix->slots[i].tag; i = (i + 1) & ix->mask) {
        if (ix->slots[i].tag != tag || strcmp(ix->slots[i].dp->d_namep, name) != 0) continue;
        // A second entry of the same name: the chain order decides.
        if (found) return chain_first(dbip, name);
        found = ix->slots[i].dp;
    }
    return found;
}

size_t rt_dir_index_count(const struct db_i *dbip) {
    const rt_dir_name_index *ix = dbip->i->dbi_name_index;
    return ix ? ix->count : 0;
}

void rt_dir_index_free(struct db_i *dbip) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix) return;
    zu_free(ix->slots, kSlotsLabel);
    zu_free(ix, kIndexLabel);
    dbip->i->dbi_name_index = nullptr;
}
