// The name index of a directory: an open-addressing table of entry pointers keyed by a mixed
// hash of the name. The hash chains stay the directory's visible structure (callers walk them
// bucket by bucket); the index only answers "which entry has this name" without walking a
// chain, since the chain hash crowds similar names such as "obj1.s", "obj2.s" into few buckets.
//
// Each slot keeps a 32-bit tag of the name's hash (0 marks an empty slot) in one array and the
// entry pointer in another, so a probe reads only the compact tag array until a tag agrees.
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

struct rt_dir_name_index {
    uint32_t *tags;            // 0: empty slot
    struct directory **dps;    // the entry of each used slot
    size_t mask;               // table size - 1 (a power of two)
    size_t count;              // entries recorded
};

namespace {

const char kIndexLabel[] = "directory name index";
const char kTagsLabel[] = "directory name index tags";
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
    ix->tags = (uint32_t *)zu_calloc(n, sizeof(uint32_t), kTagsLabel);
    ix->dps = (struct directory **)zu_calloc(n, sizeof(struct directory *), kSlotsLabel);
    ix->mask = n - 1;
}

void place(rt_dir_name_index *ix, uint32_t tag, struct directory *dp) {
    size_t i = tag & ix->mask;
    while (ix->tags[i]) i = (i + 1) & ix->mask;
    ix->tags[i] = tag;
    ix->dps[i] = dp;
}

void grow(rt_dir_name_index *ix) {
    const size_t old_n = ix->mask + 1;
    uint32_t *old_tags = ix->tags;
    struct directory **old_dps = ix->dps;
    alloc_slots(ix, old_n * 2);
    for (size_t k = 0; k < old_n; k++)
        if (old_tags[k]) place(ix, old_tags[k], old_dps[k]);
    zu_free(old_tags, kTagsLabel);
    zu_free(old_dps, kSlotsLabel);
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
    while (ix->tags[i] && ix->dps[i] != dp) i = (i + 1) & ix->mask;
    if (!ix->tags[i]) return;

    // Backward-shift deletion: move later members of the run into the hole when their home
    // position allows it, so no tombstones are needed.
    size_t j = i;
    for (;;) {
        j = (j + 1) & ix->mask;
        if (!ix->tags[j]) break;
        const size_t home = ix->tags[j] & ix->mask;
        const bool movable = (i <= j) ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            ix->tags[i] = ix->tags[j];
            ix->dps[i] = ix->dps[j];
            i = j;
        }
    }
    ix->tags[i] = 0;
    ix->dps[i] = nullptr;
    ix->count--;
}

struct directory *rt_dir_index_find(const struct db_i *dbip, const char *name) {
    const rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix) return nullptr;
    const uint32_t tag = name_tag(name);
    struct directory *found = nullptr;
    for (size_t i = tag & ix->mask; ix->tags[i]; i = (i + 1) & ix->mask) {
        if (ix->tags[i] != tag || strcmp(ix->dps[i]->d_namep, name) != 0) continue;
        // A second entry of the same name: the chain order decides.
        if (found) return chain_first(dbip, name);
        found = ix->dps[i];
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
    zu_free(ix->tags, kTagsLabel);
    zu_free(ix->dps, kSlotsLabel);
    zu_free(ix, kIndexLabel);
    dbip->i->dbi_name_index = nullptr;
}
