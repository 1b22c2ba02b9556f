// The name index of a directory: an open-addressing table of entry pointers keyed by a mixed
// hash of the name. The hash chains stay the directory's visible structure (callers walk them
// bucket by bucket); the index only answers "which entry has this name" without walking a
// chain, since the chain hash crowds similar names such as "obj1.s", "obj2.s" into few buckets.
//
// The record also carries the directory's entry reservations (dir.cpp), the other private state
// that a database keeps for its directory.
//
// Each slot keeps a 32-bit tag of the name's hash (0 marks an empty slot) beside the entry
// pointer, so a probe that finds its name touches one slot's memory, then the entry.
//
// Several entries can carry one name (a rename does not check for clashes). A chain walk finds
// the one nearest the head of its chain; when the index holds more than one entry of a name the
// chain decides.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <tracer/db.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <atomic>
#include <vector>

#include "dir_private.h"

struct rt_dir_name_slot {
    uint32_t tag;             // 0: empty slot
    struct directory *dp;     // the entry of a used slot
};

namespace {

const char kIndexLabel[] = "directory name index";
const char kSlotsLabel[] = "directory name index slots";
constexpr size_t kInitialSlots = 1024;
// Tables from this size on are asked to sit on huge pages: a probe lands anywhere in them.
constexpr size_t kHugeTableBytes = (size_t)4 << 20;

// Stretches of the table a bulk fill deals its keys into.
constexpr size_t kBulkStretches = 128;

void alloc_slots(rt_dir_name_index *ix, size_t n, bool populate = true) {
    ix->slots = (rt_dir_name_slot *)zu_calloc(n, sizeof(rt_dir_name_slot), kSlotsLabel);
    ix->mask = n - 1;
    if (n * sizeof(rt_dir_name_slot) >= kHugeTableBytes)
        rt_dir_map_ahead(ix->slots, n * sizeof(rt_dir_name_slot), populate);
}

void place(rt_dir_name_index *ix, uint32_t tag, struct directory *dp) {
    size_t i = tag & ix->mask;
    while (ix->slots[i].tag) i = (i + 1) & ix->mask;
    ix->slots[i].tag = tag;
    ix->slots[i].dp = dp;
}

void resize(rt_dir_name_index *ix, size_t n, bool populate = true) {
    const size_t old_n = ix->mask + 1;
    rt_dir_name_slot *old = ix->slots;
    alloc_slots(ix, n, populate);
    for (size_t k = 0; k < old_n; k++)
        if (old[k].tag) place(ix, old[k].tag, old[k].dp);
    zu_free(old, kSlotsLabel);
}

// Kept at most half full, so probe runs stay short.
void make_room(rt_dir_name_index *ix, size_t extra, bool populate = true) {
    size_t n = ix->mask + 1;
    while ((ix->count + extra) * 2 > n) n *= 2;
    if (n != ix->mask + 1) resize(ix, n, populate);
}

struct directory *chain_first(const struct db_i *dbip, const char *name) {
    for (struct directory *dp = dbip->i->dbi_hash[db_dirhash(name)]; dp; dp = dp->d_next)
        if (dp->d_namep && strcmp(dp->d_namep, name) == 0) return dp;
    return nullptr;
}

// Places n keys of entries from `base`; false when one meets an entry of its name.
bool place_keys(rt_dir_name_slot *slots, size_t mask, const uint64_t *keys, size_t n,
                struct directory *base) {
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < n; k++) {
        if (k + kAhead < n) __builtin_prefetch(&slots[(uint32_t)(keys[k + kAhead] >> 32) & mask]);
        const uint32_t tag = (uint32_t)(keys[k] >> 32);
        struct directory *dp = base + (uint32_t)keys[k];
        size_t i = tag & mask;
        for (; slots[i].tag; i = (i + 1) & mask)
            if (slots[i].tag == tag && strcmp(slots[i].dp->d_namep, dp->d_namep) == 0)
                return false;
        slots[i].tag = tag;
        slots[i].dp = dp;
    }
    return true;
}

}  // namespace

struct rt_dir_name_index *rt_dir_state(struct db_i *dbip) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix) {
        ix = (rt_dir_name_index *)zu_calloc(1, sizeof(rt_dir_name_index), kIndexLabel);
        alloc_slots(ix, kInitialSlots);
        dbip->i->dbi_name_index = ix;
    }
    return ix;
}

void rt_dir_index_insert(struct db_i *dbip, struct directory *dp) {
    rt_dir_name_index *ix = rt_dir_state(dbip);
    make_room(ix, 1);
    place(ix, rt_dir_name_tag(dp->d_namep, strlen(dp->d_namep)), dp);
    ix->count++;
}

void rt_dir_index_reserve(struct db_i *dbip, size_t extra) {
    make_room(rt_dir_state(dbip), extra);
}

void rt_dir_index_prefetch(const struct db_i *dbip, uint32_t tag) {
    const rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (ix) __builtin_prefetch(&ix->slots[tag & ix->mask]);
}

