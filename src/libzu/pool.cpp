// Growing arenas: one contiguous block per pool, resized as requests arrive.

#include <stdio.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

struct zu_pool *zu_pool_create(size_t grow_step) {
    struct zu_pool *pool = (struct zu_pool *)zu_calloc(1, sizeof(struct zu_pool), "zu_pool_create");
    pool->grow_step = grow_step;
    return pool;
}

void *zu_pool_alloc(struct zu_pool *pool, size_t count, size_t size) {
    size_t n = 0;
    size_t need = 0;
    // An overflowing count * size is treated as exhausted memory, never a short block.
    if (__builtin_mul_overflow(count, size, &n) || __builtin_add_overflow(pool->used, n, &need)) {
        fprintf(stderr, "zu_malloc: Insufficient memory available\n");
        zu_bomb("zu_malloc: malloc failure");
    }
    if (need > pool->capacity) {
        size_t step = n > pool->grow_step ? n : pool->grow_step;
        size_t capacity = 0;
        if (__builtin_add_overflow(pool->capacity, step, &capacity)) {
            fprintf(stderr, "zu_malloc: Insufficient memory available\n");
            zu_bomb("zu_malloc: malloc failure");
        }
        pool->block = (uint8_t *)zu_realloc(pool->block, capacity, "zu_pool_alloc");
        pool->capacity = capacity;
    }
    void *ptr = pool->block + pool->used;
    pool->used += n;
    return ptr;
}

void zu_pool_delete(struct zu_pool *pool) {
    zu_free(pool->block, "zu_pool_delete");
    zu_free(pool, "zu_pool_delete");
}
