// Named semaphores: a fixed table of POSIX mutexes indexed by number, and a registry that maps
// names to numbers.

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/semaphore.h>

#include <atomic>
#include <mutex>

#include "semaphore_private.h"

// Numbers of the library's own semaphores; the load-time initialiser registers them as 2 to 9.
int ZU_SEM_GENERAL = 0;
int ZU_SEM_SYSCALL = 0;
int ZU_SEM_MAPPEDFILE = 0;
int ZU_SEM_THREAD = 0;
int ZU_SEM_MALLOC = 0;
int ZU_SEM_DATETIME = 0;
int ZU_SEM_DIR = 0;
int ZU_SEM_LOG_HOOK = 0;

namespace {

// Guards growth of the table (separate from every semaphore).
pthread_mutex_t sem_init_lock = PTHREAD_MUTEX_INITIALIZER;

// Name registry: the callers' own pointers, in registration order; guarded by semaphore 1.
const char **registry_names = nullptr;
// Entry k of the registry belongs to semaphore number k + 1, so the order of registration fixes
// the numbers.
uint32_t registry_len = 0;
uint32_t registry_cap = 0;
std::once_flag registry_once;

// Name registered for semaphore 1, the one that guards the registry.
const char sem_lock_name[] = "SEM_LOCK";

}  // namespace

namespace zu_sem {

entry table[kMax];
std::atomic<uint32_t> count{0};

// Turns a pthread error code into a fatal message. The cases have no break because they rely on
// zu_bomb not returning.
[[noreturn]] void failure(int err) {
    switch (err) {
        case EPERM:
            zu_bomb("fatal semaphore acquisition failure EPERM");
        case EDEADLK:
            zu_bomb("fatal semaphore acquisition failure EDEADLK");
        case EBUSY:
            zu_bomb("fatal semaphore acquisition failure EBUSY");
        case EINVAL:
            zu_bomb("fatal semaphore acquisition failure EINVAL");
        case EAGAIN:
            zu_bomb("fatal semaphore acquisition failure EAGAIN");
        case EOWNERDEAD:
            zu_bomb("fatal semaphore acquisition failure EOWNERDEAD");
        default:
            zu_bomb("fatal semaphore acquisition failure");
    }
}

}  // namespace zu_sem

namespace {

using zu_sem::failure;
using zu_sem::kMagic;
using zu_sem::kMax;

// Ends the process with status 2 when a request cannot fit the fixed table.
[[noreturn]] void too_many(uint32_t n) {
    fprintf(stderr, "zu_semaphore_init(): could not initialize %d semaphores, max is %d\n", (int)n,
            (int)kMax);
    exit(2);
}

// Grows the table so that entry i exists and checks its magic.  A negative number is refused with
// the same fatal message as a number past the table, never used as an index before the table.
zu_sem::entry *sem_entry(int i) {
    // The addition is done unsigned so that the largest int does not overflow; it yields a value
    // that zu_semaphore_init then checks against the limit.
    uint32_t want = (uint32_t)i + 1u;
    if (i < 0) too_many(want);
    zu_semaphore_init(want);
    zu_sem::entry *s = &zu_sem::table[i];
    if (s->magic != kMagic) zu_badmagic(s, kMagic, "zu_semaphore", __FILE__, __LINE__);
    return s;
}

// A null name counts as equal to an empty one.
bool names_equal(const char *a, const char *b) {
    return strcmp(a ? a : "", b ? b : "") == 0;
}

void registry_append(const char *name) {
    // Capacity starts at 16 and doubles when full. Only the pointer is stored, so the name's
    // characters must stay valid for as long as the registry may compare against them.
    if (registry_len == registry_cap) {
        uint32_t cap = registry_cap ? registry_cap * 2 : 16;
        registry_names = (const char **)zu_realloc(registry_names, cap * sizeof(*registry_names),
                                                   "zu_semaphore registry");
        registry_cap = cap;
    }
    registry_names[registry_len++] = name;
}

// Takes semaphore 1 for access to the registry; the caller must release it. The one-time append
// runs before any other registration, which gives the lock's own name the first position, and
// call_once keeps racing threads from adding it twice.
void registry_lock() {
    std::call_once(registry_once, [] { registry_append(sem_lock_name); });
    // Two entries are needed for index 1 to exist, since the table is indexed from 0.
    zu_semaphore_init(2);
    zu_semaphore_acquire(1);
}

}  // namespace

