#pragma once
// Helpers shared by the directory, the scans and the writers; not part of the library's API.

#include <stddef.h>
#include <stdint.h>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>

// Entries carved from one pooled block (dbi_directory_blocks). Entries in use have a name;
// free ones have none, so a pass over the blocks visits every entry in memory order.
constexpr size_t kDirBlockEntries = 1024;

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
int rt_dir_flags_from_types(unsigned char major, unsigned char minor, int is_region);
// Adds an entry with v5 types and the given flags (collision rule applied); the entry or null.
struct directory *rt_dir_add_typed(struct db_i *dbip, const char *name, b_off_t laddr,
                                   unsigned char major, unsigned char minor, int flags,
                                   size_t object_length);

// Large blocks of storage are asked to sit on huge pages where the system offers them.
void rt_dir_advise_huge_pages(void *ptr, size_t bytes);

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

// What a bulk build (the directory scan) uses to add many entries quickly: the name's tag is
// computed once, its slot fetched ahead, and the name found or its place taken in one probe.
// The index tag of a name of `len` bytes.
uint32_t rt_dir_name_tag(const char *name, size_t len);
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
// Reserves storage for `extra` more entries (small counts are left to single blocks).
void rt_dir_reserve_entries(struct db_i *dbip, size_t extra);
// Frees every block and reservation (database close).
void rt_dir_free_entry_storage(struct db_i *dbip);
// Adds an entry found by the directory scan, whose name of `len` bytes has index tag `tag` and
// chain `chain`; the collision rule applies as in rt_dir_add_typed.
struct directory *rt_dir_add_scanned(struct db_i *dbip, const char *name, size_t len, uint32_t tag,
                                     int chain, b_off_t laddr, unsigned char major,
                                     unsigned char minor, int flags, size_t object_length);
// db5_get_raw_internal_ptr_len without any message; null when the object does not decode.
const unsigned char *rt_db5_decode_quiet(struct db5_raw_internal *rip, const unsigned char *ip,
                                         size_t nbytes);
// db_dirhash of a name of `len` bytes.
int rt_dir_chain_of(const char *name, size_t len);
