#pragma once
// Library-internal view of the semaphore table: the inline lock and unlock that the allocator
// uses on its hot path.  Numbers outside the ready part of the table go through the full calls.

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/semaphore.h>

#include <atomic>

namespace zu_sem {

constexpr uint32_t kMagic = 0x62757365;
constexpr uint32_t kMax = 1024;

struct entry {
    uint32_t magic;
    pthread_mutex_t mutex;
};

// Entries never move, so a held semaphore stays valid while the table grows.
extern entry table[kMax];
// Entries 0 to count - 1 are ready; read without a lock.
extern std::atomic<uint32_t> count;

// Ends the process through zu_bomb, naming the thread library's error code.
[[noreturn]] void failure(int err);

}  // namespace zu_sem

// Takes semaphore i; the same steps and messages as zu_semaphore_acquire.
inline void zu_sem_lock(int i) {
    if ((uint32_t)i >= zu_sem::count.load(std::memory_order_acquire) ||
        zu_sem::table[i].magic != zu_sem::kMagic) {
        zu_semaphore_acquire(i);
        return;
    }
    int ret = pthread_mutex_lock(&zu_sem::table[i].mutex);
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
