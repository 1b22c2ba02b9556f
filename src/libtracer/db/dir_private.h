#pragma once
// Helpers shared by the directory, the scans and the writers; not part of the library's API.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/ptbl.h>

// Entries carved from one pooled block (dbi_directory_blocks). Entries in use have a name;
// free ones have none, so a pass over the blocks visits every entry in memory order.
constexpr size_t kDirBlockEntries = 1024;

// Calls fn on every entry in use (every entry on the chains), going over the entry blocks in
// memory order, which costs far fewer trips to memory than following the chains.
template <class F>
void rt_dir_each_entry(struct db_i *dbip, F fn) {
    const struct zu_ptbl *blocks = &dbip->i->dbi_directory_blocks;
    for (int64_t b = 0; b < blocks->count; b++) {
        struct directory *block = (struct directory *)ZU_PTBL_GET(blocks, b);
        for (size_t k = 0; k < kDirBlockEntries; k++)
            if (block[k].d_namep) fn(&block[k]);
    }
}

// Minor type of a combination among the system's own geometry.
constexpr unsigned char kCombinationMinor = 31;

// Whether an entry can name other objects, so that counting references must read it: the
// combinations and the primitives that refer to another object (the rule of db_update_nref).
inline bool rt_dir_may_refer(unsigned char major, unsigned char minor, int flags) {
    if (flags & RT_DIR_COMB) return true;
    return major == DB5_MAJORTYPE_ZARVIK &&
           (minor == ID_DSP || minor == ID_EXTRUDE || minor == ID_REVOLVE);
}

// Stores a name inside the entry (up to 15 characters) or in an allocation.
void rt_dir_set_name(struct directory *dp, const char *name);
// The same for a name of `len` bytes (followed by its NUL).
void rt_dir_set_name_len(struct directory *dp, const char *name, size_t len);
// Frees an allocated name and clears d_namep.
void rt_dir_free_name(struct directory *dp);
// Takes an entry from the free list, adding a block when it is empty.
struct directory *rt_dir_take_entry(struct db_i *dbip);
// Puts an entry back on the free list.
void rt_dir_release_entry(struct db_i *dbip, struct directory *dp);
// Fills a fresh entry, pushes it on its chain and runs the changed callbacks (mode 1).
void rt_dir_link_new(struct db_i *dbip, struct directory **headp, struct directory *dp,
                     const char *name, b_off_t laddr, size_t len, int flags);
// Directory flags of an object of these v5 types.
inline int rt_dir_flags_from_types(unsigned char major, unsigned char minor, int is_region) {
    if (major == DB5_MAJORTYPE_BINARY_UNIF || major == 10) return RT_DIR_NON_GEOM;
    if (major == DB5_MAJORTYPE_ATTRIBUTE_ONLY) return 0;
    if (major == DB5_MAJORTYPE_ZARVIK && minor == kCombinationMinor)
        return RT_DIR_COMB | (is_region ? RT_DIR_REGION : 0);
    if (major == DB5_MAJORTYPE_ZARVIK) return RT_DIR_SOLID;
    return 0;
}
// Adds an entry with v5 types and the given flags (collision rule applied); the entry or null.
struct directory *rt_dir_add_typed(struct db_i *dbip, const char *name, b_off_t laddr,
                                   unsigned char major, unsigned char minor, int flags,
                                   size_t object_length);

// Large blocks of storage are asked to sit on huge pages where the system offers them, and
// mapped in one call rather than by a fault per page.
// Without `populate` the pages are left to be mapped as they are first touched (by whichever
// threads touch them).
void rt_dir_map_ahead(void *ptr, size_t bytes, bool populate = true);

struct rt_dir_name_slot;

// One reservation of entry storage: `nblocks` blocks from `first`, `used` of them handed out.
struct rt_dir_entry_chunk {
    void *mem;  // the allocation
    struct directory *first;
    size_t nblocks;
    size_t used;
    bool zeroed;  // the whole reservation was cleared when it was made
};

// The private state of a directory: its name index and its entry reservations.
struct rt_dir_name_index {
    struct rt_dir_name_slot *slots;
    size_t mask;                        // table size - 1 (a power of two)
    size_t count;                       // entries recorded
    size_t kept_slot;                   // free slot found by the last rt_dir_index_find_for_insert
    struct rt_dir_entry_chunk *chunks;  // the last one is the one handed out from
    size_t nchunks;
};

// The private state, made on first use.
struct rt_dir_name_index *rt_dir_state(struct db_i *dbip);