// Ensures that at least nsema semaphores exist; it never shrinks the table. A request of 0 is
// treated as 1.
void zu_semaphore_init(uint32_t nsema) {
    if (nsema == 0) {
        nsema = 1;
    } else {
        // Fast path without the lock. The acquire load pairs with the release store below, so a
        // thread that sees the new count also sees the initialised mutexes.
        if (zu_sem::count.load(std::memory_order_acquire) >= nsema) return;
        if (nsema > kMax) too_many(nsema);
    }

    // The lock is taken directly through pthreads, because zu_semaphore_acquire itself calls this
    // function.
    int ret = pthread_mutex_lock(&sem_init_lock);
    if (ret != 0) {
        fprintf(stderr, "zu_semaphore_acquire(): pthread_mutex_lock() failed on init lock\n");
        failure(ret);
    }
    // Read again under the lock, since another thread may have grown the table meanwhile. With 4
    // present and 7 wanted, entries 4 to 6 are set up; existing mutexes, possibly held, are left
    // untouched.
    uint32_t have = zu_sem::count.load(std::memory_order_relaxed);
    uint32_t adding = nsema > have ? nsema - have : 0;
    for (uint32_t k = have; k < nsema; k++) {
        memset(&zu_sem::table[k], 0, sizeof(zu_sem::table[k]));
        zu_sem::table[k].magic = kMagic;
        ret = pthread_mutex_init(&zu_sem::table[k].mutex, nullptr);
        if (ret != 0) {
            fprintf(stderr, "zu_semaphore_init(): pthread_mutex_init() failed on [%d] of [%d]\n",
                    (int)(k + 1), (int)adding);
            failure(ret);
        }
    }
    // Published only after every new entry is ready, and only upwards, so a smaller request cannot
    // hide existing semaphores.
    if (have < nsema) zu_sem::count.store(nsema, std::memory_order_release);
    ret = pthread_mutex_unlock(&sem_init_lock);
    if (ret != 0) {
        fprintf(stderr, "zu_semaphore_acquire(): pthread_mutex_unlock() failed on init lock\n");
        failure(ret);
    }
}

// Blocks until semaphore i is held, creating it and any lower missing ones first. A locking error
// is fatal, so a return means the lock is held.
void zu_semaphore_acquire(int i) {
    zu_sem::entry *s = sem_entry(i);
    int ret = zu_sem::lock_mutex(&s->mutex);
    if (ret != 0) {
        fprintf(stderr, "zu_semaphore_acquire(): pthread_mutex_lock() failed on [%d]\n", i);
        failure(ret);
    }
}

// Must be called by the thread that acquired semaphore i, as POSIX mutexes require. An unlock
// error is fatal too.
void zu_semaphore_release(int i) {
    zu_sem::entry *s = sem_entry(i);
    int ret = pthread_mutex_unlock(&s->mutex);
    if (ret != 0) {
        fprintf(stderr, "zu_semaphore_acquire(): pthread_mutex_unlock() failed on [%d]\n", i);
        failure(ret);
    }
}

// Returns the number already given to an equal name, or appends the name and returns the new
// length. With one name present, a new one gets number 2. The mutex for that number need not exist
// yet; the first acquire creates it.
int zu_semaphore_register(const char *name) {
    registry_lock();
    int number = 0;
    for (uint32_t k = 0; k < registry_len; k++) {
        if (names_equal(registry_names[k], name)) {
            number = (int)k + 1;
            break;
        }
    }
    // 0 can mark "not found" because assigned numbers start at 1.
    if (number == 0) {
        registry_append(name);
        number = (int)registry_len;
    }
    zu_semaphore_release(1);
    return number;
}

// Precondition: no other thread holds or is using a semaphore, since every mutex is destroyed
// here.
void zu_semaphore_free(void) {
    registry_lock();
    registry_len = 0;
    // Semaphore 1 is itself in the table, so it must be unlocked before the loop destroys it.
    zu_semaphore_release(1);

    uint32_t count = zu_sem::count.load(std::memory_order_acquire);
    for (uint32_t k = 0; k < count; k++) {
        // A failed destroy is only reported, and the loop goes on to the remaining entries.
        if (pthread_mutex_destroy(&zu_sem::table[k].mutex) != 0)
            fprintf(stderr, "zu_semaphore_free(): pthread_mutex_destroy() failed on [%d] of [%d]\n",
                    (int)(k + 1), (int)count);
    }
    // Entries keep their magic; a later zu_semaphore_init initialises them again.
    zu_sem::count.store(0, std::memory_order_release);
}
