#pragma once
// Library-internal view of the semaphore table: the inline lock and unlock that the allocator
// uses on its hot path.  Numbers outside the ready part of the table go through the full calls.

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/semaphore.h>

#include <atomic>

namespace zu_sem {

constexpr uint32_t kMagic = 0x62757365;
constexpr uint32_t kMax = 1024;

// Each entry has a cache line of its own, so that threads taking different semaphores do not
// pull one another's lock word away.
struct alignas(64) entry {
    uint32_t magic;
    pthread_mutex_t mutex;
};

// Entries never move, so a held semaphore stays valid while the table grows.
extern entry table[kMax];
// Entries 0 to count - 1 are ready; read without a lock.
extern std::atomic<uint32_t> count;

// Ends the process through zu_bomb, naming the thread library's error code.
[[noreturn]] void failure(int err);

// Pause rounds a thread spends waiting for a held mutex before it sleeps on it, and the longest
// wait between two looks at the mutex.
constexpr int kSpinBudget = 2048;
constexpr int kSpinMaxWait = 256;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Whether the mutex looks held, read without writing to it.
inline bool looks_held(pthread_mutex_t *m) {
#ifdef __GLIBC__
    return __atomic_load_n(&m->__data.__lock, __ATOMIC_RELAXED) != 0;
#else
    (void)m;
    return false;
#endif
}

// Locks the mutex as pthread_mutex_lock does; the result is its error code. The sections these
// locks guard are short (an allocator call, a counter, a list append), so a thread that finds the
// mutex held first waits for it to come free before it sleeps in the kernel: a sleep and the
// wake-up its release then needs cost far more than the section itself. The wait between looks
// doubles, so that a thread taking the lock again and again (allocating, say) keeps it for a
// while rather than handing it to the other core at every release, which costs more than the
// allocations themselves.
inline int lock_mutex(pthread_mutex_t *m) {
    int ret = pthread_mutex_trylock(m);
    if (ret != EBUSY) return ret;
    int wait = 1;
    for (int spent = 0; spent < kSpinBudget; spent += wait) {
        for (int k = 0; k < wait; k++) cpu_relax();
        if (!looks_held(m)) {
            ret = pthread_mutex_trylock(m);
            if (ret != EBUSY) return ret;
        }
        if (wait < kSpinMaxWait) wait *= 2;
    }
    return pthread_mutex_lock(m);
}

}  // namespace zu_sem

// Takes semaphore i; the same steps and messages as zu_semaphore_acquire.
inline void zu_sem_lock(int i) {
    if ((uint32_t)i >= zu_sem::count.load(std::memory_order_acquire) ||
        zu_sem::table[i].magic != zu_sem::kMagic) {
        zu_semaphore_acquire(i);
        return;
    }
    int ret = zu_sem::lock_mutex(&zu_sem::table[i].mutex);
    if (ret != 0) {
        fprintf(stderr, "zu_semaphore_acquire(): pthread_mutex_lock() failed on [%d]\n", i);
        zu_sem::failure(ret);
    }
}

// Releases semaphore i; the same steps and messages as zu_semaphore_release.
inline void zu_sem_unlock(int i) {
    if ((uint32_t)i >= zu_sem::count.load(std::memory_order_acquire) ||
        zu_sem::table[i].magic != zu_sem::kMagic) {
        zu_semaphore_release(i);
        return;
    }
    int ret = pthread_mutex_unlock(&zu_sem::table[i].mutex);
    if (ret != 0) {
        fprintf(stderr, "zu_semaphore_acquire(): pthread_mutex_unlock() failed on [%d]\n", i);
        zu_sem::failure(ret);
    }
}