// The private name index of a directory (see dir_index.cpp). Every call that links, unlinks or
// renames an entry keeps it in step with the hash chains.
// Records an entry under its current name.
void rt_dir_index_insert(struct db_i *dbip, struct directory *dp);
// Forgets an entry; call while it still has its name.
void rt_dir_index_remove(struct db_i *dbip, struct directory *dp);
// The entry a chain walk would find for the name, or null.
struct directory *rt_dir_index_find(const struct db_i *dbip, const char *name);
// Number of entries recorded, which is the number of entries in the chains.
size_t rt_dir_index_count(const struct db_i *dbip);
// Frees the index (database close).
void rt_dir_index_free(struct db_i *dbip);

// What the object-by-object scan of an image uses to add many entries quickly: the name's tag
// is computed once, its slot fetched ahead, and the name found or its place taken in one probe.
// The index tag of a name of `len` bytes: a mixed hash of every byte, never 0.
inline uint32_t rt_dir_name_tag(const char *name, size_t len) {
    constexpr uint64_t kMulA = 0x9fb21c651e98df25ull;
    constexpr uint64_t kMulB = 0xff51afd7ed558ccdull;
    const auto mix_word = [](uint64_t h, uint64_t w) {
        h = (h ^ w) * kMulA;
        return h ^ (h >> 32);
    };
    const unsigned char *p = (const unsigned char *)name;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ ((uint64_t)len * kMulB);
    for (; len >= 8; p += 8, len -= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = mix_word(h, w);
    }
    if (len) {
        // The last 1 to 7 bytes as one word; every byte takes part.
        uint64_t w;
        if (len >= 4) {
            uint32_t lo, hi;
            memcpy(&lo, p, 4);
            memcpy(&hi, p + len - 4, 4);
            w = (uint64_t)lo | ((uint64_t)hi << 32);
        } else {
            w = (uint64_t)p[0] | ((uint64_t)p[len >> 1] << 8) | ((uint64_t)p[len - 1] << 16);
        }
        h = mix_word(h, w);
    }
    // Final mix so that the low bits used for the table position depend on every byte.
    h ^= h >> 33;
    h *= kMulB;
    h ^= h >> 33;
    const uint32_t tag = (uint32_t)h;
    return tag ? tag : 1;
}
// Makes room for `extra` more entries without growing the table on the way.
void rt_dir_index_reserve(struct db_i *dbip, size_t extra);
// Starts loading the slot where a name of this tag is looked for.
void rt_dir_index_prefetch(const struct db_i *dbip, uint32_t tag);
// Looks the name up; when absent returns null and keeps the free slot where it goes, which
// rt_dir_index_insert_found fills, provided nothing else changes the index in between.
struct directory *rt_dir_index_find_for_insert(struct db_i *dbip, const char *name, uint32_t tag);
// Records an entry (with the tag of its name) in the slot kept by the last lookup above.
void rt_dir_index_insert_found(struct db_i *dbip, struct directory *dp, uint32_t tag);

// Entry storage. Besides single blocks, entries may be carved from one large reservation made
// ahead of a bulk build; every block is still recorded in dbi_directory_blocks.
// Reserves storage for `extra` more entries (small counts are left to single blocks); with
// `populate`, mapped in at once.
void rt_dir_reserve_entries(struct db_i *dbip, size_t extra, bool populate = true);
// Frees every block and reservation (database close).
void rt_dir_free_entry_storage(struct db_i *dbip);
// Adds an entry found by the directory scan, whose name of `len` bytes has index tag `tag` and
// chain `chain`; the collision rule applies as in rt_dir_add_typed.
struct directory *rt_dir_add_scanned(struct db_i *dbip, const char *name, size_t len, uint32_t tag,
                                     int chain, b_off_t laddr, unsigned char major,
                                     unsigned char minor, int flags, size_t object_length);
// db5_import_attributes without any message; -1 when the block does not decode.
int rt_db5_import_attributes_quiet(struct zu_attribute_value_set *avs,
                                   const struct zu_external *ap);

