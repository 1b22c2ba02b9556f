#pragma once
// A growable array of hit records for code that gathers an unknown number of hits per ray.

#include <stddef.h>
#include <tracer/export.h>
#include <tracer/ray.h>
#include <zu/export.h>
#include <zu/list.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

/// A table of hits: `end` records in use out of `blen` allocated.
struct rt_htbl {
    struct zu_list l;  ///< magic RT_HTBL_MAGIC; links point to the record itself
    size_t end;        ///< hit records in use
    size_t blen;       ///< hit records allocated
    struct hit *hits;  ///< the records
};

/// Sets up `b` with room for `len` hits (64 when 0), zeroed and allocated under label `str`.
RT_EXPORT void rt_htbl_init(struct rt_htbl *b, size_t len, const char *str);

/// Empties the table for the next ray; storage is kept.
RT_EXPORT void rt_htbl_reset(struct rt_htbl *b);

/// Releases the hits and zeroes the whole record.
RT_EXPORT void rt_htbl_free(struct rt_htbl *b);

/// The next unused hit (not cleared), growing the array fourfold when full. Pointers handed out
/// earlier are invalid after a growth.
RT_EXPORT struct hit *rt_htbl_get(struct rt_htbl *b);

ZU_EXTERN_C_END
