// The labelled allocator: every block of the system's libraries comes through here, under
// ZU_SEM_MALLOC, with a label that names it in error messages.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/single_threaded.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

#include <atomic>
#include <mutex>

#include "semaphore_private.h"

// Guarded by ZU_SEM_MALLOC; on a cache line of their own, away from data other threads read.
alignas(64) uint64_t zu_n_malloc = 0;
uint64_t zu_n_free = 0;
uint64_t zu_n_realloc = 0;

// Freed by zu_bomb or by the exit handler below.
void *zu_malloc_reserve = nullptr;

namespace {

constexpr size_t kReserveBytes = 65536;
constexpr size_t kMinBlock = 8;
// Cleared blocks up to this size are allocated and cleared here rather than by calloc.
constexpr size_t kCallocThreshold = 4096;

// Set once the reserve was taken and its exit handler registered.
std::atomic<bool> reserve_taken{false};
std::once_flag reserve_once;

void reserve_release() {
    free(zu_malloc_reserve);
    zu_malloc_reserve = nullptr;
}

void reserve_take() {
    if (reserve_taken.load(std::memory_order_acquire)) return;
    std::call_once(reserve_once, [] {
        if (!zu_malloc_reserve) zu_malloc_reserve = malloc(kReserveBytes);
        atexit(reserve_release);
        reserve_taken.store(true, std::memory_order_release);
    });
}

// Takes ZU_SEM_MALLOC; answers whether it was taken.  While the process has one thread, nobody
// else can hold the semaphore or be inside the C library, so the lock is skipped; the C library
// clears the flag before the first thread is created.
bool malloc_lock() {
    if (__libc_single_threaded) return false;
    zu_sem_lock(ZU_SEM_MALLOC);
    return true;
}

void malloc_unlock(bool locked) {
    if (locked) zu_sem_unlock(ZU_SEM_MALLOC);
}

// The blocks a thread's batched-release scope keeps, released together when the batch is full,
// when the outermost scope closes, or when the thread ends.
constexpr size_t kFreeBatch = 64;

struct free_batch {
    size_t count = 0;
    void *blocks[kFreeBatch];

    void release() {
        if (count == 0) return;
        // The C library reads the word before each block (its size) and writes the block's
        // first words: asked for here, before the lock, so that the other threads do not wait
        // while those lines come from wherever the blocks were last used.
        for (size_t k = 0; k < count; k++)
            __builtin_prefetch(static_cast<char *>(blocks[k]) - sizeof(size_t), 1);
        bool locked = malloc_lock();
        for (size_t k = 0; k < count; k++) free(blocks[k]);
        zu_n_free += count;
        malloc_unlock(locked);
        count = 0;
    }
};

// Trivially destroyed, so that reaching it takes no check of its construction.
thread_local free_batch t_free_batch;
// Releases what the thread's batch still holds when the thread ends; armed by the thread's first
// scope.
struct free_batch_guard {
    bool armed = false;
    ~free_batch_guard() {
        if (armed) t_free_batch.release();
    }
};
thread_local free_batch_guard t_free_batch_guard;
// What every free reads: how deep the thread is in batched-release scopes and, inside one, its
// batch. Kept apart from the batch and in the block of thread storage made with the thread, so
// that a free reaches it without a call.
struct free_batch_scope {
    int depth = 0;
    free_batch *batch = nullptr;
};
[[gnu::tls_model("initial-exec")]] thread_local free_batch_scope t_free_scope;

const char *label_or_null(const char *label) {
    return label ? label : "(null)";
}

void *alloc_common(bool zero_fill, size_t count, size_t size, const char *label) {
    reserve_take();

    if (count == 0 || size == 0) {
        fprintf(stderr, "ERROR: alloc size=0 (cnt=%llu, sz=%llu) %s\n", (unsigned long long)count,
                (unsigned long long)size, label_or_null(label));
        zu_bomb("ERROR: zu_malloc(0)\n");
    }

    size_t elem = size < kMinBlock ? kMinBlock : size;
    size_t bytes = 0;
    // An overflowing count * size is treated as exhausted memory, never a short block.
    bool overflow = __builtin_mul_overflow(count, elem, &bytes);

    void *ptr = nullptr;
    bool locked = malloc_lock();
    if (!overflow) {
        // The C library's malloc and calloc already align to at least 8 bytes, as
        // posix_memalign(8) would.  Small cleared blocks are taken with malloc and cleared below,
        // outside the lock: the C library's calloc bypasses its per-thread cache, which costs
        // every small record.  Large ones come from calloc, which gets fresh zeroed pages
        // without touching them.
        ptr = zero_fill && bytes > kCallocThreshold ? calloc(1, bytes) : malloc(bytes);
    }
    zu_n_malloc++;
    malloc_unlock(locked);
    if (ptr && zero_fill && bytes <= kCallocThreshold) memset(ptr, 0, bytes);

    if (!ptr) {
        fprintf(stderr, "zu_malloc: Insufficient memory available\n");
        zu_bomb("zu_malloc: malloc failure");
    }
    return ptr;
}

}  // namespace

void *zu_malloc(size_t size, const char *label) {
    return alloc_common(false, 1, size, label);
}

void *zu_calloc(size_t count, size_t size, const char *label) {
    return alloc_common(true, count, size, label);
}

void *zu_realloc(void *ptr, size_t size, const char *label) {
    if (!ptr) {
        if (size == 0) zu_bomb("zu_realloc(): invalid input, NULL pointer and zero size\n");
        return zu_malloc(size, label);
    }
    if (size == 0) {
        zu_free(ptr, label);
        return zu_malloc(kMinBlock, label);
    }

    size_t bytes = size < kMinBlock ? kMinBlock : size;
    bool locked = malloc_lock();
    void *grown = realloc(ptr, bytes);
    zu_n_realloc++;
    malloc_unlock(locked);
    if (!grown) {
        fprintf(stderr, "zu_realloc(): unable to allocate requested memory of size %ld, %s\n",
                (long)bytes, label_or_null(label));
        zu_bomb("zu_realloc(): unable to allocate requested memory.\n");
    }
    return grown;
}

void zu_free(void *ptr, const char *label) {
    if (ptr == (void *)~(uintptr_t)0) {
        fprintf(stderr, "%p free ERROR %s\n", ptr, label_or_null(label));
        return;
    }
    if (!ptr) return;
    if (t_free_scope.depth > 0) {
        free_batch &batch = *t_free_scope.batch;
        batch.blocks[batch.count++] = ptr;
        if (batch.count == kFreeBatch) batch.release();
        return;
    }
    bool locked = malloc_lock();
    free(ptr);
    zu_n_free++;
    malloc_unlock(locked);
}

void zu_free_batch_begin(void) {
    if (t_free_scope.depth++ == 0) {
        t_free_scope.batch = &t_free_batch;
        t_free_batch_guard.armed = true;
    }
}

void zu_free_batch_end(void) {
    if (t_free_scope.depth > 0 && --t_free_scope.depth == 0) t_free_scope.batch->release();
}

int zu_malloc_len_roundup(int nbytes) {
    return nbytes;
}