// Bulk building of a fresh directory (the scan of a mapped image into an empty directory).
// Entries are written in place, one after another, from the latest reservation, each with its
// magic, without passing through the free list; the name index is filled once at the end, in the
// order of its slots rather than one random slot per entry.
// The first entry of the reservation when a bulk build can start (a reservation untouched so far
// and no entry block in use); null otherwise. *capacity: entries the reservation holds;
// *zeroed: whether they are cleared already.
struct directory *rt_dir_bulk_begin(struct db_i *dbip, size_t *capacity, bool *zeroed);
// Records the next block of the reservation as in use (call before writing its first entry).
void rt_dir_bulk_open_block(struct db_i *dbip);
// Ends a bulk build that wrote `used` entries: the rest of the last block joins the free list.
void rt_dir_bulk_finish(struct db_i *dbip, size_t used);
// Undoes a bulk build that wrote `used` entries: names freed, chains emptied, the reservation
// returned to its state before the build.
void rt_dir_bulk_undo(struct db_i *dbip, size_t used);
// The name-index keys of a bulk build, (tag << 32 | ordinal) for the entry at base + ordinal,
// dealt as they come into runs by the stretch of the index table their slot lies in, so that
// the table is filled stretch by stretch, each while it is in the cache, where placing them in
// file order would fetch one random slot per entry.
struct rt_dir_bulk_keys {
    uint64_t *runs;     // one run of `room` keys per stretch
    size_t room;
    size_t *filled;     // keys in each run
    size_t mask;        // the table's
    int shift;          // a slot's stretch is slot >> shift
    uint64_t *spill;    // keys that found their run full
    size_t nspill;
    size_t spill_room;
    size_t count;
};
// Sizes the empty name index for `n` entries and makes the runs.
void rt_dir_bulk_keys_init(struct db_i *dbip, struct rt_dir_bulk_keys *bk, size_t n);
// Keeps a key that found its run full.
void rt_dir_bulk_keys_spill(struct rt_dir_bulk_keys *bk, uint64_t key);
// Deals one key.
inline void rt_dir_bulk_keys_add(struct rt_dir_bulk_keys *bk, uint32_t tag, uint32_t ordinal) {
    const uint64_t key = ((uint64_t)tag << 32) | ordinal;
    const size_t run = (tag & bk->mask) >> bk->shift;
    if (bk->filled[run] < bk->room)
        bk->runs[run * bk->room + bk->filled[run]++] = key;
    else
        rt_dir_bulk_keys_spill(bk, key);
    bk->count++;
}
// Makes the runs for `n` keys of an index of mask `mask`, leaving the index as it is (each
// piece of a split build deals its own keys).
void rt_dir_bulk_keys_make(struct rt_dir_bulk_keys *bk, size_t mask, size_t n);
// Sizes the empty name index for `n` entries; its mask. With `populate`, a new table is mapped
// in at once.
size_t rt_dir_bulk_index_size(struct db_i *dbip, size_t n, bool populate = true);
// Frees the runs and the spill of the keys.
void rt_dir_bulk_keys_free(struct rt_dir_bulk_keys *bk);
// Fills the empty name index from the keys, whose entries start at `base`, and frees the keys.
// False, with the index left empty, when two of the entries carry one name.
bool rt_dir_index_fill_bulk(struct db_i *dbip, struct rt_dir_bulk_keys *bk,
                            struct directory *base);
// The same from the keys of several pieces (dealt for one table), shared among threads: each
// takes the table's stretches one at a time and fills them alone; keys that would run past
// their stretch are placed at the end, on one thread.
struct rt_dir_stretch_fill;
// Starts a fill from the keys of `npieces` pieces (read only once the work starts).
struct rt_dir_stretch_fill *rt_dir_index_fill_start(struct db_i *dbip,
                                                    struct rt_dir_bulk_keys *const *keys,
                                                    size_t npieces, struct directory *base);
// Fills stretches until none is left (run on every thread).
void rt_dir_index_fill_work(struct rt_dir_stretch_fill *fill);
// Ends the fill once every thread is done, or drops it unused when `use` is false; frees the
// keys. False, with the index left empty, when two of the entries carry one name.
bool rt_dir_index_fill_end(struct db_i *dbip, struct rt_dir_stretch_fill *fill, bool use);

// How a bulk build of a large image is split among threads: pieces of at least `min_objects`
// objects each, at most `max_pieces` of them (0: one per available CPU). Smaller images are
// built on the calling thread alone.
struct rt_dir_bulk_split {
    size_t min_objects;
    size_t max_pieces;
    size_t split_builds;  // bulk builds done in pieces so far
};
extern RT_EXPORT struct rt_dir_bulk_split rt_dir_bulk_split_setting;

// db5_get_raw_internal_ptr_len without any message; null when the object does not decode.
const unsigned char *rt_db5_decode_quiet(struct db5_raw_internal *rip, const unsigned char *ip,
                                         size_t nbytes);
// db_dirhash of a name of `len` bytes.
int rt_dir_chain_of(const char *name, size_t len);

// A database made in memory has no file to place objects in: an entry of it that was added
// without the in-memory flag (by a command that adds entries the way a file database takes them)
// and has no storage yet is turned into an in-memory entry. True when the entry is in memory.
bool db5_adopt_inmem(struct db_i *dbip, struct directory *dp);

// db5_get_raw_internal_fp for a caller reading a regular file's objects one after another:
// *known_end (start at -1) keeps the file's size between calls, so that the length check
// measures the file again only when an object does not fit in what was last measured.
RT_EXPORT int db5_get_raw_internal_fp_known_end(struct db5_raw_internal *rip, FILE *fp,
                                                int64_t *known_end);
