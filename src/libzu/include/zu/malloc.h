#pragma once
// Labelled memory allocation: the allocator, record macros, growing arenas, the small-object heap
// and the System V shared-memory attach.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Number of allocator calls that passed the zero-size test (changed under ZU_SEM_MALLOC).
ZU_EXPORT extern uint64_t zu_n_malloc;
/// Number of blocks released by zu_free and zu_pool_delete (changed under ZU_SEM_MALLOC).
ZU_EXPORT extern uint64_t zu_n_free;
/// Number of resizes that reached the C library's realloc (changed under ZU_SEM_MALLOC).
ZU_EXPORT extern uint64_t zu_n_realloc;

/// Library-internal: the 64 KiB fail-safe reserve taken on the first allocation; zu_bomb frees it
/// with the C library's free and sets it to null.
extern void *zu_malloc_reserve;

/// Returns a block of at least max(size, 8) bytes, 8-byte aligned; zero size or exhaustion is
/// fatal.
ZU_EXPORT void *zu_malloc(size_t size, const char *label);

/// Returns count * max(size, 8) zero bytes, 8-byte aligned; zero count or size, or exhaustion, is
/// fatal.
ZU_EXPORT void *zu_calloc(size_t count, size_t size, const char *label);

/// Resizes a block to max(size, 8) bytes (null allocates, zero size frees and returns 8 fresh
/// bytes).
ZU_EXPORT void *zu_realloc(void *ptr, size_t size, const char *label);

/// Releases a block; null does nothing and the all-ones pointer is reported and ignored.
ZU_EXPORT void zu_free(void *ptr, const char *label);

/// Opens a batched-release scope on the calling thread (scopes nest): until the outermost scope
/// closes, zu_free on this thread keeps the blocks it is given and releases them a batch at a
/// time, under one hold of ZU_SEM_MALLOC per batch, with zu_n_free counting each block when it
/// is released. For threads that free many blocks while other threads allocate.
ZU_EXPORT void zu_free_batch_begin(void);

/// Closes a scope of zu_free_batch_begin; the outermost one releases every block still kept.
/// A thread that ends inside a scope releases its kept blocks as it ends.
ZU_EXPORT void zu_free_batch_end(void);

/// Returns the byte count unchanged.
ZU_EXPORT int zu_malloc_len_roundup(int nbytes);

/// Library-internal: the size of a huge page, the boundary zu_huge_map aligns to.
#define ZU_HUGE_PAGE ((size_t)2 << 20)

/// Library-internal: a zero-filled mapping of `bytes` bytes of its own (any count; the mapping
/// runs to the end of its last small page) that starts on a huge page's boundary and is marked
/// for huge pages where the system has them, for large blocks read or written at random; null
/// when the system gives no mapping. Released with zu_huge_unmap and the same byte count.
ZU_EXPORT void *zu_huge_map(size_t bytes);
ZU_EXPORT void zu_huge_unmap(void *ptr, size_t bytes);

/// Library-internal: asks the system to back the whole huge pages inside [ptr, ptr + bytes) with
/// huge pages where it can, before they are first touched; for large heap blocks read at random,
/// where small pages would cost a translation miss on most reads. Does nothing elsewhere.
ZU_EXPORT void zu_advise_huge_pages(void *ptr, size_t bytes);

/// Attaches System V shared memory: 0 existing segment, -1 new segment created, 1 failure.
ZU_EXPORT int zu_shmget(int *shmid, char **shared_memory, int key, size_t size);

/// A growing arena: one contiguous block that grows by at least grow_step bytes.
struct zu_pool {
    uint64_t grow_step;  ///< minimum number of bytes by which the block grows
    uint64_t used;       ///< bytes handed out so far
    uint64_t capacity;   ///< bytes allocated in block
    uint8_t *block;      ///< the arena block, null until the first growth
};

/// Creates an empty pool that grows by at least grow_step bytes at a time.
ZU_EXPORT struct zu_pool *zu_pool_create(size_t grow_step);

/// Returns count * size uncleared bytes inside the pool's block (a growth may move the block).
ZU_EXPORT void *zu_pool_alloc(struct zu_pool *pool, size_t count, size_t size);

/// Frees the pool's block and the pool itself.
ZU_EXPORT void zu_pool_delete(struct zu_pool *pool);

/// Returns a zero-filled block of size bytes (1 to 256) from the calling worker's heap bins.
ZU_EXPORT void *zu_heap_get(size_t size);

/// Releases a heap block: nothing for sizes 1 to 256, zu_free for any other size.
ZU_EXPORT void zu_heap_put(void *ptr, size_t size);

/// The printf-style function that prints the heap report.
typedef int (*zu_heap_func_t)(const char *fmt, ...);

/// Sets the heap-print function when non-null; returns the function now in force.
ZU_EXPORT zu_heap_func_t zu_heap_log(zu_heap_func_t func);

ZU_EXTERN_C_END

/// Turns a macro argument (the line number) into a string literal, for the record labels.
#define ZU_MALLOC_STR_(x) #x
#define ZU_MALLOC_STR(x) ZU_MALLOC_STR_(x)

/// Allocates one zeroed record of the type into the pointer.
#define ZU_ALLOC(_ptr, _type)                     \
    (_ptr) = (_type *)zu_calloc(1, sizeof(_type), \
                                #_type " (ZU_ALLOC) " __FILE__ ":" ZU_MALLOC_STR(__LINE__))

/// Allocates one zeroed record of the type into the pointer (same as ZU_ALLOC, its own label).
#define ZU_GET(_ptr, _type)                       \
    (_ptr) = (_type *)zu_calloc(1, sizeof(_type), \
                                #_type " (ZU_GET) " __FILE__ ":" ZU_MALLOC_STR(__LINE__))

/// Clears the record's first byte, frees it and sets the pointer to null.
#define ZU_PUT(_ptr, _type)                                                                \
    do {                                                                                   \
        *((uint8_t *)(_ptr)) = 0;                                                          \
        zu_free((void *)(_ptr), #_type " (ZU_PUT) " __FILE__ ":" ZU_MALLOC_STR(__LINE__)); \
        (_ptr) = NULL;                                                                     \
    } while (0)
