#pragma once
// Pointer tables: growable arrays of pointers used as sets or ordered collections of records.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

/// A growable table of pointers; owns its slot array, never the records pointed to.
struct zu_ptbl {
    struct zu_list l;   ///< magic ZU_PTBL_MAGIC; forw and back point to this link itself
    int64_t count;      ///< number of entries in use, slots 0 to count - 1
    uint64_t capacity;  ///< number of slots allocated
    void **buffer;      ///< the entries; a null entry is allowed
};
typedef struct zu_ptbl zu_ptbl;

/// Entry i of table ptbl.
#define ZU_PTBL_GET(ptbl, i) ((ptbl)->buffer[(i)])

/// Initialises a table in place with room for len slots (16 when len is 0).
ZU_EXPORT void zu_ptbl_init(struct zu_ptbl *b, size_t len, const char *str);

/// Empties the table: count 0 and every slot cleared.
ZU_EXPORT void zu_ptbl_reset(struct zu_ptbl *b);

/// Appends p and returns the index at which it was stored.
ZU_EXPORT int64_t zu_ptbl_ins(struct zu_ptbl *b, void *p);

/// Index of the last slot holding p, or -1.
ZU_EXPORT int64_t zu_ptbl_locate(const struct zu_ptbl *b, const void *p);

/// Sets every slot holding p to null; the count is unchanged.
ZU_EXPORT void zu_ptbl_zero(struct zu_ptbl *b, const void *p);

/// Index of the last slot already holding p, or -1 after appending p.
ZU_EXPORT int64_t zu_ptbl_ins_unique(struct zu_ptbl *b, void *p);

/// Removes every slot holding p, keeping the order of the rest; returns the number removed.
ZU_EXPORT int64_t zu_ptbl_rm(struct zu_ptbl *b, const void *p);

/// Appends all entries of src to dest.
ZU_EXPORT void zu_ptbl_cat(struct zu_ptbl *dest, const struct zu_ptbl *src);

/// Appends the entries of src that dest lacks, in the reverse of their order in src.
ZU_EXPORT void zu_ptbl_cat_uniq(struct zu_ptbl *dest, const struct zu_ptbl *src);

/// Frees the slot array and zeroes the table (magic included); null does nothing.
ZU_EXPORT void zu_ptbl_free(struct zu_ptbl *b);

/// Logs the table's entry count and, when verbose, one line per entry.
ZU_EXPORT void zu_pr_ptbl(const char *title, const struct zu_ptbl *tbl, int verbose);

/// Sets the count to end when end does not exceed the capacity; new entries read as null.
ZU_EXPORT void zu_ptbl_trunc(struct zu_ptbl *tbl, int64_t end);

ZU_EXTERN_C_END
