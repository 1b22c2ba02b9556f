#pragma once
// Parallel execution and threads: the executor zu_parallel, worker numbers, CPU count, priority,
// a thin layer over POSIX mutexes, conditions and threads, and interrupt deferral.

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

/// The most workers that one section runs; per-worker tables hold MAX_PSW + 1 entries.
#ifndef MAX_PSW
#define MAX_PSW 4096
#endif

ZU_EXTERN_C_BEGIN

/// Runs func(worker number, arg) on ncpu workers (0 = inherited or all CPUs, 1 = inline) and waits.
ZU_EXPORT void zu_parallel(void (*func)(int worker, void *arg), size_t ncpu, void *arg);

/// Returns the calling thread's worker number: 1 and up inside a section, 0 outside every section.
ZU_EXPORT int zu_parallel_id(void);

/// Returns 0, in every case.
ZU_EXPORT int zu_is_parallel(void);

/// Returns the kernel's identifier of the calling thread (gettid).
ZU_EXPORT int zu_thread_id(void);

/// Returns the number of CPUs available to the process, at least 1.
ZU_EXPORT int zu_avail_cpus(void);

/// Sets the process priority (nice value) to the new value.
ZU_EXPORT void zu_nice_set(int newnice);

/// Sleeps at least usec microseconds and returns 0; returns 1 at once for a negative count.
ZU_EXPORT int zu_snooze(int64_t usec);

/// Returns the vector instruction level, always 0 (none).
ZU_EXPORT int zu_simd_level(void);

/// Returns 1 when the level is 0 or below, 0 for every higher level.
ZU_EXPORT int zu_simd_supported(int level);

/// Defers SIGINT, SIGHUP, SIGQUIT and SIGTSTP; returns 0 when every deferral was set up, else 1.
ZU_EXPORT int zu_interrupt_suspend(void);

/// Ends the deferral and delivers a deferred signal once; returns 0 when all went cleanly, else 1.
ZU_EXPORT int zu_interrupt_restore(void);

/// Initialises a mutex with default attributes; 1 on success, 0 on failure.
ZU_EXPORT int zu_mtx_init(pthread_mutex_t *mtx);

/// Locks the mutex; 1 on success, 0 on failure.
ZU_EXPORT int zu_mtx_lock(pthread_mutex_t *mtx);

/// Takes the mutex if it is free; 1 when taken, 0 when held elsewhere or on failure.
ZU_EXPORT int zu_mtx_trylock(pthread_mutex_t *mtx);

/// Unlocks the mutex; 1 on success, 0 on failure.
ZU_EXPORT int zu_mtx_unlock(pthread_mutex_t *mtx);

/// Destroys the mutex.
ZU_EXPORT void zu_mtx_destroy(pthread_mutex_t *mtx);

/// Initialises a condition variable with default attributes; 1 on success, 0 on failure.
ZU_EXPORT int zu_cnd_init(pthread_cond_t *cnd);

/// Wakes one waiter; 1 on success, 0 on failure.
ZU_EXPORT int zu_cnd_signal(pthread_cond_t *cnd);

/// Wakes every waiter; 1 on success, 0 on failure.
ZU_EXPORT int zu_cnd_broadcast(pthread_cond_t *cnd);

/// Waits on the condition with the caller's mutex held; 1 on success, 0 on failure.
ZU_EXPORT int zu_cnd_wait(pthread_cond_t *cnd, pthread_mutex_t *mtx);

/// Destroys the condition variable.
ZU_EXPORT void zu_cnd_destroy(pthread_cond_t *cnd);

/// Starts a thread running func(arg): 1 when it runs, 0 when it cannot be created (handle cleared),
/// 4 when the start record cannot be allocated.
ZU_EXPORT int zu_thrd_create(pthread_t *thr, int (*func)(void *arg), void *arg);

/// Waits for the thread to end and stores its result in res (may be null); 1 on success, 0 on
/// failure.
ZU_EXPORT int zu_thrd_join(pthread_t thr, int *res);

ZU_EXTERN_C_END