struct directory *rt_dir_index_find_for_insert(struct db_i *dbip, const char *name, uint32_t tag) {
    rt_dir_name_index *ix = rt_dir_state(dbip);
    make_room(ix, 1);
    size_t i = tag & ix->mask;
    for (; ix->slots[i].tag; i = (i + 1) & ix->mask) {
        if (ix->slots[i].tag == tag && strcmp(ix->slots[i].dp->d_namep, name) == 0)
            return ix->slots[i].dp;
    }
    ix->kept_slot = i;
    return nullptr;
}

void rt_dir_index_insert_found(struct db_i *dbip, struct directory *dp, uint32_t tag) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    ZU_ASSERT(ix && ix->slots[ix->kept_slot].tag == 0);
    ix->slots[ix->kept_slot].tag = tag;
    ix->slots[ix->kept_slot].dp = dp;
    ix->count++;
}

size_t rt_dir_bulk_index_size(struct db_i *dbip, size_t n, bool populate) {
    rt_dir_name_index *ix = rt_dir_state(dbip);
    ZU_ASSERT(ix->count == 0);
    make_room(ix, n, populate);
    return ix->mask;
}

void rt_dir_bulk_keys_make(struct rt_dir_bulk_keys *bk, size_t mask, size_t n) {
    const size_t nslots = mask + 1;
    int shift = 0;
    while ((nslots >> shift) > kBulkStretches) shift++;
    const size_t nruns = nslots >> shift;
    // Room for the mean and many times its spread; the rare key beyond waits in the spill.
    const size_t mean = n / nruns + 1;
    size_t spread = 1;
    while (spread * spread < mean) spread++;
    bk->room = mean + 8 * spread + 16;
    bk->mask = mask;
    bk->shift = shift;
    bk->runs = (uint64_t *)malloc(nruns * bk->room * sizeof(uint64_t));
    bk->filled = (size_t *)calloc(nruns, sizeof(size_t));
    if (!bk->runs || !bk->filled) zu_bomb("rt_dir_bulk_keys_make: out of memory\n");
    if (nruns * bk->room * sizeof(uint64_t) >= kHugeTableBytes)
        rt_dir_map_ahead(bk->runs, nruns * bk->room * sizeof(uint64_t));
    bk->spill = NULL;
    bk->nspill = bk->spill_room = 0;
    bk->count = 0;
}

void rt_dir_bulk_keys_init(struct db_i *dbip, struct rt_dir_bulk_keys *bk, size_t n) {
    rt_dir_bulk_keys_make(bk, rt_dir_bulk_index_size(dbip, n), n);
}

void rt_dir_bulk_keys_free(struct rt_dir_bulk_keys *bk) {
    free(bk->runs);
    free(bk->filled);
    free(bk->spill);
    bk->runs = NULL;
    bk->filled = NULL;
    bk->spill = NULL;
}

void rt_dir_bulk_keys_spill(struct rt_dir_bulk_keys *bk, uint64_t key) {
    if (bk->nspill == bk->spill_room) {
        bk->spill_room = bk->spill_room ? 2 * bk->spill_room : 64;
        bk->spill = (uint64_t *)realloc(bk->spill, bk->spill_room * sizeof(uint64_t));
        if (!bk->spill) zu_bomb("rt_dir_bulk_keys_spill: out of memory\n");
    }
    bk->spill[bk->nspill++] = key;
}

bool rt_dir_index_fill_bulk(struct db_i *dbip, struct rt_dir_bulk_keys *bk,
                            struct directory *base) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    ZU_ASSERT(ix && ix->count == 0);
    make_room(ix, bk->count);
    rt_dir_name_slot *slots = ix->slots;
    const size_t mask = ix->mask;
    bool unique = true;
    const size_t nruns = (bk->mask + 1) >> bk->shift;
    for (size_t r = 0; r < nruns && unique; r++)
        unique = place_keys(slots, mask, bk->runs + r * bk->room, bk->filled[r], base);
    if (unique) unique = place_keys(slots, mask, bk->spill, bk->nspill, base);
    rt_dir_bulk_keys_free(bk);
    if (!unique) {
        // Two entries of one name: the caller adds them one by one instead.
        memset((void *)slots, 0, (mask + 1) * sizeof(rt_dir_name_slot));
        return false;
    }
    ix->count = bk->count;
    return true;
}

// The stretches of a split fill, handed out one at a time to the threads.
struct rt_dir_stretch_fill {
    rt_dir_name_slot *slots;
    size_t mask;
    int shift;
    size_t nruns;
    struct rt_dir_bulk_keys *const *keys;
    size_t npieces;
    struct directory *base;
    std::atomic<size_t> next_run;
    std::atomic<bool> clash;
    std::vector<std::vector<uint64_t>> carry;  // per stretch: keys whose probe reached its end
};

