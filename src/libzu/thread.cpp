// Small threading services: thread identity, process priority, sleeping, the vector-level query,
// interrupt deferral, and a thin layer over POSIX mutexes, conditions and threads.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/parallel.h>

namespace {

// The start record of zu_thrd_create, taken with the C library's malloc.
struct thrd_start {
    int (*func)(void *);
    void *arg;
};

void *thrd_trampoline(void *data) {
    thrd_start start = *static_cast<thrd_start *>(data);
    free(data);
    int result = start.func(start.arg);
    return reinterpret_cast<void *>(static_cast<intptr_t>(result));
}

// Interrupt deferral state, indexed by signal number. No lock of its own: the caller serialises
// suspend/restore pairs; the handler touches only the two counters.
constexpr int kDeferredSignals[] = {SIGINT, SIGHUP, SIGQUIT, SIGTSTP};
struct sigaction interrupt_remembered[NSIG];  // the handler installed before deferral began
bool interrupt_has_remembered[NSIG];          // false when no handler is remembered
volatile sig_atomic_t interrupt_defer_count[NSIG];
volatile sig_atomic_t interrupt_arrival_count[NSIG];

void interrupt_defer_handler(int sig) {
    if (sig > 0 && sig < NSIG && interrupt_defer_count[sig] != 0)
        interrupt_arrival_count[sig] = interrupt_arrival_count[sig] + 1;
}

int interrupt_suspend_one(int sig) {
    if (interrupt_has_remembered[sig] &&
        interrupt_remembered[sig].sa_handler == interrupt_defer_handler)
        return 1;
    // A nested suspend only deepens the deferral: the handler remembered by the outermost suspend
    // stays the one that the last restore puts back.
    if (interrupt_defer_count[sig] > 0) {
        interrupt_defer_count[sig] = interrupt_defer_count[sig] + 1;
        return 0;
    }
    // The counts are set before the handler goes in, so that no signal slips between the two.
    interrupt_arrival_count[sig] = 0;
    interrupt_defer_count[sig] = 1;
    struct sigaction defer;
    memset(&defer, 0, sizeof(defer));
    defer.sa_handler = interrupt_defer_handler;
    sigemptyset(&defer.sa_mask);
    defer.sa_flags = SA_RESTART;
    struct sigaction previous;
    if (sigaction(sig, &defer, &previous) != 0) {
        interrupt_defer_count[sig] = 0;
        interrupt_has_remembered[sig] = false;
        return 2;
    }
    interrupt_remembered[sig] = previous;
    interrupt_has_remembered[sig] = true;
    return 0;
}

int interrupt_restore_one(int sig) {
    // A restore without a matching suspend changes nothing and reports a failure.
    if (interrupt_defer_count[sig] <= 0) return 1;
    if (interrupt_defer_count[sig] > 1) {
        interrupt_defer_count[sig] = interrupt_defer_count[sig] - 1;
        return 0;
    }
    int status = 0;
    bool put_back = false;
    if (interrupt_has_remembered[sig]) {
        if (sigaction(sig, &interrupt_remembered[sig], nullptr) == 0)
            put_back = true;
        else
            status = 2;
        interrupt_has_remembered[sig] = false;
    }
    interrupt_defer_count[sig] = 0;
    if (interrupt_arrival_count[sig] != 0) {
        interrupt_arrival_count[sig] = 0;
        if (put_back) raise(sig);
    }
    return status;
}

}  // namespace

int zu_thread_id(void) {
    return static_cast<int>(syscall(SYS_gettid));
}

void zu_nice_set(int newnice) {
    // Linux keeps the nice value per thread; who = 0 is the calling thread, and threads started
    // later inherit it.
    int opriority = getpriority(PRIO_PROCESS, 0);
    (void)setpriority(PRIO_PROCESS, 0, newnice);
    int npriority = getpriority(PRIO_PROCESS, 0);
    if (zu_debug) zu_log("zu_nice_set() Priority changed from %d to %d\n", opriority, npriority);
}

int zu_snooze(int64_t usec) {
    if (usec < 0) return 1;
    if (usec == 0) return 0;
    // Beyond what nanoseconds can hold, sleep for the longest time the clock can express.
    const int64_t nsec = usec > INT64_MAX / 1000 ? INT64_MAX : usec * 1000;
    struct timespec want;
    want.tv_sec = static_cast<time_t>(nsec / 1000000000);
    want.tv_nsec = static_cast<long>(nsec % 1000000000);
    struct timespec rest;
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &want, &rest) == EINTR) want = rest;
    return 0;
}

int zu_simd_level(void) {
    return 0;
}

int zu_simd_supported(int level) {
    return level <= 0 ? 1 : 0;
}

int zu_interrupt_suspend(void) {
    int failed = 0;
    for (int sig : kDeferredSignals) failed |= interrupt_suspend_one(sig);
    return failed ? 1 : 0;
}

int zu_interrupt_restore(void) {
    int failed = 0;
    for (int sig : kDeferredSignals) failed |= interrupt_restore_one(sig);
    return failed ? 1 : 0;
}

int zu_mtx_init(pthread_mutex_t *mtx) {
    return mtx && pthread_mutex_init(mtx, nullptr) == 0 ? 1 : 0;
}

int zu_mtx_lock(pthread_mutex_t *mtx) {
    return mtx && pthread_mutex_lock(mtx) == 0 ? 1 : 0;
}

int zu_mtx_trylock(pthread_mutex_t *mtx) {
    return mtx && pthread_mutex_trylock(mtx) == 0 ? 1 : 0;
}

int zu_mtx_unlock(pthread_mutex_t *mtx) {
    return mtx && pthread_mutex_unlock(mtx) == 0 ? 1 : 0;
}

void zu_mtx_destroy(pthread_mutex_t *mtx) {
    if (mtx) pthread_mutex_destroy(mtx);
}

int zu_cnd_init(pthread_cond_t *cnd) {
    return cnd && pthread_cond_init(cnd, nullptr) == 0 ? 1 : 0;
}

int zu_cnd_signal(pthread_cond_t *cnd) {
    return cnd && pthread_cond_signal(cnd) == 0 ? 1 : 0;
}

int zu_cnd_broadcast(pthread_cond_t *cnd) {
    return cnd && pthread_cond_broadcast(cnd) == 0 ? 1 : 0;
}

int zu_cnd_wait(pthread_cond_t *cnd, pthread_mutex_t *mtx) {
    return cnd && mtx && pthread_cond_wait(cnd, mtx) == 0 ? 1 : 0;
}

void zu_cnd_destroy(pthread_cond_t *cnd) {
    if (cnd) pthread_cond_destroy(cnd);
}

int zu_thrd_create(pthread_t *thr, int (*func)(void *), void *arg) {
    if (!thr) return 0;
    if (!func) {
        memset(thr, 0, sizeof(*thr));
        return 0;
    }
    auto *start = static_cast<thrd_start *>(malloc(sizeof(thrd_start)));
    if (!start) return 4;
    start->func = func;
    start->arg = arg;
    if (pthread_create(thr, nullptr, thrd_trampoline, start) != 0) {
        memset(thr, 0, sizeof(*thr));
        free(start);
        return 0;
    }
    return 1;
}

int zu_thrd_join(pthread_t thr, int *res) {
    void *exit_value = nullptr;
    if (pthread_join(thr, &exit_value) != 0) return 0;
    if (res) *res = static_cast<int>(reinterpret_cast<intptr_t>(exit_value));
    return 1;
}
