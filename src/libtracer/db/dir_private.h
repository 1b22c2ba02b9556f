#pragma once
// Helpers shared by the directory, the scans and the writers; not part of the library's API.

#include <tracer/db.h>

// Entries carved from one pooled block (dbi_directory_blocks). Entries in use have a name;
// free ones have none, so a pass over the blocks visits every entry in memory order.
constexpr size_t kDirBlockEntries = 1024;

// Minor type of a combination among the system's own geometry.
constexpr unsigned char kCombinationMinor = 31;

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