namespace {

// Places the keys of one stretch, from every piece in turn, without probing past the stretch:
// its slots are written by this thread alone.
void fill_stretch(rt_dir_stretch_fill *job, size_t r) {
    rt_dir_name_slot *slots = job->slots;
    const size_t lo = r << job->shift;
    const size_t hi = lo + ((size_t)1 << job->shift);
    std::vector<uint64_t> &carry = job->carry[r];
    for (size_t p = 0; p < job->npieces; p++) {
        const struct rt_dir_bulk_keys *bk = job->keys[p];
        const uint64_t *keys = bk->runs + r * bk->room;
        const size_t n = bk->filled[r];
        constexpr size_t kAhead = 16;
        for (size_t k = 0; k < n; k++) {
            if (k + kAhead < n)
                __builtin_prefetch(&slots[(uint32_t)(keys[k + kAhead] >> 32) & job->mask]);
            const uint32_t tag = (uint32_t)(keys[k] >> 32);
            struct directory *dp = job->base + (uint32_t)keys[k];
            size_t i = tag & job->mask;
            bool placed = true;
            for (; slots[i].tag; i++) {
                if (slots[i].tag == tag && strcmp(slots[i].dp->d_namep, dp->d_namep) == 0) {
                    job->clash.store(true, std::memory_order_relaxed);
                    return;
                }
                if (i + 1 == hi) {
                    carry.push_back(keys[k]);
                    placed = false;
                    break;
                }
            }
            if (!placed) continue;
            slots[i].tag = tag;
            slots[i].dp = dp;
        }
    }
}

}  // namespace

struct rt_dir_stretch_fill *rt_dir_index_fill_start(struct db_i *dbip,
                                                    struct rt_dir_bulk_keys *const *keys,
                                                    size_t npieces, struct directory *base) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    ZU_ASSERT(ix && ix->count == 0 && npieces > 0);
    rt_dir_stretch_fill *job = new rt_dir_stretch_fill;
    job->slots = ix->slots;
    job->mask = ix->mask;
    int shift = 0;
    while (((ix->mask + 1) >> shift) > kBulkStretches) shift++;
    job->shift = shift;
    job->nruns = (ix->mask + 1) >> shift;
    job->keys = keys;
    job->npieces = npieces;
    job->base = base;
    job->next_run.store(0);
    job->clash.store(false);
    job->carry.resize(job->nruns);
    return job;
}

void rt_dir_index_fill_work(struct rt_dir_stretch_fill *job) {
    for (;;) {
        if (job->clash.load(std::memory_order_relaxed)) return;
        const size_t r = job->next_run.fetch_add(1, std::memory_order_relaxed);
        if (r >= job->nruns) return;
        fill_stretch(job, r);
    }
}

bool rt_dir_index_fill_end(struct db_i *dbip, struct rt_dir_stretch_fill *job, bool use) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    size_t total = 0;
    for (size_t p = 0; p < job->npieces; p++) total += job->keys[p]->count;
    bool unique = use && !job->clash.load();
    if (unique) {
        for (size_t p = 0; p < job->npieces; p++)
            ZU_ASSERT(job->keys[p]->mask == job->mask && job->keys[p]->shift == job->shift);
        ZU_ASSERT(total * 2 <= job->mask + 1);
        // What could not stay within its stretch, then what found its run full, probed in full.
        for (size_t r = 0; r < job->nruns && unique; r++)
            unique = place_keys(job->slots, job->mask, job->carry[r].data(), job->carry[r].size(),
                                job->base);
        for (size_t p = 0; p < job->npieces && unique; p++)
            unique = place_keys(job->slots, job->mask, job->keys[p]->spill, job->keys[p]->nspill,
                                job->base);
    }
    for (size_t p = 0; p < job->npieces; p++) rt_dir_bulk_keys_free(job->keys[p]);
    if (!unique) {
        // Nothing placed when unused; cleared in full otherwise.
        if (use) memset((void *)job->slots, 0, (job->mask + 1) * sizeof(rt_dir_name_slot));
    } else {
        ix->count = total;
    }
    delete job;
    return unique;
}

void rt_dir_index_remove(struct db_i *dbip, struct directory *dp) {
    rt_dir_name_index *ix = dbip->i->dbi_name_index;
    if (!ix || !dp->d_namep) return;
    size_t i = rt_dir_name_tag(dp->d_namep, strlen(dp->d_namep)) & ix->mask;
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
    const uint32_t tag = rt_dir_name_tag(name, strlen(name));
    struct directory *found = nullptr;
    for (size_t i = tag & ix->mask; ix->slots[i].tag; i = (i + 1) & ix->mask) {
        if (ix->slots[i].tag != tag) continue;
        const struct directory *dp = ix->slots[i].dp;
        // A short name is held in the entry, past the pointer to it and often in the next
        // cache line: fetched while the pointer is read, the two misses overlap.
        __builtin_prefetch(dp->d_namebuf);
        if (strcmp(dp->d_namep, name) != 0) continue;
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
